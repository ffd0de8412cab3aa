import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, push, signIn, start, sync, upsert } from "./helpers.js";

// item:1 opens with 7 units at the demo location; the sale takes 5 of them at 200 each, paid in cash.
const ITEM = seedId("item:1");
const LOCATION = seedId("location:main");
const NGOZI = seedId("customer:ngozi");
const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");
const TRANSFER = seedId("pm:bank");
const SALE = "5a1e0000-0000-4000-8000-0000000000e1";

let dev: DevServer;
let owner: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  const pushed = await push(dev, owner, [
    upsert("sales", {
      id: SALE, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: 1000, profit: 300, tax_amount: 0, discount: 0,
      deposit: 1000, sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SAL26EDITS0001",
    }),
    upsert("sold_items", { id: "si-1", sales_id: SALE, item_id: ITEM, quantity: 5, total_price: 1000, total_profit: 300, shop_id: SHOP, created_by: CASHIER }),
    upsert("stock_ledger", {
      id: "mv-1", shop_id: SHOP, item_id: ITEM, option_id: null, location_id: LOCATION, delta: -5, reason: "sale",
      ref_type: "sales", ref_id: SALE, sold_item_id: "si-1", created_by: CASHIER, occurred_at: "2026-12-13T10:00:00.000Z",
    }),
    upsert("transactions", { id: "tx-1", shop_id: SHOP, type: "sale", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, sales_id: SALE, amount: 1000, created_by: CASHIER }),
  ]);
  assert.ok(pushed.body.results.every((r: any) => r.ok), pushed.text);
});

const path = (rest = "") => `/v1/shops/${SHOP}/sales/${SALE}${rest}`;
const edit = (json: unknown, token = owner) => call(dev, path("/edit"), { method: "POST", token, json });
const item = (more: Record<string, unknown>) => ({ sold_item_id: "si-1", new_qty: 5, new_free_qty: null, should_delete: false, ...more });
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;

async function changesSince(lsn: string): Promise<Array<{ table: string; row: any }>> {
  const a = await call(dev, sync("delta", `?from_lsn=${lsn}`), { token: owner });
  return a.body.events.map((e: any) => ({ table: e.table, row: e.row }));
}

test("an edit that takes two units back refunds them the way the sale was paid, all in one change", async () => {
  const from = await head();
  const a = await edit({ new_deposit: 600, items: [item({ new_qty: 3 })], reason: "Customer returned two", payment_method_id: null, payment_method_type_id: null });
  assert.equal(a.status, 200, a.text);
  assert.equal(a.body.sale.total_price, 600);
  assert.equal(a.body.sale.amount_due, 0);

  const events = await changesSince(from);
  const of = (t: string) => events.filter((e) => e.table === t).map((e) => e.row);
  assert.deepEqual(of("sold_items").map((r) => [r.quantity, r.total_price, r.total_profit]), [[3, 600, 180]]);
  assert.deepEqual(of("stock_ledger").map((r) => [r.delta, r.reason, r.balance_after]), [[2, "sale_edit", 4]]);
  assert.deepEqual(of("sales").map((r) => [r.total_price, r.deposit, r.grand_total, r.profit]), [[600, 600, 600, 180]]);
  assert.deepEqual(of("sales_refunds").map((r) => [r.refund_amount, r.reason, r.location_id, r.customer_id]), [[400, "Customer returned two", LOCATION, NGOZI]]);
  assert.deepEqual(of("sales_refund_items").map((r) => [r.qty, r.unit_price, r.sale_item_id]), [[2, 200, "si-1"]]);
  assert.deepEqual(of("transactions").map((r) => [r.type, r.amount, r.payment_method_id]), [["sale_refund", 400, CASH]]);
  // One commit: every change shares its position in the feed.
  assert.equal(new Set((await call(dev, sync("delta", `?from_lsn=${from}`), { token: owner })).body.events.map((e: any) => e.lsn)).size, 1);
});

