// Organising categories against the backend double: the till's unsent product reaches the server
// before the apply, the new category and links come back through the change feed, and an undo
// leaves the till's categories as they were.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { ServerFirst } from "../../src/db/repo/serverFirst";
import { CategoryOrganiseRepo } from "../../src/catalogue/organiseRepo";
import { applyPlan } from "../../src/catalogue/organiseRules";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "inventory", "item_categories", "item_category_lists"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let shop: string;
let owner: string;

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  owner = await seedId("user:owner");
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  await control(dev, "POST", "/changes", {
    changes: ["Soap bar", "Soap liquid"].map((name, i) => ({ table: "inventory", row: { id: `soap-${i}`, shop_id: shop, name, is_active: 1, has_options: 0, created_by: owner } })),
  });
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  d.db.exec("DELETE FROM sync_outbox");
});
afterEach(() => {
  ServerFirst.configure({ syncNow: () => Promise.resolve() });
  d.close();
});

const api = shopApi(() => dev, () => shop, () => token);
const local = (sql: string) => d.db.prepare(sql).all() as Record<string, unknown>[];
const tillCategories = () => ({
  categories: local("SELECT id, name FROM item_categories WHERE deleted_at IS NULL ORDER BY id"),
  links: local("SELECT category_id, item_id FROM item_category_lists WHERE deleted_at IS NULL ORDER BY category_id, item_id"),
});

/** The sync engine's push of the till's outbox. */
async function push(): Promise<void> {
  const rows = local("SELECT * FROM sync_outbox WHERE status = 'pending' ORDER BY id");
  if (rows.length === 0) return;
  const answer = await api("sync/push", { mutations: rows.map((r) => ({ table: r.table_name, operation: r.operation, row: JSON.parse(String(r.payload)) })) });
  expect(answer.results.every((r: { ok: boolean }) => r.ok), JSON.stringify(answer)).toBe(true);
  d.db.exec("DELETE FROM sync_outbox");
}

/** And its pull: every change after `lsn` written as the server sent it. */
async function pull(lsn: string): Promise<void> {
  const page = await api(`sync/delta?from_lsn=${lsn}`);
  for (const e of page.events) if (e.row) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
}

it("apply files the till's unsent product too, reaches the till by the change feed, and undo leaves it as before", async () => {
  await SQLite.getLocalStore().write({ shopId: shop, tableName: "inventory", operation: "upsert", rowId: "soap-till", isNew: true, payload: { id: "soap-till", shop_id: shop, name: "Soap flakes", is_active: 1, has_options: 0, created_by: owner } });
  const before = tillCategories();
  ServerFirst.configure({ syncNow: push });

  const suggestion = await CategoryOrganiseRepo.suggest(shop, "fewer");
  const soap = suggestion.groups.find((g) => g.name === "Soap")!;
  expect([soap.kind, soap.product_count]).toEqual(["department", 2]);
  const plan = applyPlan(suggestion, { unticked: new Set(suggestion.groups.map((g) => g.key).filter((k) => k !== soap.key)), names: { [soap.key]: " Cleaning " } });
  if (!plan.ok) throw new Error(plan.message);

  let head = (await api("sync/info")).current_lsn;
  let reread = 0;
  const applied = await CategoryOrganiseRepo.apply(shop, plan.groups, "fewer", () => void (reread += 1));
  expect([applied.filed, reread]).toEqual([3, 1]);
  await pull(head);
  const cleaning = tillCategories().categories.find((c) => c.name === "Cleaning")!;
  expect(tillCategories().links.filter((l) => l.category_id === cleaning.id).map((l) => l.item_id)).toEqual(["soap-0", "soap-1", "soap-till"]);

  head = (await api("sync/info")).current_lsn;
  await CategoryOrganiseRepo.undo(shop, applied.run_id, () => void (reread += 1));
  expect(reread).toBe(2);
  await pull(head);
  expect(tillCategories()).toEqual(before);
});

it("suggestions that cannot be had fail, for the screen's \"Couldn't load suggestions\"", async () => {
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token, fetch: async () => { throw new TypeError("Failed to fetch"); } });
  await expect(CategoryOrganiseRepo.suggest(shop, "detail")).rejects.toMatchObject({ code: "DB_ERROR" });
});
