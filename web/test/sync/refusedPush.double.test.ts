// A change the backend double refuses for the seller's role, from the till's own outbox: a cashier
// whose local rights were edited by hand gets through the product editor on the till, but the double
// refuses that row on its own rights while taking the cashier's other change, and the row then stays
// on the till as refused, not waiting to be sent again.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { toEditArgs } from "../../src/products/editArgs";
import { ProductDetailRepo, fromEditData } from "../../src/products/productForEdit";
import { ProductMutationsRepo } from "../../src/products/productMutations";
import { PendingWrites } from "../../src/sync/pendingWrites";
import { summarizeUnsent } from "../../src/sync/unsent";

const DOWNLOADED = ["shops", "roles", "role_permissions", "user_shop_roles", "shop_locations", "measurements", "inventory", "item_pricing", "customers"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), cashier: await seedId("user:cashier"), cashierRole: await seedId("role:cashier"),
    location: await seedId("location:main"), rice: await seedId("item:1"), ricePrice: await seedId("price:1"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  d.db.exec("DELETE FROM sync_outbox");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

const api = shopApi(() => dev, () => ids.shop!, () => token);

/** What the engine does with each result (packages/sync-core/WIRE.md): only these codes are sent again. */
const RETRIED = ["conflict", "server_error", "table_not_writable"];
function settle(results: Array<{ index: number; ok: boolean; error?: { code: string } }>): void {
  const rows = d.db.prepare("SELECT id FROM sync_outbox ORDER BY id").all() as { id: number }[];
  for (const r of results) {
    const status = r.ok ? "synced" : r.error?.code === "conflict" ? "conflict" : r.error?.code === "server_error" ? "pending" : "failed";
    d.db.prepare("UPDATE sync_outbox SET status = ? WHERE id = ?").run(status, rows[r.index]!.id);
  }
}

it("a price the cashier's server role may not change is refused on its own and stays on the till as refused", async () => {
  // A page script or the SQLite file gives the cashier every inventory right on this till.
  d.db.prepare("UPDATE role_permissions SET actions_mask = 15 WHERE role_id = ? AND resource = 'inventory'").run(ids.cashierRole);
  const before = fromEditData((await ProductDetailRepo.getProductForEdit(ids.shop!, ids.rice!))!).values;
  const after = { ...structuredClone(before), sellingPrice: "1" };
  const ctx = { shopId: ids.shop!, locationId: ids.location!, userId: ids.cashier!, itemId: ids.rice! };
  await ProductMutationsRepo.edit(toEditArgs(before, after, ctx).args!);
  await SQLite.getLocalStore().write({
    shopId: ids.shop!, tableName: "customers", operation: "upsert", rowId: "walk-up",
    payload: { id: "walk-up", shop_id: ids.shop, name: "Ada Obi", phone: "08000000009", created_by: ids.cashier, is_active: 1, is_default: 0 },
  });

  const body = outboxPushBody(d);
  expect(body.mutations.map((m: any) => m.table)).toEqual(["item_pricing", "customers"]);
  const answer = await api("sync/push", body);
  expect(answer.results).toEqual([
    { index: 0, ok: false, error: { code: "forbidden", message: "Your role may not do this" } },
    { index: 1, ok: true },
  ]);
  expect(RETRIED).not.toContain(answer.results[0].error.code);
  settle(answer.results);

  expect(await PendingWrites.count(ids.shop!)).toBe(0);
  const summary = summarizeUnsent(await PendingWrites.unsent(), ids.shop!);
  expect(summary).toMatchObject({ waiting: 0, stuck: 1, conflicts: 0 });
  const price = (await api("sync/table?name=item_pricing&limit=1000")).rows.find((r: any) => r.id === ids.ricePrice);
  expect(price.selling_price).not.toBe(1);
});