test("an edit is refused for what the stock, the amount paid or the caller's role do not allow", async () => {
  const cashier = await signIn(dev, { user_id: CASHIER });
  const cases: Array<[string, unknown, string | undefined, number]> = [
    ["more units than are left", { items: [item({ new_qty: 8 })] }, undefined, 409],
    ["paid above the new total", { new_deposit: 1200.01, items: [item({ new_qty: 6 })] }, undefined, 400],
    ["more paid without an account", { new_deposit: 1200, items: [item({ new_qty: 6 })] }, undefined, 400],
    ["a line of another sale", { items: [item({ sold_item_id: "si-x" })] }, undefined, 400],
    ["every line removed, yet still paid", { items: [item({ should_delete: true })] }, undefined, 400],
    ["a role without the right", { items: [item({ new_qty: 4 })] }, cashier, 403],
  ];
  for (const [what, body, token, status] of cases) assert.equal((await edit(body, token)).status, status, what);
  const ok = await edit({ new_deposit: 1200, items: [item({ new_qty: 6 })], payment_method_id: TRANSFER });
  assert.equal(ok.status, 200, ok.text);
  const txs = (await call(dev, sync("table", "?name=transactions"), { token: owner })).body.rows.filter((t: any) => t.sales_id === SALE);
  assert.deepEqual(txs.map((t: any) => [t.type, t.amount, t.payment_method_id]).sort(), [["sale", 1000, CASH], ["sale", 200, TRANSFER]]);
});

test("a deleted sale puts its stock back and refunds what was paid", async () => {
  const cashier = await signIn(dev, { user_id: CASHIER });
  assert.equal((await call(dev, path(), { method: "DELETE", token: cashier, json: { reason: "Test sale" } })).status, 403);
  const from = await head();
  const a = await call(dev, path(), { method: "DELETE", token: owner, json: { reason: "Test sale", payment_method_id: TRANSFER, payment_method_type_id: null } });
  assert.equal(a.status, 200, a.text);
  const events = await changesSince(from);
  const of = (t: string) => events.filter((e) => e.table === t).map((e) => e.row);
  assert.ok(of("sales")[0].deleted_at);
  assert.ok(of("sold_items")[0].deleted_at);
  assert.deepEqual(of("stock_ledger").map((r) => [r.delta, r.balance_after]), [[5, 7]]);
  assert.deepEqual(of("sales_refunds").map((r) => r.refund_amount), [1000]);
  assert.deepEqual(of("transactions").map((r) => [r.type, r.amount, r.payment_method_id]), [["sale_refund", 1000, TRANSFER]]);
  assert.equal((await call(dev, path(), { method: "DELETE", token: owner, json: {} })).status, 404);
});

test("a line's note is cleaned, cleared with null, and only set on the sale's own lines", async () => {
  const note = (id: string, line_note: unknown) => call(dev, path(`/items/${id}/note`), { method: "PATCH", token: owner, json: { line_note } });
  assert.equal((await note("si-1", "  IMEI 3569 ")).body.item.line_note, "IMEI 3569");
  assert.equal((await note("si-1", null)).body.item.line_note, null);
  assert.equal((await note("si-x", "x")).status, 404);
  const balances = await call(dev, path("/stock-balances"), { token: owner });
  assert.deepEqual(balances.body, { balances: { "si-1": 2 } });
});

