// The computer's clock is an hour ahead of UTC: half past midnight there is still yesterday in UTC.
process.env.TZ = "Africa/Lagos";

import { beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { SQLite } from "../../src/db/registry";
import { HomeLocalRepo, memberLocations } from "../../src/home/homeLocalRepo";
import { OverviewPulls } from "../../src/home/overviewPulls";
import { OverviewCards } from "../../src/home/overviewRules";

// 00:30 on 14 December in the shop; the UTC date is still the 13th.
const NOW = Date.parse("2026-12-13T23:30:00.000Z");
const ZONE = "Africa/Lagos";

function inserter(d: NativeDouble) {
  return (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
}

describe("the overview from the till's database", () => {
  let d: NativeDouble;
  const read = async (shopId: string, signedInId: string) => OverviewPulls.local(await SQLite.getDb(), { shopId, signedInId, now: NOW, zone: ZONE });

  beforeAll(async () => {
    d = await bootedDouble();
    const ins = inserter(d);
    ins("shops", { id: "s1", name: "Main", owner_id: "own", public_id: "p1" });
    ins("shops", { id: "s2", name: "Other", owner_id: "own", public_id: "p2" });
    ins("users", { id: "own", full_name: "Ada Obi", email: "ada@x.test", cognito_sub: "sub-own" });
    ins("users", { id: "cash", full_name: "Chidi Eze", email: "chidi@x.test" });
    ins("roles", { id: "r-cash", shop_id: "s1", name: "Cashier", slug: "cashier" });
    ins("role_permissions", { id: "rp1", role_id: "r-cash", resource: "sales", actions_mask: 3, view_own_records: 1, read_window_hours: 24, shop_id: "s1" });
    ins("role_permissions", { id: "rp2", role_id: "r-cash", resource: "inventory", actions_mask: 1, shop_id: "s1" });
    ins("user_shop_roles", { id: "usr1", user_id: "cash", shop_id: "s1", role_id: "r-cash" });
    ins("shop_members", { id: "m1", user_id: "cash", shop_id: "s1" });
    ins("shop_members", { id: "m2", user_id: "own", shop_id: "s1", is_active: 0 });
    ins("shop_locations", { id: "loc1", shop_id: "s1", name: "Front" });
    ins("shop_locations", { id: "loc2", shop_id: "s1", name: "Old kiosk", is_archived: 1 });
    ins("shop_locations", { id: "loc3", shop_id: "s1", name: "Back room" });
    ins("member_locations", { id: "ml1", shop_id: "s1", user_id: "cash", location_id: "loc1" });
    ins("member_locations", { id: "ml2", shop_id: "s1", user_id: "cash", location_id: "loc2" });
    ins("member_locations", { id: "ml3", shop_id: "s1", user_id: "cash", location_id: "loc3", is_active: 0 });
    ins("payment_method_types", { id: "pt-cash", code: "cash", label: "Cash" });
    ins("customers", { id: "walk", shop_id: "s1", name: "Walk-in", is_default: 1, created_by: "own" });

    // Nothing is paid on these sales: what each owes is its whole total.
    const sale = (id: string, by: string, at: string, total: number, profit: number, qty: number) => {
      ins("sales", { id, quantity: qty, total_price: total, profit, grand_total: total, sold_by: by, customer_id: "walk", receipt_no: id, shop_id: "s1", created_at: at, sync_seq: 1 });
      ins("transactions", { id: `t-${id}`, shop_id: "s1", type: "sale", payment_method_id: "pm", payment_method_type_id: "pt-cash", sales_id: id, amount: total, created_by: by, created_at: at });
    };
    const line = (id: string, saleId: string, item: string, qty: number, total: number, at: string, option: string | null = null) =>
      ins("sold_items", { id, sales_id: saleId, item_id: item, option_id: option, quantity: qty, total_price: total, total_profit: 0, shop_id: "s1", created_by: "own", created_at: at });
    // After the shop's midnight: today. Before it (yet on the same UTC date): yesterday evening, not in today's window.
    sale("today-own", "own", "2026-12-13T23:10:00.000Z", 500, 100, 2);
    sale("today-cash", "cash", "2026-12-13T23:20:00.000Z", 300, 50, 1);
    sale("late-last-night", "own", "2026-12-13T22:50:00.000Z", 200, 40, 1);
    sale("old", "own", "2026-11-20T10:00:00.000Z", 100, 10, 4);
    line("l1", "today-own", "rice", 2, 500, "2026-12-13T23:10:00.000Z");
    line("l2", "today-cash", "salt", 1, 300, "2026-12-13T23:20:00.000Z");
    line("l3", "late-last-night", "beans", 1, 200, "2026-12-13T22:50:00.000Z");
    line("l4", "old", "soap", 1, 25, "2026-11-20T10:00:00.000Z", "soap-blue");
    line("l5", "old", "oil", 1, 25, "2026-11-20T10:00:00.000Z");
    line("l6", "old", "sugar", 2, 50, "2026-10-01T10:00:00.000Z");

    ins("expenses", { id: "e1", shop_id: "s1", created_by: "own", reason: "Fuel", cost: 120, created_at: "2026-12-13T23:05:00.000Z" });
    ins("expenses", { id: "e2", shop_id: "s1", created_by: "own", reason: "Tea", cost: 40, created_at: "2026-12-12T23:10:00.000Z" });
    ins("expenses", { id: "e3", shop_id: "s1", created_by: "own", reason: "Rent", cost: 999, created_at: "2026-12-13T22:00:00.000Z" });

    for (const [id, name, options] of [["rice", "Rice", 0], ["salt", "Salt", 0], ["beans", "Beans", 0], ["oil", "Oil", 0], ["sugar", "Sugar", 0], ["soap", "Soap", 1]] as const) {
      ins("inventory", { id, name, shop_id: "s1", has_options: options, low_stock_alert: 3, created_by: "own" });
    }
    ins("item_options", { id: "soap-blue", shop_id: "s1", item_id: "soap", name: "Blue" });
    ins("item_pricing", { id: "p-rice", shop_id: "s1", item_id: "rice", cost_price: 180, selling_price: 250, is_base: 1 });
    const stock = (item: string, qty: number, option: string | null = null) => ins("stock_balance_lc", { shop_id: "s1", item_id: item, option_id: option, location_id: "l1", quantity: qty });
    stock("rice", 2);
    stock("salt", 0);
    stock("beans", 9);
    stock("oil", 5);
    stock("sugar", 1);
    stock("soap", 1, "soap-blue");

    const batch = (id: string, item: string, expiry: string) =>
      ins("stock_batches", { id, shop_id: "s1", item_id: item, location_id: "l1", batch_source: "purchase", qty_initial: 5, qty_remaining: 2, expiry_date: expiry, source_ledger_id: `led-${id}`, sync_seq: 1 });
    batch("b1", "rice", "2026-12-14");
    batch("b2", "salt", "2026-12-20");
    batch("b3", "oil", "2027-01-13");
    batch("b4", "beans", "2027-01-14");

    ins("purchase_wishlist", { id: "w1", shop_id: "s1", created_by: "own", title: "Monday", expected_purchase_date: "2026-12-13" });
    ins("purchase_wishlist", { id: "w2", shop_id: "s1", created_by: "own", title: "Today", expected_purchase_date: "2026-12-14" });
    ins("purchase_wishlist", { id: "w3", shop_id: "s1", created_by: "own", title: "Gone", expected_purchase_date: "2026-12-01", deleted_at: "2026-12-02T00:00:00.000Z" });
    ins("purchase_wishlist_items", { id: "wi1", wishlist_id: "w2", shop_id: "s1", item_id: "rice", quantity: 4 });
    ins("purchase_wishlist_items", { id: "wi2", wishlist_id: "w2", shop_id: "s1", item_id: "salt", quantity: 3, fulfilled_at: "2026-12-13T20:00:00.000Z" });

    // The other shop has only another till's summaries: today's on the shop's day, and the UTC date's.
    ins("sales_daily_summary", { id: "sd1", shop_id: "s2", location_id: "l9", date: "2026-12-14", total_sales: 900, total_profit: 90, total_orders: 3 });
    ins("sales_daily_summary", { id: "sd2", shop_id: "s2", location_id: "l9", date: "2026-12-13", total_sales: 555, total_profit: 55, total_orders: 5 });
  });

  it("counts the first hour after the shop's midnight as today, for the owner signed in by subject", async () => {
    const o = await read("s1", "sub-own");
    expect(o.kpis.today).toEqual({ revenue: 800, profit: 150, orders: 2, avg_order_value: 400, net_cash: 680 });
    expect(o.kpis.yesterday).toEqual({ revenue: 0, profit: 0, orders: 0, avg_order_value: 0, net_cash: -40 });
    expect(o.top_items.map((t) => [t.name, t.quantity, t.revenue, t.cost_price])).toEqual([["Rice", 2, 500, 180], ["Salt", 1, 300, 0]]);
    expect(o.transactions.map((t) => [t.id, t.quantity, t.payment_method_label, t.payment_method_code])).toEqual([["t-today-cash", 1, "Cash", "cash"], ["t-today-own", 2, "Cash", "cash"]]);
    expect(o.expenses).toEqual({ total_today: 120, total_yesterday: 40, breakdown: [{ reason: "Fuel", amount: 120 }] });
    expect(o.access).toEqual({ own_records_only: false, read_window_hours: null });
  });

  it("falls back to today's summaries on the shop's day when the till holds no sales", async () => {
    const o = await read("s2", "own");
    expect([o.kpis.today.revenue, o.kpis.today.orders, o.kpis.today.avg_order_value]).toEqual([900, 3, 300]);
  });

  it("keeps a cashier limited to their own sales to those, without profit or net cash", async () => {
    const o = await read("s1", "cash");
    expect(o.kpis.today).toEqual({ revenue: 300, profit: null, orders: 1, avg_order_value: 300, net_cash: null });
    expect(o.transactions.map((t) => t.id)).toEqual(["t-today-cash"]);
    expect(o.top_items.map((t) => t.name)).toEqual(["Salt"]);
    expect(o.access).toEqual({ own_records_only: true, read_window_hours: 24 });
    expect(OverviewCards.revenueNote(o.kpis, o.access, "00:30")).toBe("Your sales only · 30000% above yesterday by 00:30");
  });

  it("raises stock alerts for products sold in 30 days at or below their alert, out first", async () => {
    const o = await read("s1", "own");
    expect(o.stock_alerts.map((a) => [a.name, a.variant_name, a.quantity, a.kind])).toEqual([
      ["Salt", null, 0, "out"],
      ["Soap", "Blue", 1, "low"],
      ["Rice", null, 2, "low"],
    ]);
    expect(o.low_stock_count).toBe(3);
    expect(OverviewCards.lowStock(o.low_stock_count)).toBe("Restock soon");
  });

  it("raises one alert for a product sold many times, and none for a line of a deleted sale", async () => {
    const ins = inserter(d);
    ins("sales", { id: "gone", quantity: 1, total_price: 50, profit: 0, sold_by: "own", customer_id: "walk", receipt_no: "gone", shop_id: "s1", created_at: "2026-12-10T10:00:00.000Z", deleted_at: "2026-12-10T11:00:00.000Z" });
    for (const [id, sale, item, option] of [["x1", "gone", "sugar", null], ["x2", "old", "rice", null], ["x3", "today-cash", "rice", null], ["x4", "late-last-night", "soap", "soap-blue"]] as const) {
      ins("sold_items", { id, sales_id: sale, item_id: item, option_id: option, quantity: 1, total_price: 1, total_profit: 0, shop_id: "s1", created_by: "own", created_at: "2026-12-10T10:00:00.000Z" });
    }
    try {
      const o = await read("s1", "own");
      expect(o.stock_alerts.map((a) => [a.name, a.variant_name])).toEqual([["Salt", null], ["Soap", "Blue"], ["Rice", null]]);
      expect(o.low_stock_count).toBe(3);
    } finally {
      d.db.exec("DELETE FROM sold_items WHERE id IN ('x1', 'x2', 'x3', 'x4'); DELETE FROM sales WHERE id = 'gone';");
    }
  });

  it("counts expiring and expired products and the live restock lists by expected day", async () => {
    const o = await read("s1", "own");
    expect([o.expiring_soon_count, o.expired_count]).toEqual([2, 1]);
    expect(o.pending_purchases.map((p) => [p.id, p.status, p.product_count, p.quantity, p.cost])).toEqual([["w1", "overdue", 0, 0, 0], ["w2", "due_today", 1, 4, 720]]);
    expect([o.pending_purchase_count, o.overdue_purchase_count]).toEqual([2, 1]);
  });

  it("clips a limited person's range to their read window and lists the latest sales without the walk-in name", async () => {
    const db = await SQLite.getDb();
    const cashier = await HomeLocalRepo.access(db, "s1", "cash");
    const weekAgo = new Date(NOW - 7 * 86_400_000).toISOString();
    const s = HomeLocalRepo.scope(cashier, weekAgo, new Date(NOW).toISOString(), NOW);
    expect(s).toEqual({ from: new Date(NOW - 24 * 3_600_000).toISOString(), to: new Date(NOW).toISOString(), soldBy: "cash", trimmed: true });
    const owner = await HomeLocalRepo.access(db, "s1", "own");
    const all = HomeLocalRepo.scope(owner, weekAgo, new Date(NOW).toISOString(), NOW);
    expect([all.trimmed, all.soldBy]).toEqual([false, null]);
    expect(await HomeLocalRepo.totals(db, "s1", cashier, s)).toEqual({ revenue: 300, profit: null, orders: 1, outstanding: 300, avg_order_value: 300 });
    const recent = await HomeLocalRepo.recentSales(db, "s1", owner, all);
    expect(recent.map((r) => [r.id, r.customer_name])).toEqual([["today-cash", null], ["today-own", null], ["late-last-night", null]]);
  });

  it("lists active members with their active locations by name", async () => {
    expect(await memberLocations(await SQLite.getDb(), "s1")).toEqual([{ userId: "cash", name: "Chidi Eze", locations: ["Front"] }]);
  });

  it("spreads an item's sales today over the shop's hours", async () => {
    const { hourlyOf } = await import("../../src/home/overviewPulls");
    const h = hourlyOf([{ quantity: 2, total_price: 500, created_at: "2026-12-13T23:10:00.000Z", sold_by: "own", full_name: "Ada Obi" }], ZONE);
    expect([h.hours[0], h.hours.reduce((a, b) => a + b, 0), h.staff]).toEqual([2, 2, [{ staff_id: "own", name: "Ada Obi", quantity: 2 }]]);
  });
});
