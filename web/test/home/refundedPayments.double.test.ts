// A payment in the overview's "Today" list after its sale was refunded: the money was taken, so the
// payment keeps its amount, and it names the items it paid for. Two sales of 3 lines of 1 each, paid
// ₦900 and ₦600 in cash; the double refunds one line of the first (the sale keeps 2 lines) and every
// line of the second (no lines left). Both read "3 items" on the till and in a browser.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { overviewFromServer, OverviewPulls } from "../../src/home/overviewPulls";
import { OverviewCards } from "../../src/home/overviewRules";

let dev: DevServer;
let d: NativeDouble;
let shop: string;
let owner: string;
let token: string;
const api = shopApi(() => dev, () => shop, () => token);

async function post(path: string, body: unknown): Promise<void> {
  const res = await fetch(`${dev.url}/v1/shops/${shop}/${path}`, {
    method: "POST", headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  expect(res.status, await res.text()).toBe(200);
}

beforeAll(async () => {
  dev = await startBackend();
  const s = await control(dev, "POST", "/dev-sign-in", {});
  token = s.access_token;
  owner = s.user.id;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  shop = await seedId("shop:main");
  const [walkIn, cash, cashType, location] = await Promise.all(["customer:walk-in", "pm:cash", "pmtype:cash", "location:main"].map(seedId));
  // Just now, yet never before today's midnight.
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const at = (s: number) => new Date(Math.max(Date.now() - s * 1000, midnight.getTime() + 100 + (60 - s))).toISOString();
  const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
  const sale = (id: string, secondsAgo: number, unit: number) => [
    row("sales", {
      id, quantity: 3, total_price: 3 * unit, profit: 0, grand_total: 3 * unit, deposit: 3 * unit, amount_due: 0, tax_amount: 0, discount: 0,
      sold_by: owner, customer_id: walkIn, sales_location_id: location, receipt_no: id, created_at: at(secondsAgo),
    }),
    ...[1, 2, 3].map((n) => row("sold_items", {
      id: `${id}-${n}`, sales_id: id, item_id: "rf-bread", quantity: 1, total_price: unit, total_profit: 0, created_by: owner, created_at: at(secondsAgo),
    })),
    row("transactions", {
      id: `${id}-t`, type: "sale", payment_method_id: cash, payment_method_type_id: cashType, sales_id: id, amount: 3 * unit, created_by: owner, created_at: at(secondsAgo),
    }),
  ];
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [row("inventory", { id: "rf-bread", name: "Bread", is_active: 1, created_by: owner }), ...sale("rf-part", 40, 300), ...sale("rf-whole", 30, 200)],
  });
  const line = (id: string, n: number, remove: boolean) => ({ sold_item_id: `${id}-${n}`, new_qty: 1, new_free_qty: 0, should_delete: remove });
  // One line back (₦300), then all three (₦600): the sale rows keep 2 and 0 lines.
  await post("sales/rf-part/edit", { new_deposit: 600, items: [line("rf-part", 1, true), line("rf-part", 2, false), line("rf-part", 3, false)], reason: "Returned one loaf" });
  await post("sales/rf-whole/edit", { new_deposit: 0, items: [1, 2, 3].map((n) => line("rf-whole", n, true)), reason: "Returned every loaf" });
  d = await bootedDouble();
  await downloadTables(api, ["shops", "sales", "sold_items", "transactions", "payment_method_types", "users"]);
});
afterAll(async () => {
  d?.close();
  await dev?.close();
});

describe("a refunded sale's payment in the overview", () => {
  const shown = (o: { transactions: Array<{ id: string; amount: number; quantity: number; payment_method_label: string }> }) =>
    o.transactions.filter((t) => t.id.startsWith("rf-")).map((t) => [t.id, t.amount, OverviewCards.paymentLine(t)]);
  const want = [["rf-whole-t", 600, "3 items · Cash"], ["rf-part-t", 900, "3 items · Cash"]];

  it("keeps its amount and the items it paid for, on the till", async () => {
    const rows = d.db.prepare("SELECT id, quantity FROM sales WHERE id LIKE 'rf-%' ORDER BY id").all();
    expect(rows).toEqual([{ id: "rf-part", quantity: 2 }, { id: "rf-whole", quantity: 0 }]);
    expect(shown(await OverviewPulls.local(await SQLite.getDb(), { shopId: shop, signedInId: owner }))).toEqual(want);
  });

  it("and in a browser", async () => {
    expect(shown(overviewFromServer(await api("dashboard/overview")))).toEqual(want);
  });
});