test("an approved request to change the sale is carried out as the approver's edit", async () => {
  const OWNER_ID = seedId("user:owner");
  const cashier = await signIn(dev, { user_id: CASHIER });
  const request = { new_deposit: 600, items: [item({ new_qty: 3 })], reason: "Customer returned two", payment_method_id: null, payment_method_type_id: null };
  const asked = await call(dev, `/v1/shops/${SHOP}/asks`, { method: "POST", token: cashier, json: { kind: "sale_change", to: OWNER_ID, saleId: SALE, payload: { request, newTotal: 600 } } });
  assert.equal(asked.status, 201, asked.text);
  const approved = await call(dev, `/v1/shops/${SHOP}/asks/${asked.body.ask.id}/approve`, { method: "POST", token: owner, json: { refund: { methodId: TRANSFER } } });
  assert.equal(approved.status, 200, approved.text);
  const rows = async (t: string) => (await call(dev, sync("table", `?name=${t}`), { token: owner })).body.rows;
  assert.equal((await rows("sales")).find((r: any) => r.id === SALE).total_price, 600);
  const refund = (await rows("sales_refunds")).find((r: any) => r.sales_id === SALE);
  assert.deepEqual([refund.refund_amount, refund.processed_by], [400, OWNER_ID]);
  assert.deepEqual((await rows("transactions")).filter((t: any) => t.type === "sale_refund").map((t: any) => t.payment_method_id), [TRANSFER]);
});

test("a payment taken in a browser pays down what the sale owes in one change, within a cent, with the right", async () => {
  const owing = "5a1e0000-0000-4000-8000-0000000000e2";
  await push(dev, owner, [
    upsert("sales", {
      id: owing, shop_id: SHOP, customer_id: NGOZI, quantity: 1, total_price: 1000, profit: 0, tax_amount: 0, discount: 0, deposit: 0,
      sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SAL26OWING0001",
    }),
  ]);
  const pay = (amount: number, token = owner, method: string | null = CASH) =>
    call(dev, `/v1/shops/${SHOP}/sales/${owing}/deposit`, { method: "POST", token, json: { amount, payment_method_id: method, payment_method_type_id: CASH_TYPE } });
  const refused = [
    [await pay(1000.02), 400, "Deposit amount (₦1,000.02) exceeds outstanding balance (₦1,000)"],
    [await pay(0), 400, "Deposit amount must be greater than 0"],
    [await pay(10, owner, null), 400, "payment_method_id is required"],
    [await pay(10, await signIn(dev, { user_id: CASHIER })), 403, "Your role may not change sales"],
  ] as const;
  for (const [a, status, message] of refused) assert.deepEqual([a.status, a.body.error?.message ?? a.body.message], [status, message], a.text);

  const from = await head();
  const a = await pay(400);
  assert.equal(a.status, 200, a.text);
  assert.deepEqual([a.body.sale.deposit, a.body.sale.amount_due], [400, 600]);
  const events = await changesSince(from);
  assert.deepEqual(events.map((e) => e.table).sort(), ["sales", "transactions"]);
  assert.deepEqual(
    events.filter((e) => e.table === "transactions").map((e) => [e.row.amount, e.row.type, e.row.note, e.row.sales_id, e.row.created_by]),
    [[400, "sale", "deposit payment", owing, a.body.sale.updated_by]],
  );
  // A cent over what is left is a rounding difference and is taken.
  assert.equal((await pay(600.01)).status, 200);
});

test("a member's own payment accounts, with their types, for a page without a till database", async () => {
  const methods = await call(dev, `/v1/shops/${SHOP}/finance/member-payment-methods?include_types=true`, { token: owner });
  assert.equal(methods.status, 200, methods.text);
  assert.deepEqual(methods.body.data.map((m: any) => [m.name, m.shop_default, m.type?.code]), [
    ["Cash drawer", true, "cash"], ["Card terminal", false, "card_pos"], ["Shop bank account", false, "bank_transfer"],
  ]);
  const types = await call(dev, `/v1/shops/${SHOP}/finance/payment-method-types`, { token: owner });
  assert.deepEqual(types.body.data.map((t: any) => t.label), ["Bank transfer", "Card", "Cash", "Mobile money"]);
  assert.equal((await call(dev, `/v1/shops/other-shop/finance/payment-method-types`, { token: owner })).status, 403);
});

