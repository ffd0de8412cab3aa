// The customers list a page at a time over the real schema: the 30-day figures and what each owes
// as the list defines them, the same rows in the same order as the whole-shop computation
// (customersOracle.ts), and a page of the list in its own orders costing its own rows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CustomersLocalPullRepo, since30d, type CustomerListQuery } from "../../src/customers/CustomersListPullRepo";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { oracleCustomers } from "./customersOracle";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const day = (ago: number) => new Date(NOW - ago * 86_400_000).toISOString().slice(0, 10);

let d: NativeDouble;
// A random day that repeats one already there (same customer, location and date) is left out.
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT OR IGNORE INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
let n = 0;
const daily = (shop: string, customer: string, ago: number, total: number, orders: number, extra: Record<string, unknown> = {}) =>
  ins("daily_customer_sales", { id: `d${n++}`, shop_id: shop, customer_id: customer, date: day(ago), total_sales: total, total_orders: orders, updated_at: `${day(ago)}T${String(8 + (n % 10)).padStart(2, "0")}:00:00.000Z`, ...extra });
const sale = (shop: string, customer: string, due: number, extra: Record<string, unknown> = {}) =>
  ins("sales", { id: `s${n++}`, shop_id: shop, customer_id: customer, quantity: 1, total_price: 1000, deposit: 1000 - due, profit: 0, sold_by: "u1", receipt_no: `r${n}`, ...extra });

beforeAll(async () => {
  d = await bootedDouble();
  ins("users", { id: "u1", full_name: "Ada", email: "a@x.test" });
  const cust = (id: string, name: string, extra: Record<string, unknown> = {}) =>
    ins("customers", { id, name, shop_id: SHOP, created_by: "u1", created_at: "2026-01-01T00:00:00.000Z", ...extra });

  // Hand-computed customers.
  cust("h-window", "Window Edge");
  daily(SHOP, "h-window", 30, 100, 1, { updated_at: `${day(30)}T09:00:00.000Z` }); // the first day of the window
  daily(SHOP, "h-window", 31, 999, 9); // the day before it
  daily(SHOP, "h-window", 0, 250, 2, { sales_location_id: "l1", updated_at: `${day(0)}T10:00:00.000Z` });
  daily(SHOP, "h-window", 0, 50.5, 1, { sales_location_id: "l2", updated_at: `${day(0)}T11:30:00.000Z` });
  cust("h-refund", "Refund Day");
  daily(SHOP, "h-refund", 5, 300, 2);
  daily(SHOP, "h-refund", 3, -100, 0); // a day with only a refund
  cust("h-gone", "Gone Rows");
  daily(SHOP, "h-gone", 2, 500, 1, { deleted_at: `${day(1)}T00:00:00.000Z` });
  daily("s2", "h-gone", 1, 700, 3);
  cust("h-owes", "Owes Some");
  sale(SHOP, "h-owes", 200);
  sale(SHOP, "h-owes", 50.25);
  sale(SHOP, "h-owes", 400, { deleted_at: `${day(1)}T00:00:00.000Z` });
  sale(SHOP, "h-owes", 0);
  sale("s2", "h-owes", 300);

  // A shop's worth of customers in every state, seeded so the same fixture comes back each run.
  let s = 4242;
  const rnd = () => ((s = (s * 1103515245 + 12345) % 2 ** 31), s / 2 ** 31);
  const names = ["ada", "Ada", "Bola", "bola", "Chidi", "Émeka", "Zainab", "Obi 50%"];
  for (let i = 0; i < 90; i++) {
    const id = `c${String(i).padStart(3, "0")}`;
    cust(id, `${names[i % names.length]}${i % 3 === 0 ? "" : ` ${i % 7}`}`, {
      phone: i % 4 === 0 ? null : `0803${i % 9}`,
      is_active: i % 6 === 5 ? 0 : 1,
      is_default: i === 0 ? 1 : 0,
      created_at: `2026-0${1 + (i % 9)}-1${i % 5}T00:00:00.000Z`, // ties on purpose
      deleted_at: i % 17 === 16 ? "2026-10-01T00:00:00.000Z" : null,
    });
    const days = Math.floor(rnd() * 5);
    for (let k = 0; k < days; k++) {
      const ago = Math.floor(rnd() * 40);
      const total = Math.round(rnd() * 40) * 25 - (rnd() < 0.1 ? 1500 : 0);
      daily(rnd() < 0.05 ? "s2" : SHOP, id, ago, total, Math.floor(rnd() * 3), {
        sales_location_id: k % 2 === 0 ? "l1" : null, deleted_at: rnd() < 0.08 ? "2026-12-01T00:00:00.000Z" : null,
      });
    }
    for (let k = Math.floor(rnd() * 3); k > 0; k--) {
      sale(rnd() < 0.05 ? "s2" : SHOP, id, rnd() < 0.4 ? 0 : Math.round(rnd() * 20) * 12.5, { deleted_at: rnd() < 0.1 ? "2026-12-01T00:00:00.000Z" : null });
    }
  }
});
afterAll(() => d.close());

