import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, OWNER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
serverForFile((d) => (dev = d));

const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();
const CASH = seedId("pm:cash");
const CARD = seedId("pm:card");

async function seedSales(): Promise<void> {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
  const sale = (id: string, days: number, total: number, deposit: number, soldBy = OWNER) => ({
    table: "sales",
    row: { id, shop_id: SHOP, receipt_no: `R-${id}`, total_price: total, grand_total: total, amount_due: total - deposit, deposit, profit: total / 10, quantity: 1, sold_by: soldBy, customer_id: seedId("customer:ngozi"), created_at: ago(days) },
  });
  const tx = (id: string, saleId: string, method: string, amount: number, type = "sale", days = 0) => ({
    table: "transactions",
    row: { id, shop_id: SHOP, type, payment_method_id: method, payment_method_type_id: "t", sales_id: saleId, amount, created_by: OWNER, created_at: ago(days) },
  });
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      sale("old", 200, 1000, 400),
      sale("older", 400, 300, 300),
      sale("recent", 1, 500, 500),
      sale("cashiers", 0.1, 200, 200, CASHIER),
      tx("t-old-1", "old", CASH, 100, "sale", 200),
      tx("t-old-2", "old", CARD, 300, "sale", 200),
      tx("t-recent", "recent", CASH, 500, "sale", 1),
      tx("t-refund", "recent", CASH, 120, "sale_refund", 0.5),
    ],
  });
}

const get = (path: string, token = owner) => call(dev, `/v1/shops/${SHOP}${path}`, { token });

describe("the sales log past the till's own 90 days", () => {
  before(seedSales);

  test("a year back lists the old sale with its figures; the window before is compared", async () => {
    const a = await get(`/sales?limit=2&date_from=${encodeURIComponent(ago(365))}&prev_from=${encodeURIComponent(ago(730))}&prev_to=${encodeURIComponent(ago(365))}`);
    assert.equal(a.status, 200);
    assert.deepEqual(a.body.data.map((r: any) => r.id), ["cashiers", "recent"]);
    assert.equal(a.body.has_more, true);
    assert.deepEqual(a.body.kpis.current, { revenue: 1700, profit: 170, orders: 3, avgOrderValue: 1700 / 3, totalOutstanding: 600 });
    assert.equal(a.body.kpis.previous.orders, 1);
    const next = await get(`/sales?limit=2&page=2&kpis=false&date_from=${encodeURIComponent(ago(365))}`);
    assert.deepEqual(next.body.data.map((r: any) => [r.id, r.paymentLabel, r.outstanding, r.customerName]), [["old", "Multiple", 600, "Ngozi Balogun"]]);
    assert.equal(next.body.kpis, undefined);
  });

  test("filters and sorts by the fixed table", async () => {
    const ids = async (q: string) => (await get(`/sales?date_from=${encodeURIComponent(ago(500))}&${q}`)).body.data.map((r: any) => r.id);
    assert.deepEqual(await ids("payment_method_id=" + CARD), ["old"]);
    assert.deepEqual(await ids("has_outstanding=true"), ["old"]);
    assert.deepEqual(await ids("sort_col=total_price&sort_dir=asc"), ["cashiers", "older", "recent", "old"]);
    assert.deepEqual(await ids("sort_col=nonsense&sort_dir=asc"), ["older", "old", "recent", "cashiers"]);
    assert.equal((await get(`/sales?amount_min=lots`)).status, 400);
  });

  test("a cashier limited to own records and a day sees only theirs, whoever they ask for", async () => {
    const a = await get(`/sales?sold_by=${OWNER}&date_from=${encodeURIComponent(ago(500))}`, cashier);
    assert.deepEqual(a.body.data.map((r: any) => r.id), ["cashiers"]);
    assert.equal((await get("/sales/old", cashier)).status, 404);
    assert.equal((await get("/transactions", cashier)).status, 403);
    assert.equal((await call(dev, `/v1/shops/other-shop/sales`, { token: owner })).status, 403);
  });

  test("a sale's detail lists its money movements", async () => {
    const d = await get("/sales/recent");
    assert.equal(d.status, 200);
    assert.deepEqual(d.body.payments.map((p: any) => [p.payment_type, p.amount, p.payment_method_name]), [
      ["sale", 500, "Cash drawer"],
      ["sale_refund", 120, "Cash drawer"],
    ]);
    assert.equal((await get("/sales/nothing")).status, 404);
  });

  test("the transactions list: a refund goes out, totals for 30 days against the 30 before", async () => {
    const a = await get(`/transactions?date_from=${encodeURIComponent(ago(300))}`);
    assert.deepEqual(a.body.data.map((t: any) => [t.type, t.signedAmount]), [["sale_refund", -120], ["sale", 500], ["sale", 300], ["sale", 100]]);
    assert.equal(a.body.data[0].txId, "T-REFUND");
    assert.deepEqual(a.body.totals.current, { totalIn: 500, totalOut: 120, net: 380 });
    const refunds = await get(`/transactions?types=sale_refund`);
    assert.deepEqual(refunds.body.data.map((t: any) => t.id), ["t-refund"]);
  });

  test("a transaction's detail: its sale, what it reverses and what reverses it", async () => {
    await control(dev, "POST", "/changes", {
      shop_id: SHOP,
      changes: [{ table: "transactions", row: { id: "t-undo", shop_id: SHOP, type: "reversal", payment_method_id: CASH, payment_method_type_id: "t", reversed_tx_id: "t-refund", amount: 120, created_by: OWNER, created_at: ago(0.2) } }],
    });
    const refund = await get(`/transactions/t-refund`);
    assert.equal(refund.status, 200);
    assert.equal(refund.body.source.kind, "sale");
    assert.equal(refund.body.source.receiptNo, "R-recent");
    assert.deepEqual([refund.body.transaction.signedAmount, refund.body.reverses, refund.body.reversedBy.id], [-120, null, "t-undo"]);
    const undo = await get(`/transactions/t-undo`);
    assert.deepEqual([undo.body.source, undo.body.reverses.id], [null, "t-refund"]);
    assert.equal((await get(`/transactions/nope`)).status, 404);
  });
});