// A sale removed through an approved request is removed exactly as a direct deletion removes it: what
// was paid goes back (never the total), as a refund with its lines, and the units return to stock.
// item:4 opens with 28 units and item:5 with 35, one undated batch each.
const ITEM_A = seedId("item:4");
const ITEM_B = seedId("item:5");
const OWNER_ID = seedId("user:owner");

interface Removal {
  what: string;
  /** The sale: its lines as [product, units, line total], and what was paid in cash. */
  lines: Array<[string, number, number]>;
  paid: number;
  /** An edit made after the request was sent: the new amount paid and the line it takes off. */
  editAfterAsk: { deposit: number; removeLine: number } | null;
  /** Hand-computed: the sale's money movements (smallest first), its refunds, and each product's stock afterwards. */
  transactions: Array<[string, number]>;
  refunds: Array<[number, Array<[number, number]>]>;
  stock: Array<[string, number]>;
}

const REMOVALS: Removal[] = [
  {
    what: "a credit sale of 1,500 with nothing paid",
    lines: [[ITEM_A, 5, 1500]], paid: 0, editAfterAsk: null,
    transactions: [], refunds: [], stock: [[ITEM_A, 28]],
  },
  {
    what: "a sale of 2,100 paid in full, of which an edit already gave 600 back",
    lines: [[ITEM_A, 2, 600], [ITEM_B, 3, 1500]], paid: 2100, editAfterAsk: { deposit: 1500, removeLine: 0 },
    transactions: [["sale_refund", 600], ["sale_refund", 1500], ["sale", 2100]],
    refunds: [[600, [[2, 300]]], [1500, [[3, 500]]]],
    stock: [[ITEM_A, 28], [ITEM_B, 35]],
  },
];

