// One small shop history written the same way into the till's database and into the double, so that
// the till's own figures and the server's can be compared row for row. Days are shop days in Lagos,
// counted back from today.
//
// Main shop: juice 3 (yesterday, Ngozi) and 2 (three days ago, walk-in); bread, archived since, 4 with
// no cost price (two days ago); dates 1, forty days ago; flour 1 in a deleted sale.
// Back store, all today: eggs 7 (exclusive 10 %, Ngozi; eggs were created three days ago); juice 2
// (inclusive 15 %) with rice 1 (untaxed) in one sale to Tunde; flour in a deleted sale.
// Stock: juice 10 (reorder at 12); cheese 3 at 100,000 plus its variant 2 at 150,000; dates 6 at 100,000 (600,000
// each, more than any of the demo shop's goods, so both lead the dead stock).
import { LagosDays } from "../../src/periods/lagosDays";

export const BACK_STORE = "pp-back";

export interface FixtureIds {
  shop: string;
  main: string;
  owner: string;
  walkIn: string;
  ngozi: string;
  tunde: string;
}

type Row = Record<string, unknown>;

export function fixtureRows(ids: FixtureIds, now = Date.now()): Array<{ table: string; row: Row }> {
  const today = LagosDays.today(now);
  const at = (daysAgo: number, hour = 12) => new Date(Date.parse(LagosDays.bound(LagosDays.addDays(today, -daysAgo))) + hour * 3_600_000).toISOString();
  const out: Array<{ table: string; row: Row }> = [];
  const put = (table: string, row: Row) => out.push({ table, row: { shop_id: ids.shop, ...row } });
  const product = (id: string, name: string, extra: Row = {}) => put("inventory", { id, name, is_active: 1, created_by: ids.owner, low_stock_alert: 3, ...extra });

  put("shop_locations", { id: BACK_STORE, name: "Back store", is_default: 0, is_archived: 0, is_public: 0 });
  put("item_brands", { id: "pp-acme", name: "Acme" });
  put("item_brands", { id: "pp-baker", name: "Baker" });
  put("item_categories", { id: "pp-drinks", name: "Drinks" });
  put("item_categories", { id: "pp-bfast", name: "Breakfast" });
  product("pp-juice", "Apple Juice", { brand_id: "pp-acme", low_stock_alert: 12 });
  product("pp-bread", "Bread", { brand_id: "pp-baker", is_active: 0 });
  product("pp-eggs", "Eggs", { brand_id: "pp-acme", created_at: at(3) });
  product("pp-cheese", "Cheese");
  product("pp-dates", "Dates");
  product("pp-flour", "Flour");
  product("pp-rice", "Rice");
  put("item_options", { id: "pp-cheese-o1", item_id: "pp-cheese", name: "Aged" });
  for (const [id, item, cat] of [["l1", "pp-juice", "pp-drinks"], ["l2", "pp-juice", "pp-bfast"], ["l3", "pp-bread", "pp-bfast"], ["l4", "pp-eggs", "pp-bfast"]]) {
    put("item_category_lists", { id: `pp-icl-${id}`, item_id: item, category_id: cat });
  }
  put("item_pricing", { id: "pp-p-cheese", item_id: "pp-cheese", cost_price: 100_000, selling_price: 150_000, is_base: 1, multiplier: 1 });
  put("item_pricing", { id: "pp-p-cheese-o1", item_id: "pp-cheese", option_id: "pp-cheese-o1", cost_price: 150_000, selling_price: 200_000, is_base: 1, multiplier: 1 });
  put("item_pricing", { id: "pp-p-dates", item_id: "pp-dates", cost_price: 100_000, selling_price: 150_000, is_base: 1, multiplier: 1 });
  const ledger = (id: string, item: string, qty: number, option: string | null = null) =>
    put("stock_ledger", { id: `pp-led-${id}`, item_id: item, option_id: option, location_id: ids.main, delta: qty, reason: "opening_stock", created_by: ids.owner });
  ledger("juice", "pp-juice", 10);
  ledger("cheese", "pp-cheese", 3);
  ledger("cheese-o1", "pp-cheese", 2, "pp-cheese-o1");
  ledger("dates", "pp-dates", 6);
  const history = (id: string, daysAgo: number, selling: number, cost: number) =>
    put("item_pricing_history", {
      id: `pp-h-${id}`, pricing_id: "pp-p-juice", item_id: "pp-juice", measurement_id: "piece", multiplier_before: 1, multiplier_after: 1,
      cost_price_before: 0, cost_price_after: cost, selling_price_before: 0, selling_price_after: selling, changed_by: ids.owner, created_at: at(daysAgo),
    });
  history("1", 20, 100, 60);
  history("2", 5, 115, 70);

  type Line = [item: string, qty: number, total: number, profit: number, rate?: number, mode?: string];
  const sale = (id: string, daysAgo: number, location: string, customer: string, lines: Line[], deleted = false) => {
    const total = lines.reduce((n, l) => n + l[2], 0);
    put("sales", {
      id, quantity: lines.length, total_price: total, profit: lines.reduce((n, l) => n + l[3], 0), sold_by: ids.owner, customer_id: customer,
      sales_location_id: location, receipt_no: id, grand_total: total, created_at: at(daysAgo), deleted_at: deleted ? at(0, 0) : null,
    });
    lines.forEach(([item, qty, price, profit, rate = 0, mode = "none"], i) =>
      put("sold_items", {
        id: `${id}-${i}`, sales_id: id, item_id: item, quantity: qty, total_price: price, total_profit: profit, tax_rate: rate, tax_mode_used: mode,
        created_by: ids.owner, created_at: at(daysAgo),
      }),
    );
  };
  sale("pp-s1", 1, ids.main, ids.ngozi, [["pp-juice", 3, 300, 120]]);
  sale("pp-s2", 3, ids.main, ids.walkIn, [["pp-juice", 2, 200, 80]]);
  sale("pp-s3", 2, ids.main, ids.walkIn, [["pp-bread", 4, 400, 400]]);
  sale("pp-s4", 40, ids.main, ids.walkIn, [["pp-dates", 1, 150, 50]]);
  sale("pp-s5", 1, ids.main, ids.walkIn, [["pp-flour", 1, 500, 100]], true);
  sale("pp-t1", 0, BACK_STORE, ids.ngozi, [["pp-eggs", 7, 700, 210, 10, "exclusive"]]);
  sale("pp-t2", 0, BACK_STORE, ids.tunde, [["pp-juice", 2, 230, 80, 15, "inclusive"], ["pp-rice", 1, 1000, 100, 0, "none"]]);
  sale("pp-t3", 0, BACK_STORE, ids.walkIn, [["pp-flour", 1, 500, 100, 10, "exclusive"]], true);
  return out;
}
