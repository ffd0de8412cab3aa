import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { SalesListLocalRepo, SalesListRepo, SalesLogLocalDetailsRepo, type SalesKpis } from "../../src/salesLog/salesLogRepo";
import { TRANSACTION_LIST_FILTERS, TransactionDetailLocalRepo, TransactionListLocalRepo } from "../../src/salesLog/transactionsRepo";
import { defaultFilters, SalesLogHelpers, type SalesLogFilters } from "../../src/salesLog/salesLogRules";
import { SalesLogPanelActions, SalesLogPulls, useSalesLogStore } from "../../src/salesLog/salesLogStore";
import { resetAllStores } from "../../src/state/resets";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const ago = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

// Sales of the last 30 days (A–D), one in the 30 days before (F), one outstanding sale of 100 days ago
// (G, overdue), one withdrawn (E) and one of another shop (H). B is part paid by card; C is paid by cash
// and card; D was partly refunded in cash.
function seed(d: NativeDouble) {
  const ins = (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  ins("users", { id: "u1", full_name: "Ada Owner", email: "a@x.test" });
  ins("users", { id: "u2", full_name: "Bayo Cashier", email: "b@x.test" });
  ins("payment_method_types", { id: "pt-cash", code: "cash", label: "Cash" });
  ins("payment_method_types", { id: "pt-card", code: "card", label: "Card" });
  ins("shop_payment_methods", { id: "cash", shop_id: SHOP, type_id: "pt-cash", name: "Cash drawer" });
  ins("shop_payment_methods", { id: "card", shop_id: SHOP, type_id: "pt-card", name: "Card terminal" });
  ins("customers", { id: "walkin", name: "Walk-in", shop_id: SHOP, created_by: "u1", is_default: 1 });
  ins("customers", { id: "c1", name: "Chidi", shop_id: SHOP, created_by: "u1" });
  const sale = (id: string, daysAgo: number, o: { total: number; deposit: number; profit: number; discount?: number; customer?: string; by?: string; shop?: string; deleted?: boolean; order?: string; loc?: string }) =>
    ins("sales", {
      id, shop_id: o.shop ?? SHOP, receipt_no: `R-${id}`, customer_id: o.customer ?? "walkin", quantity: 1, total_price: o.total,
      discount: o.discount ?? 0, deposit: o.deposit, profit: o.profit, sold_by: o.by ?? "u1", created_at: ago(daysAgo),
      deleted_at: o.deleted ? ago(1) : null, order_id: o.order ?? null, sales_location_id: o.loc ?? null,
    });
  const tx = (id: string, saleId: string, method: string, amount: number, type = "sale") =>
    ins("transactions", { id, shop_id: SHOP, type, payment_method_id: method, payment_method_type_id: `pt-${method}`, sales_id: saleId, amount, created_by: "u1", created_at: ago(1) });
  ins("shop_locations", { id: "l1", shop_id: SHOP, name: "Market stall" });
  sale("A", 2, { total: 1000, deposit: 1000, profit: 200, loc: "l1" });
  tx("tA", "A", "cash", 1000);
  sale("B", 3, { total: 500, discount: 50, deposit: 200, profit: 100, customer: "c1", by: "u2" });
  tx("tB", "B", "card", 200);
  sale("C", 5, { total: 800, deposit: 800, profit: 150, order: "o1" });
  tx("tC1", "C", "cash", 300);
  tx("tC2", "C", "card", 500);
  sale("D", 6, { total: 600, deposit: 600, profit: 120 });
  tx("tD", "D", "cash", 600);
  tx("tDr", "D", "cash", 200, "sale_refund");
  ins("sold_items", { id: "li-D", sales_id: "D", item_id: "i1", quantity: 1, total_price: 600, total_profit: 120, shop_id: SHOP, created_by: "u1", line_note: "Gift WRAPPED" });
  sale("E", 4, { total: 9999, deposit: 0, profit: 9, deleted: true });
  sale("F", 40, { total: 300, deposit: 300, profit: 60 });
  sale("G", 100, { total: 300, deposit: 100, profit: 30 });
  ins("reminders", { id: "rG", shop_id: SHOP, sale_id: "G", type: "sale", due_on: "2026-11-01", remind_on: "2026-10-31" });
  ins("reminders", { id: "rB", shop_id: SHOP, sale_id: "B", type: "sale", due_on: "2026-12-30", remind_on: "2026-12-29" });
  sale("H", 2, { total: 7777, deposit: 0, profit: 7, shop: "s2" });
}

const k = (revenue: number, profit: number, orders: number, totalOutstanding: number): SalesKpis => ({
  revenue, profit, orders, avgOrderValue: orders ? revenue / orders : 0, totalOutstanding,
});

describe("the sales log on the till", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    seed(d);
  });
  afterAll(() => d.close());

  const read = (f: Partial<SalesLogFilters>, page = 1, limit = 25) =>
    SalesListLocalRepo.getSalesLog(SHOP, SalesLogHelpers.buildRpcParams({ ...defaultFilters(NOW), ...f }, page, null, limit), true, NOW);

  it.each<[string, Partial<SalesLogFilters>, string[], SalesKpis, SalesKpis]>([
    ["last 30 days against the 30 before", {}, ["A", "B", "C", "D"], k(2850, 570, 4, 250), k(300, 60, 1, 0)],
    ["card only: revenue is the card's takings", { paymentMethodId: "card" }, ["B", "C"], k(700, 250, 2, 250), k(0, 0, 0, 0)],
    ["outstanding", { hasOutstanding: true }, ["B"], k(450, 100, 1, 250), k(0, 0, 0, 0)],
    ["paid", { hasOutstanding: false }, ["A", "C", "D"], k(2400, 470, 3, 0), k(300, 60, 1, 0)],
    ["outstanding of all time, both figures all time", { hasOutstandingAll: true }, ["B", "G"], k(750, 130, 2, 450), k(750, 130, 2, 450)],
    ["overdue ignores the dates", { isOverdue: true }, ["G"], k(300, 30, 1, 200), k(300, 30, 1, 200)],
    ["online", { channel: "online" }, ["C"], k(800, 150, 1, 0), k(0, 0, 0, 0)],
    ["a line note, any case", { note: "wrapped" }, ["D"], k(600, 120, 1, 0), k(0, 0, 0, 0)],
    ["amount range on the grand total", { amountMin: 450, amountMax: 800 }, ["B", "C", "D"], k(1850, 370, 3, 250), k(0, 0, 0, 0)],
    ["one customer", { customerId: "c1" }, ["B"], k(450, 100, 1, 250), k(0, 0, 0, 0)],
    ["one seller", { soldBy: "u2" }, ["B"], k(450, 100, 1, 250), k(0, 0, 0, 0)],
    ["one location", { locationId: "l1" }, ["A"], k(1000, 200, 1, 0), k(0, 0, 0, 0)],
    ["one item sold", { itemId: "i1" }, ["D"], k(600, 120, 1, 0), k(0, 0, 0, 0)],
    ["a start 120 days back is cut at 90", { dateFrom: ago(120) }, ["A", "B", "C", "D", "F"], k(3150, 630, 5, 250), k(0, 0, 0, 0)],
  ])("%s", async (_name, f, ids, current, previous) => {
    const page = await read(f);
    expect(page.data.map((r) => r.id)).toEqual(ids);
    expect(page.kpis).toEqual({ current, previous });
  });

  it("labels payments, sorts through the fixed table and pages by one extra row", async () => {
    const rows = (await read({})).data;
    expect(rows.map((r) => [r.id, r.paymentLabel, r.paymentCode, r.outstanding])).toEqual([
      ["A", "Cash drawer", "cash", 0],
      ["B", "Card terminal", "card", 250],
      ["C", "Multiple", "multiple", 0],
      ["D", "Cash drawer", "cash", 0],
    ]);
    expect(rows[1]).toMatchObject({ customerName: "Chidi", soldByName: "Bayo Cashier", dueOn: "2026-12-30", grandTotal: 450 });
    expect((await read({ sortCol: "outstanding" })).data.map((r) => r.id)).toEqual(["B", "A", "C", "D"]);
    expect((await read({ sortCol: "total_price", sortDir: "asc" })).data.map((r) => r.id)).toEqual(["B", "D", "C", "A"]);
    expect((await read({ sortCol: "created_at; DROP TABLE sales" as never })).data.map((r) => r.id)).toEqual(["A", "B", "C", "D"]);
    const [p1, p2] = [await read({}, 1, 3), await read({}, 2, 3)];
    expect([p1.data.length, p1.has_more, p2.data.map((r) => r.id), p2.has_more]).toEqual([3, true, ["D"], false]);
  });

  it("a seller limited to own records sees only theirs, whoever is chosen", async () => {
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    ins("roles", { id: "r-cashier", shop_id: SHOP, name: "Cashier", slug: "cashier" });
    ins("role_permissions", { id: "rp1", role_id: "r-cashier", resource: "sales", actions_mask: 3, view_own_records: 1, shop_id: SHOP });
    ins("user_shop_roles", { id: "usr2", user_id: "u2", shop_id: SHOP, role_id: "r-cashier" });
    const p = SalesLogHelpers.buildRpcParams({ ...defaultFilters(NOW), soldBy: "u1" }, 1, "u2");
    expect((await SalesListLocalRepo.getSalesLog(SHOP, p, false, NOW)).data.map((r) => r.id)).toEqual(["B"]);
    expect(await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "A", "u2")).toBeNull();
    expect((await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "B", "u2"))?.sale.id).toBe("B");
  });

  it("a sale's detail: lines, every money movement and the latest reminder", async () => {
    const dd = (await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "D"))!;
    expect(dd.sale).toMatchObject({ receipt_no: "R-D", grand_total: 600, outstanding: 0 });
    expect(dd.payments.map((p) => [p.payment_type, p.amount, p.payment_method_name])).toEqual([
      ["sale", 600, "Cash drawer"],
      ["sale_refund", 200, "Cash drawer"],
    ]);
    expect(dd.items.map((i) => [i.id, i.line_note])).toEqual([["li-D", "Gift WRAPPED"]]);
    expect((await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "B"))!.reminder).toEqual({ id: "rB", dueOn: "2026-12-30", remindOn: "2026-12-29" });
    expect(await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "E")).toBeNull();
    expect(await SalesLogLocalDetailsRepo.getSaleDetail(SHOP, "H")).toBeNull();
  });

  it("transactions: a refund goes out as a negative Sale Refund; card only by the fixed filters", async () => {
    const all = await TransactionListLocalRepo.getTransactionList(SHOP, null, TRANSACTION_LIST_FILTERS, 1, 20, NOW);
    const refund = all.data.find((t) => t.id === "tDr")!;
    expect([refund.type, refund.signedAmount, refund.txId, refund.paymentMethodName]).toEqual(["sale_refund", -200, "TDR", "Cash drawer"]);
    expect(all.totals).toEqual({ current: { totalIn: 2600, totalOut: 200, net: 2400 }, previous: { totalIn: 0, totalOut: 0, net: 0 } });
    const refunds = await TransactionListLocalRepo.getTransactionList(SHOP, null, { ...TRANSACTION_LIST_FILTERS, types: ["sale_refund", "x' OR 1=1 --" as never] }, 1, 20, NOW);
    expect(refunds.data.map((t) => t.id)).toEqual(["tDr"]);
    const card = await TransactionListLocalRepo.getTransactionList(SHOP, null, { ...TRANSACTION_LIST_FILTERS, paymentMethodId: "card", sortDir: "asc" }, 1, 1, NOW);
    expect([card.data.map((t) => t.amount), card.has_more, card.totals!.current.totalIn]).toEqual([[200], true, 700]);
    // "Show more" reads its page alone: the totals of the first page stand for every page.
    const card2 = await TransactionListLocalRepo.getTransactionList(SHOP, null, { ...TRANSACTION_LIST_FILTERS, paymentMethodId: "card", sortDir: "asc" }, 2, 1, NOW);
    expect([card2.data.map((t) => t.amount), card2.has_more, card2.totals]).toEqual([[500], false, undefined]);
  });

  it("a transaction's detail: its source, what it reverses and what reverses it; own records only for a limited role", async () => {
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    ins("suppliers", { id: "sup1", shop_id: SHOP, name: "Dangote Depot" });
    ins("purchases", { id: "p1", shop_id: SHOP, supplier_id: "sup1", invoice_no: "INV-7" });
    ins("expense_categories", { id: "ec1", shop_id: SHOP, name: "Fuel" });
    ins("expenses", { id: "e1", shop_id: SHOP, expense_category_id: "ec1", created_by: "u1", reason: "Generator diesel", cost: 90 });
    const tx = (id: string, type: string, link: Record<string, unknown>, at: number, by = "u1") =>
      ins("transactions", { id, shop_id: SHOP, type, payment_method_id: "cash", payment_method_type_id: "pt-cash", amount: 90, created_by: by, created_at: ago(at), ...link });
    tx("tP", "purchase", { purchase_id: "p1" }, 2);
    tx("tE", "expense", { expense_id: "e1" }, 2);
    tx("tR1", "reversal", { reversed_tx_id: "tE" }, 1.5);
    tx("tR2", "reversal", { reversed_tx_id: "tE" }, 1, "u2");
    const detail = (id: string, user: string | null = null) => TransactionDetailLocalRepo.getTransactionDetail(SHOP, user, id);
    expect((await detail("tB"))?.source).toEqual({ kind: "sale", id: "B", receiptNo: "R-B", customerName: "Chidi" });
    expect((await detail("tP"))?.source).toEqual({ kind: "purchase", id: "p1", invoiceNo: "INV-7", supplierName: "Dangote Depot" });
    const e = (await detail("tE"))!;
    expect([e.source, e.reverses, e.reversedBy?.id]).toEqual([{ kind: "expense", id: "e1", reason: "Generator diesel", categoryName: "Fuel" }, null, "tR2"]);
    const r = (await detail("tR2"))!;
    expect([r.transaction.signedAmount, r.transaction.createdByName, r.source, r.reverses?.id, r.reversedBy]).toEqual([90, "Bayo Cashier", null, "tE", null]);
    expect(await detail("nope")).toBeNull();
    ins("role_permissions", { id: "rp2", role_id: "r-cashier", resource: "finances", actions_mask: 1, view_own_records: 1, shop_id: SHOP });
    expect([await detail("tE", "u2"), (await detail("tR2", "u2"))?.transaction.id]).toEqual([null, "tR2"]);
  });

  const place = { shopId: SHOP, userId: null };
  const lines = () => useSalesLogStore.getState().saleDetailsMap.A?.items.map((i) => i.id);
  const addLine = () =>
    d.db.prepare("INSERT INTO sold_items (id, sales_id, item_id, quantity, total_price, total_profit, shop_id, created_by) VALUES ('li-A', 'A', 'i9', 1, 1000, 200, ?, 'u1')").run(SHOP);

  it("a sale opened again is read again: a change that came while it was closed shows", async () => {
    SalesLogPanelActions.open(place, "A");
    await vi.waitFor(() => expect(lines()).toEqual([]));
    SalesLogPanelActions.close();
    // A line reaches the till's database while the sale's detail is closed (the sync, another screen).
    addLine();
    try {
      SalesLogPanelActions.open(place, "A");
      await vi.waitFor(() => expect(lines()).toEqual(["li-A"]));
    } finally {
      d.db.prepare("DELETE FROM sold_items WHERE id = 'li-A'").run();
      resetAllStores();
    }
  });

  it("of two reads of a sale, the later one's answer stays, whichever lands last", async () => {
    const read = SalesListRepo.getSaleDetail.bind(SalesListRepo);
    let land: (() => void) | null = null;
    vi.spyOn(SalesListRepo, "getSaleDetail").mockImplementationOnce(async (...a) => {
      const answer = await read(...a);
      await new Promise<void>((r) => (land = r));
      return answer;
    });
    try {
      const first = SalesLogPulls.getSaleDetail(place, "A", true);
      await vi.waitFor(() => expect(land).not.toBeNull());
      addLine();
      await SalesLogPulls.getSaleDetail(place, "A", true);
      expect(lines()).toEqual(["li-A"]);
      land!();
      await first;
      expect(lines()).toEqual(["li-A"]);
    } finally {
      vi.restoreAllMocks();
      d.db.prepare("DELETE FROM sold_items WHERE id = 'li-A'").run();
      resetAllStores();
    }
  });
});