async function removeSale(r: Removal, how: "direct" | "approved") {
  await control(dev, "POST", "/reset");
  const own = await signIn(dev);
  const cashier = await signIn(dev, { user_id: CASHIER });
  const sale = "5a1e0000-0000-4000-8000-0000000000f1";
  const lineId = (i: number) => `si-f${i}`;
  const total = r.lines.reduce((n, l) => n + l[2], 0);
  const pushed = await push(dev, own, [
    upsert("sales", {
      id: sale, shop_id: SHOP, customer_id: NGOZI, quantity: r.lines.length, total_price: total, profit: 0, tax_amount: 0, discount: 0,
      deposit: r.paid, sold_by: CASHIER, sales_location_id: LOCATION, receipt_no: "BV-SAL26REMOVE0001",
    }),
    ...r.lines.flatMap(([itemId, qty, lineTotal], i) => [
      upsert("sold_items", { id: lineId(i), sales_id: sale, item_id: itemId, quantity: qty, total_price: lineTotal, total_profit: 0, shop_id: SHOP, created_by: CASHIER }),
      upsert("stock_ledger", {
        id: `mv-f${i}`, shop_id: SHOP, item_id: itemId, option_id: null, location_id: LOCATION, delta: -qty, reason: "sale",
        ref_type: "sales", ref_id: sale, sold_item_id: lineId(i), created_by: CASHIER, occurred_at: "2026-12-13T10:00:00.000Z",
      }),
    ]),
    ...(r.paid > 0 ? [upsert("transactions", { id: "tx-f1", shop_id: SHOP, type: "sale", payment_method_id: CASH, payment_method_type_id: CASH_TYPE, sales_id: sale, amount: r.paid, created_by: CASHIER })] : []),
  ]);
  assert.ok(pushed.body.results.every((x: any) => x.ok), pushed.text);

  const body = { reason: "Customer cancelled", payment_method_id: null, payment_method_type_id: null };
  let askId = "";
  if (how === "approved") {
    const asked = await call(dev, `/v1/shops/${SHOP}/asks`, { method: "POST", token: cashier, json: { kind: "sale_delete", to: OWNER_ID, saleId: sale, note: body.reason, payload: { request: body, newTotal: 0 } } });
    assert.equal(asked.status, 201, asked.text);
    askId = asked.body.ask.id;
    // The approver is told what the removal gives back as the sale stands.
    assert.equal(asked.body.ask.payload.back, r.paid, `${r.what}: money back shown`);
  }
  if (r.editAfterAsk) {
    const items = r.lines.map((l, i) => ({ sold_item_id: lineId(i), new_qty: l[1], new_free_qty: null, should_delete: i === r.editAfterAsk!.removeLine }));
    const edited = await call(dev, `/v1/shops/${SHOP}/sales/${sale}/edit`, { method: "POST", token: own, json: { new_deposit: r.editAfterAsk.deposit, items, reason: "Returned the first line" } });
    assert.equal(edited.status, 200, edited.text);
  }
  const done = how === "approved"
    ? await call(dev, `/v1/shops/${SHOP}/asks/${askId}/approve`, { method: "POST", token: own, json: {} })
    : await call(dev, `/v1/shops/${SHOP}/sales/${sale}`, { method: "DELETE", token: own, json: body });
  assert.equal(done.status, 200, done.text);

  const rows = async (t: string) => (await control(dev, "GET", `/rows?table=${t}`)).rows as any[];
  const refunds = (await rows("sales_refunds")).filter((x) => x.sales_id === sale).sort((a, b) => a.refund_amount - b.refund_amount);
  const refundItems = await rows("sales_refund_items");
  const ledger = (await rows("stock_ledger")).filter((x) => x.deleted_at == null);
  const batches = (await rows("stock_batches")).filter((x) => x.deleted_at == null);
  const ofItem = (list: any[], itemId: string, col: string) => list.filter((x) => x.item_id === itemId && x.location_id === LOCATION).reduce((n, x) => n + Number(x[col]), 0);
  return {
    sale: (await rows("sales")).filter((x) => x.id === sale).map((x) => !!x.deleted_at),
    lines: (await rows("sold_items")).filter((x) => x.sales_id === sale).map((x) => !!x.deleted_at),
    transactions: (await rows("transactions")).filter((x) => x.sales_id === sale && x.deleted_at == null)
      .map((x) => [x.type, x.amount, x.payment_method_id, x.created_by]).sort((a, b) => a[1] - b[1] || String(a[0]).localeCompare(String(b[0]))),
    refunds: refunds.map((x) => [x.refund_amount, x.reason, x.processed_by, refundItems.filter((i) => i.sales_refund_id === x.id).map((i) => [i.qty, i.unit_price])]),
    ledger: r.lines.map(([itemId]) => ledger.filter((x) => x.item_id === itemId && x.location_id === LOCATION).sort((a, b) => a.entry_no - b.entry_no).map((x) => [x.delta, x.reason, x.balance_after])),
    stock: r.lines.map(([itemId]) => [itemId, ofItem(ledger, itemId, "delta"), ofItem(batches, itemId, "qty_remaining")]),
  };
}

test("an approved request to delete a sale gives back what was paid and returns the stock, as a direct deletion does", async () => {
  for (const r of REMOVALS) {
    const direct = await removeSale(r, "direct");
    const approved = await removeSale(r, "approved");
    assert.deepEqual(approved, direct, r.what);
    // The hand-computed end: every row soft-deleted, the money and the stock as worked out above.
    assert.deepEqual(approved.sale, [true], r.what);
    assert.deepEqual(approved.lines, r.lines.map(() => true), r.what);
    assert.deepEqual(approved.transactions.map((t) => [t[0], t[1]]), r.transactions, r.what);
    assert.ok(approved.transactions.every((t) => t[2] === CASH && (t[0] === "sale" || t[3] === OWNER_ID)), r.what);
    assert.deepEqual(approved.refunds.map((x) => [x[0], x[3]]), r.refunds, r.what);
    assert.ok(approved.refunds.every((x) => x[2] === OWNER_ID), r.what);
    assert.deepEqual(approved.stock.map((s) => [s[0], s[1]]), r.stock, r.what);
  }
});