const figures = (r: { id: string; spent30d: number; orders30d: number; avgOrder: number; lastPurchaseAt: string | null; owed: number }) =>
  [r.id, r.spent30d, r.orders30d, r.avgOrder, r.lastPurchaseAt, r.owed];

describe("the figures of a customer", () => {
  it.each([
    ["the window's first day counts, the day before does not; every location of a day", "h-window", ["h-window", 400.5, 4, 100.125, `${day(0)}T11:30:00.000Z`, 0]],
    ["a refund day takes its total off", "h-refund", ["h-refund", 200, 2, 100, expect.any(String), 0]],
    ["withdrawn days and another shop's days count nowhere", "h-gone", ["h-gone", 0, 0, 0, null, 0]],
    ["owed: live sales with something due, this shop's only", "h-owes", ["h-owes", 0, 0, 0, null, 250.25]],
  ])("%s", async (_name, id, want) => {
    const rows = (await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: null, search: "", sortKey: "name", sortDir: "asc" }, NOW)).data;
    expect(figures(rows.find((r) => r.id === id)!)).toEqual(want);
  });
});

describe("against the whole-shop computation", () => {
  const asks: Array<Partial<CustomerListQuery>> = [
    {},
    { sortKey: "name", sortDir: "desc" },
    { sortKey: "name", sortDir: "asc", search: "ada" },
    { sortKey: "createdAt", sortDir: "asc", status: "active" },
    { sortKey: "spent30d", sortDir: "desc" },
    { sortKey: "spent30d", sortDir: "asc", performance: "has-sales" },
    { sortKey: "orders30d", sortDir: "desc", status: "inactive" },
    { sortKey: "avgOrder", sortDir: "asc" },
    { sortKey: "lastPurchase", sortDir: "desc" },
    { sortKey: "lastPurchase", sortDir: "asc", search: "%" },
    { performance: "no-sales", sortKey: "name", sortDir: "asc" },
    { spendMin: 0, spendMax: 500 },
    { spendMin: 100, sortKey: "avgOrder", sortDir: "desc" },
    { isOwing: true },
    { isOwing: false, sortKey: "spent30d", sortDir: "desc", search: "0803" },
    { isOwing: true, performance: "has-sales", sortKey: "name", sortDir: "desc" },
  ];

  it.each(asks)("every page of %j", async (ask) => {
    const since = since30d(NOW);
    for (let page = 1; ; page++) {
      const q: CustomerListQuery = { shopId: SHOP, limit: 7, page, ...ask };
      const got = await CustomersLocalPullRepo.getCustomers(q, NOW);
      const want = oracleCustomers(d.db, q, since);
      expect([page, got.data.map(figures), got.has_more]).toEqual([page, want.rows, want.hasMore]);
      if (!got.has_more) break;
    }
    const all = await CustomersLocalPullRepo.getCustomers({ shopId: SHOP, limit: null, ...ask }, NOW);
    expect(all.data.map(figures)).toEqual(oracleCustomers(d.db, { shopId: SHOP, limit: null, ...ask }, since).rows);
  });
});

describe("the cost of a page", () => {
  // What SQLite plans for every statement a page read sends, one line per table it reads.
  async function plans(q: CustomerListQuery): Promise<string[]> {
    const from = d.calls.length;
    await CustomersLocalPullRepo.getCustomers(q, NOW);
    return d.calls.slice(from).filter((c) => c.cmd === "query_local").flatMap((c) => {
      const { sql, params } = c.args as { sql: string; params: Record<string, unknown> };
      const named = sql.replace(/:([A-Za-z_]\w*)/g, "@$1");
      const bound = Object.fromEntries(Object.keys(params).filter((k) => named.includes(`@${k}`)).map((k) => [k, params[k]]));
      return (d.db.prepare(`EXPLAIN QUERY PLAN ${named}`).all(bound) as Array<{ detail: string }>).map((r) => r.detail);
    });
  }
  const figureReads = (lines: string[]) => lines.filter((l) => / (daily_customer_sales|sales) /.test(l));

  it.each<Partial<CustomerListQuery>>([{}, { sortKey: "name", sortDir: "asc", status: "active", search: "a" }])(
    "in its own order %j, figures are read for the page's customers only",
    async (ask) => {
      const reads = figureReads(await plans({ shopId: SHOP, page: 3, ...ask }));
      expect(reads.length).toBeGreaterThan(0);
      for (const line of reads) expect(line).toMatch(/customer_id=\?/);
    },
  );

  it.each<Partial<CustomerListQuery>>([{ sortKey: "spent30d", sortDir: "desc" }, { isOwing: true, performance: "has-sales" }])(
    "ordered or filtered by a figure %j, every customer's figures come from indexes alone",
    async (ask) => {
      const reads = figureReads(await plans({ shopId: SHOP, page: 2, ...ask }));
      expect(reads.length).toBeGreaterThan(0);
      for (const line of reads) expect(line).toMatch(/USING COVERING INDEX/);
    },
  );
});
