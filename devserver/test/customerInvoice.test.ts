import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, OWNER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

const NGOZI = seedId("customer:ngozi");
const RICE = seedId("item:1");
const invoice = (customer: string, token: string) => call(dev, `/v1/shops/${SHOP}/customers/${customer}/invoice`, { token });

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  const now = Date.now();
  const ago = (h: number) => new Date(now - h * 3_600_000).toISOString();
  dev.store.write(SHOP, (w) => {
    const sale = (id: string, by: string, at: string, total: number, deposit: number) =>
      w.upsert("sales", { id, shop_id: SHOP, customer_id: NGOZI, sold_by: by, receipt_no: `R-${id}`, created_at: at, total_price: total, grand_total: total, deposit, amount_due: total - deposit });
    sale("old", OWNER, ago(72), 5000, 1000);
    sale("new", CASHIER, ago(2), 3100, 0);
    sale("paid", OWNER, ago(30), 2000, 2000);
    w.upsert("sold_items", { id: "l1", shop_id: SHOP, sales_id: "old", item_id: RICE, quantity: 2, free_qty: 0, total_price: 5000, created_at: ago(72) });
    w.upsert("transactions", { id: "t1", shop_id: SHOP, sales_id: "old", type: "sale", amount: 1500, payment_method_id: seedId("pm:cash"), created_at: ago(71) });
    w.upsert("transactions", { id: "t2", shop_id: SHOP, sales_id: "old", type: "sale_refund", amount: 500, payment_method_id: seedId("pm:cash"), created_at: ago(70) });
    w.upsert("reminders", { id: "r2", shop_id: SHOP, sale_id: "old", type: "sale", due_on: "2026-04-20", remind_on: "2026-04-19" });
    w.upsert("reminders", { id: "r1", shop_id: SHOP, sale_id: "old", type: "sale", due_on: "2026-04-10", remind_on: "2026-04-09" });
  });
});

test("everything a customer owes: unpaid sales oldest first, with lines, signed payments and the first due day", async () => {
  const a = await invoice(NGOZI, await signIn(dev));
  assert.equal(a.status, 200, a.text);
  const { sales, ...head } = a.body;
  assert.deepEqual(head, {
    customer_name: "Ngozi Balogun", customer_phone: "+2348000000101", customer_email: null, currency: "NGN",
    shop_name: "Corner Shop", shop_address: "12 Market Road", shop_phone: "+2348000000000", shop_email: "hello@shop.test",
  });
  assert.deepEqual(sales.map((s: any) => [s.id, s.receipt_no, s.total, s.paid, s.amount_due, s.due_on]), [
    ["old", "R-old", 5000, 1000, 4000, "2026-04-10"],
    ["new", "R-new", 3100, 0, 3100, null],
  ]);
  assert.deepEqual(sales[0].items.map((i: any) => [i.name, i.quantity, i.price, i.total]), [["Rice (small)", 2, 2500, 5000]]);
  assert.deepEqual(sales[0].payments.map((p: any) => [p.method_name, p.amount]), [["Cash drawer", 1500], ["Cash drawer", -500]]);
});

test("a cashier sees only their own sales of the last day; another shop's customer is not found", async () => {
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  assert.deepEqual((await invoice(NGOZI, cashier)).body.sales.map((s: any) => s.id), ["new"]);
  dev.store.write(SHOP, (w) => w.upsert("customers", { id: "theirs", shop_id: "another-shop", name: "Not ours" }));
  assert.equal((await invoice("theirs", await signIn(dev))).status, 404);
});
