import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
serverForFile((d) => (dev = d));

const MANAGER = seedId("user:manager");
const cash = seedId("pm:cash");
const card = seedId("pm:card");
const bank = seedId("pm:bank");
const type = (k: string) => seedId("pmtype:" + k);
// The shop's 11 March, on its clock (UTC + 1).
const range = "from=2026-03-10T23:00:00.000Z&to=2026-03-11T23:00:00.000Z";

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  dev.store.write(SHOP, (w) => {
    const sale = (id: string, by: string, at: string, extra: Record<string, unknown>) =>
      w.upsert("sales", { id, shop_id: SHOP, sold_by: by, created_at: at, receipt_no: id, ...extra });
    sale("sA", CASHIER, "2026-03-11T09:00:00.000Z", { grand_total: 1000, amount_due: 0 });
    sale("sB", CASHIER, "2026-03-11T10:00:00.000Z", { grand_total: 2500, amount_due: 500 });
    sale("sC", CASHIER, "2026-03-09T10:00:00.000Z", { grand_total: 800, amount_due: 300 });
    sale("sD", MANAGER, "2026-03-11T10:00:00.000Z", { grand_total: 999, amount_due: 0 });
    sale("sE", CASHIER, "2026-03-11T11:00:00.000Z", { grand_total: 700, amount_due: 0, deleted_at: "2026-03-11T12:00:00.000Z" });
    sale("sF", CASHIER, "2026-03-11T22:30:00.000Z", { total_price: 400, amount_due: 0 });
    const money = (id: string, sale: string | null, kind: string, amount: number, method: string, t: string, by = CASHIER, at = "2026-03-11T12:00:00.000Z") =>
      w.upsert("transactions", { id, shop_id: SHOP, sales_id: sale, type: kind, amount, payment_method_id: method, payment_method_type_id: type(t), created_by: by, created_at: at });
    money("tA1", "sA", "sale", 1000, cash, "cash");
    money("tB1", "sB", "sale", 1200, cash, "cash");
    money("tB2", "sB", "sale", 800, card, "card");
    money("tC1", "sC", "sale", 300, bank, "bank_transfer");
    money("tR", "sA", "sale_refund", 150, cash, "cash");
    money("tF1", "sF", "sale", 400, card, "card");
    money("tD1", "sD", "sale", 999, cash, "cash", MANAGER);
    money("tOld", "sC", "sale", 500, cash, "cash", CASHIER, "2026-03-09T10:00:00.000Z");
    money("tExp", null, "expense", 50, cash, "cash");
  });
});

const ask = (token: string, query: string) => call(dev, `/v1/shops/${SHOP}/sales/day-summary?${query}`, { token });

test("a seller's day: their sales, credit, older debts collected, refunds and the money per method", async () => {
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const a = await ask(cashier, range);
  assert.equal(a.status, 200, a.text);
  assert.deepEqual(a.body, {
    staff_name: "Chidi Eze", shop_name: "Corner Shop", currency: "NGN",
    // sA, sB and sF (its total price, without a grand total); sC was yesterday, sD is another seller's, sE deleted.
    sales_count: 3, sales_total: 3900, credit_total: 500,
    debt_collected: 300, refunds_total: 150,
    methods: [
      { method_name: "Card terminal", code: "card_pos", amount: 1200 },
      { method_name: "Cash drawer", code: "cash", amount: 2050 },
      { method_name: "Shop bank account", code: "bank_transfer", amount: 300 },
    ],
    collected_total: 3550,
  });
});

test("another seller's day needs the right to read everyone's sales; a range must be two times in order", async () => {
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  const manager = await signIn(dev, { email: "manager@shop.test" });
  assert.equal((await ask(manager, `${range}&seller_id=${CASHIER}`)).body.sales_count, 3);
  const cases: Array<[string, string, number]> = [
    [cashier, `${range}&seller_id=${MANAGER}`, 403],
    [cashier, "from=2026-03-11T00:00:00.000Z", 400],
    [cashier, "from=yesterday&to=2026-03-11T00:00:00.000Z", 400],
    [cashier, "from=2026-03-11T23:00:00.000Z&to=2026-03-10T23:00:00.000Z", 400],
  ];
  for (const [token, query, status] of cases) assert.equal((await ask(token, query)).status, status, query);
});
