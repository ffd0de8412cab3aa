import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, push, signIn, serverForFile, upsert } from "./helpers.js";

const ITEM = seedId("item:1"); // seeded with one opening batch of 7
const ITEM2 = seedId("item:2");
const LOCATION = seedId("location:main");
const WHOLESALE = seedId("supplier:wholesale");
const CASH = seedId("pm:cash");
const CASH_TYPE = seedId("pmtype:cash");
const path = `/v1/shops/${SHOP}/purchases`;
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const buy = (json: Record<string, unknown>, token = owner) =>
  call(dev, path, {
    method: "POST", token,
    json: { supplier_id: WHOLESALE, location_id: LOCATION, items: [{ item_id: ITEM, option_id: null, quantity: 10, free_qty: 2, cost: 100, expiry_date: "2027-05-01" }], payments: [], due_on: null, ...json },
  });

async function fed(): Promise<Array<[string, string, any]>> {
  const feed = await call(dev, `/v1/shops/${SHOP}/sync/delta?from_lsn=${dev.store.floorTick.lsn}&limit=500`, { token: owner });
  return feed.body.events.map((e: any) => [e.lsn, e.table, e.row]);
}

describe("purchases from a browser", () => {
  test("every row of a part-paid purchase reaches tills in one commit, owing what was not paid", async () => {
    const made = await buy({ payments: [{ amount: 300, payment_method_id: CASH, payment_method_type_id: CASH_TYPE }] });
    assert.equal(made.status, 201);
    assert.deepEqual([made.body.total_cost, made.body.amount_paid, made.body.amount_due], [800, 300, 500]);
    assert.match(made.body.invoice_no, /^BV-PUR/);

    const events = await fed();
    // The summaries the server keeps follow the purchase in the same commit.
    assert.deepEqual(events.map(([, t]) => t), [
      "purchases", "purchased_items", "stock_ledger", "stock_batches", "transactions", "reminders", "items_summary", "item_daily_summary",
    ]);
    assert.equal(new Set(events.map(([lsn]) => lsn)).size, 1, "one commit");
    const row = (t: string) => events.find(([, x]) => x === t)![2];
    assert.equal(row("purchases").amount_due, 500);
    assert.deepEqual([row("stock_ledger").delta, row("stock_ledger").balance_after, row("stock_ledger").ref_type], [10, 17, "purchases"]);
    const batch = row("stock_batches");
    assert.deepEqual([batch.qty_initial, batch.cost, batch.expiry_date, batch.source_ledger_id], [10, 80, "2027-05-01T00:00:00.000Z", row("stock_ledger").id]);
    assert.equal(row("transactions").note, "Purchase of items from Adebayo Wholesale");
    const reminder = row("reminders");
    assert.equal(reminder.purchase_id, made.body.purchase_id);
    assert.equal(Date.parse(reminder.due_on) - Date.parse(reminder.remind_on), 86_400_000);
  });

  test("a purchase paid in full with no supplier goes to the general supplier and has no reminder", async () => {
    const made = await buy({ supplier_id: null, items: [{ item_id: ITEM2, quantity: 3, cost: 50 }], payments: [{ amount: 150, payment_method_id: CASH, payment_method_type_id: CASH_TYPE }] });
    assert.equal(made.status, 201);
    const events = await fed();
    assert.equal(events.find(([, t]) => t === "purchases")![2].supplier_id, seedId("supplier:general"));
    assert.equal(events.some(([, t]) => t === "reminders"), false);
  });

  test("refusals: no right, bad lines, another shop's supplier", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    const cases: Array<[Record<string, unknown>, number, string?]> = [
      [{ items: [] }, 400],
      [{ items: [{ item_id: ITEM, quantity: 2, free_qty: 3, cost: 10 }] }, 400, "Free quantity must be between 0 and the quantity"],
      [{ items: [{ item_id: ITEM, quantity: 1.5, cost: 10 }] }, 400],
      [{ items: [{ item_id: ITEM, quantity: 1, cost: -1 }] }, 400],
      [{ supplier_id: "nobody" }, 400],
      [{ location_id: "nowhere" }, 400],
    ];
    for (const [json, status, message] of cases) {
      const r = await buy(json);
      assert.equal(r.status, status, JSON.stringify(json));
      if (message) assert.equal(r.body.error.message, message);
    }
    assert.equal((await buy({}, cashier)).status, 403);
    assert.deepEqual(await fed(), []);
  });

  test("a purchase pushed by a till gets what it owes, and again when it is paid further", async () => {
    const id = "pushed-purchase";
    const base = { id, shop_id: SHOP, location_id: LOCATION, supplier_id: WHOLESALE, invoice_no: "INV-1", total_cost: 1000, amount_paid: 250 };
    assert.equal((await push(dev, owner, [upsert("purchases", base)])).status, 200);
    assert.equal(dev.store.getRow("purchases", id)!.amount_due, 750);
    await push(dev, owner, [upsert("purchases", { id, amount_paid: 1000 })]);
    assert.equal(dev.store.getRow("purchases", id)!.amount_due, 0);
  });
});
