import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ApiError } from "../../src/api/errors";
import { SalesByReceipt } from "../../src/selling/recordLookup";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { localWriteBus } from "../../src/db/buses";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo, type RecordSeams, type SaleRequest } from "../../src/selling/recordSale";
import { CUSTOMER, LOCATION, SELLER, SHOP, WALK_IN, batch, insert, item, line, request, seedShop, stock, written } from "./recordFixture";

const NOW = new Date(2026, 11, 13, 12, 0, 0); // local noon
const TURN = { id: "turn-1", sellerId: SELLER, startedAt: "2026-12-13T08:00:00.000Z" };
const MILK = "item-milk";
const SHIRT = "item-shirt";
const SHIRT_RED = "opt-shirt-red";
const PEN = "item-pen";

let d: NativeDouble;
let ids: number;
let signalled: string[];
let off: () => void;
const seams: RecordSeams = {
  now: () => NOW,
  newId: () => `id-${++ids}`,
  receiptNo: () => `BV-SAL26TEST${String(ids).padStart(4, "0")}`,
};
const all = (sql: string, ...args: unknown[]) => d.db.prepare(sql).all(...args) as Record<string, unknown>[];

beforeEach(async () => {
  d = await bootedDouble();
  ids = 0;
  signalled = [];
  off = localWriteBus.on((s) => signalled.push(s));
  OutboxTurn.require(false);
  OutboxTurn.set(TURN);
});
afterEach(() => {
  off();
  OutboxTurn.set(null);
  OutboxTurn.require(false);
  d.close();
});

/** Milk in three batches (March, undated without cost, June), a shirt with a red variant, a pen with no batches. */
function stockedShop(opts: Parameters<typeof seedShop>[1] = {}): void {
  seedShop(d, opts);
  item(d, MILK, "Milk", 9);
  stock(d, MILK, 16);
  batch(d, "b-milk-mar", MILK, 2, 10, "2027-03-01");
  batch(d, "b-milk-undated", MILK, 4, null, null);
  batch(d, "b-milk-jun", MILK, 10, 20, "2027-06-01");
  item(d, SHIRT, "Shirt", 1);
  item(d, SHIRT, "Shirt", 7, SHIRT_RED);
  stock(d, SHIRT, 10, SHIRT_RED);
  batch(d, "b-shirt-red", SHIRT, 3, 5, "2027-01-01", SHIRT_RED);
  batch(d, "b-shirt-item", SHIRT, 100, 1, "2026-12-20"); // the item's own batch: never drawn for the variant
  item(d, PEN, "Pen", 2.5);
  stock(d, PEN, 5);
}

describe("recording a sale", () => {
  it("writes every table of the sale in cart order, costs batches soonest expiry first, and stamps each outbox row with the turn", async () => {
    stockedShop();
    const req = request(
      [
        line(MILK, 7, 150, { p_free_qty: 2, p_line_note: "cold" }), // 5 paid: 2 × 10 (March) + 3 × 20 (June)
        line(SHIRT, 4, 40, { p_option_id: SHIRT_RED, p_pricing_id: "tier-1", p_pricing_name: "Pack", p_pricing_multiplier: 2 }), // 3 × 5 + 1 × 7
        line(PEN, 2, 10, { p_tax_rate: 7.5, p_tax_mode_used: "exclusive" }), // no batches: 2 × 2.5
      ],
      {
        p_subtotal: 200, p_discount: 5, p_tax_amount: 10, p_deposit_amount: 150,
        p_payments: [{ methodId: "cash", methodTypeId: "t-cash", amount: 100 }, { methodId: "bank", methodTypeId: "t-transfer", amount: 50 }],
      },
    );
    const result = await SalesMutationsRepo.add(req, seams);
    expect(result).toEqual({ sale_id: "id-1", receipt_no: "BV-SAL26TEST0001", heldNotices: [] });

    expect(all("SELECT id, shop_id, customer_id, quantity, total_price, profit, tax_amount, deposit, discount, sold_by, updated_by, sales_location_id, receipt_no, grand_total, amount_due FROM sales")).toEqual([
      { id: "id-1", shop_id: SHOP, customer_id: WALK_IN, quantity: 3, total_price: 200, profit: 88, tax_amount: 10, deposit: 150, discount: 5,
        sold_by: SELLER, updated_by: SELLER, sales_location_id: LOCATION, receipt_no: "BV-SAL26TEST0001", grand_total: 205, amount_due: 55 },
    ]);
    expect(all("SELECT id, item_id, option_id, quantity, free_qty, total_price, total_profit, tax_rate, tax_mode_used, pricing_id, pricing_name, pricing_multiplier, line_note, created_by FROM sold_items ORDER BY rowid")).toEqual([
      { id: "id-2", item_id: MILK, option_id: null, quantity: 7, free_qty: 2, total_price: 150, total_profit: 70, tax_rate: 0, tax_mode_used: "none", pricing_id: null, pricing_name: null, pricing_multiplier: null, line_note: "cold", created_by: SELLER },
      { id: "id-4", item_id: SHIRT, option_id: SHIRT_RED, quantity: 4, free_qty: 0, total_price: 40, total_profit: 18, tax_rate: 0, tax_mode_used: "none", pricing_id: "tier-1", pricing_name: "Pack", pricing_multiplier: 2, line_note: null, created_by: SELLER },
      { id: "id-6", item_id: PEN, option_id: null, quantity: 2, free_qty: 0, total_price: 10, total_profit: 5, tax_rate: 7.5, tax_mode_used: "exclusive", pricing_id: null, pricing_name: null, pricing_multiplier: null, line_note: null, created_by: SELLER },
    ]);
    expect(all("SELECT item_id, option_id, location_id, delta, reason, ref_type, ref_id, sold_item_id, occurred_at, balance_after, sync_seq FROM stock_ledger WHERE reason = 'sale' ORDER BY rowid")).toEqual([
      { item_id: MILK, option_id: null, location_id: LOCATION, delta: -7, reason: "sale", ref_type: "sales", ref_id: "id-1", sold_item_id: "id-2", occurred_at: NOW.toISOString(), balance_after: null, sync_seq: 0 },
      { item_id: SHIRT, option_id: SHIRT_RED, location_id: LOCATION, delta: -4, reason: "sale", ref_type: "sales", ref_id: "id-1", sold_item_id: "id-4", occurred_at: NOW.toISOString(), balance_after: null, sync_seq: 0 },
      { item_id: PEN, option_id: null, location_id: LOCATION, delta: -2, reason: "sale", ref_type: "sales", ref_id: "id-1", sold_item_id: "id-6", occurred_at: NOW.toISOString(), balance_after: null, sync_seq: 0 },
    ]);
    expect(all("SELECT amount, type, payment_method_id, payment_method_type_id, sales_id, expense_id, purchase_id, note FROM transactions ORDER BY rowid")).toEqual([
      { amount: 100, type: "sale", payment_method_id: "cash", payment_method_type_id: "t-cash", sales_id: "id-1", expense_id: null, purchase_id: null, note: "Sales order BV-SAL26TEST0001" },
      { amount: 50, type: "sale", payment_method_id: "bank", payment_method_type_id: "t-transfer", sales_id: "id-1", expense_id: null, purchase_id: null, note: "Sales order BV-SAL26TEST0001" },
    ]);
    // 55 left owing with no chosen day: due in 14 days, reminded the day before.
    expect(all("SELECT sale_id, purchase_id, type, due_on, remind_on FROM reminders")).toEqual([
      { sale_id: "id-1", purchase_id: null, type: "sale", due_on: "2026-12-27", remind_on: "2026-12-26" },
    ]);

    const outbox = all("SELECT table_name, operation, row_id, turn_id FROM sync_outbox ORDER BY id");
    expect(outbox.map((r) => r.table_name)).toEqual([
      "sales", "sold_items", "sold_items", "sold_items", "stock_ledger", "stock_ledger", "stock_ledger", "transactions", "transactions", "reminders",
    ]);
    expect(new Set(outbox.map((r) => r.turn_id))).toEqual(new Set(["turn-1"]));
    expect(new Set(outbox.map((r) => r.operation))).toEqual(new Set(["upsert"]));
    expect(signalled).toEqual([SHOP]);

    // Stock on hand counts the sale at once (free units leave the shelf too) ...
    expect(all("SELECT item_id, quantity FROM stock_balance_lc ORDER BY item_id")).toEqual([
      { item_id: MILK, quantity: 9 }, { item_id: PEN, quantity: 3 }, { item_id: SHIRT, quantity: 6 },
    ]);
    // ... and the next sale costs from what the first left: March is empty, June has 5.
    await SalesMutationsRepo.add(request([line(MILK, 1, 30)]), seams);
    expect(all("SELECT total_profit FROM sold_items WHERE item_id = ? ORDER BY rowid", MILK).map((r) => r.total_profit)).toEqual([70, 10]);
  });

  it("writes no transaction and no reminder for a sale paid in full, and keeps the tax mode's default when none is given", async () => {
    stockedShop();
    await SalesMutationsRepo.add(request([line(PEN, 1, 5, { p_tax_mode_used: null })], { p_payments: [] , p_deposit_amount: 5 }), seams);
    expect(written(d)).toMatchObject({ sales: 1, sold_items: 1, stock_ledger: 1, transactions: 0, reminders: 0 });
    expect(all("SELECT tax_mode_used FROM sold_items")).toEqual([{ tax_mode_used: "inclusive" }]);
  });

  it("records a cart longer than one query of batches may ask for", async () => {
    stockedShop();
    const lines = Array.from({ length: 501 }, () => line(MILK, 1, 15));
    await SalesMutationsRepo.add(request(lines), seams);
    // Each line is costed on its own from the soonest batch (March, 10 a unit).
    expect(all("SELECT COUNT(*) AS n, MIN(total_profit) AS lo, MAX(total_profit) AS hi FROM sold_items")).toEqual([{ n: 501, lo: 5, hi: 5 }]);
    expect(all("SELECT quantity FROM sales")).toEqual([{ quantity: 501 }]);
    // Five hundred lines' reads, asked twice (before and inside the write), take seconds on a busy machine.
  }, 60_000);

  it("tells of units an online buyer holds at a public location, and records the sale anyway", async () => {
    stockedShop({ publicLocation: true });
    const freesAt = new Date(2026, 11, 13, 12, 30).toISOString();
    const fresh = new Date(NOW.getTime() - 10 * 60_000).toISOString();
    const stale = new Date(NOW.getTime() - 61 * 60_000).toISOString();
    insert(d, "held_stock", { id: "h-pen", shop_id: SHOP, item_id: PEN, qty: 3, frees_at: freesAt, updated_at: fresh });
    insert(d, "held_stock", { id: "h-milk", shop_id: SHOP, item_id: MILK, qty: 16, frees_at: freesAt, updated_at: stale });
    // 5 pens, 3 held: 2 are free, so 2 of the 4 sold come out of the hold.
    const r = await SalesMutationsRepo.add(request([line(PEN, 4, 20), line(MILK, 1, 30)]), seams);
    expect(r.heldNotices).toEqual(["2 of Pen were held for an online order until 12:30. The online buyer will be told before paying."]);
    expect(written(d).sales).toBe(1);
  });
});

describe("the database round trips of a sale", () => {
  // Each trip from the page to the database costs more than the reads it carries: every check and
  // the costing read in one query, then the one write transaction, wherever the till stands.
  it.each([
    ["a back-room location", false],
    ["a public location with a live hold", true],
  ])("%s: one read, one write", async (_label, publicLocation) => {
    stockedShop({ publicLocation });
    insert(d, "customers", { id: CUSTOMER, name: "Ada", shop_id: SHOP, created_by: SELLER, owing_cap: 1000 });
    insert(d, "held_stock", { id: "h-pen", shop_id: SHOP, item_id: PEN, qty: 3, frees_at: null, updated_at: new Date(NOW.getTime() - 60_000).toISOString() });
    const onCredit = { p_customer_id: CUSTOMER, p_deposit_amount: 0, p_payments: [] };
    // The first write of a page learns the tables' columns; the sale after it is the till's usual one.
    await SalesMutationsRepo.add(request([line(MILK, 1, 30)], onCredit), seams);
    const from = d.calls.length;
    const r = await SalesMutationsRepo.add(request([line(PEN, 4, 20), line(SHIRT, 1, 10, { p_option_id: SHIRT_RED }), line(MILK, 1, 30)], onCredit), seams);
    expect(d.calls.slice(from).map((c) => c.cmd)).toEqual(["query_local", "execute_local_transaction"]);
    expect(r.heldNotices).toHaveLength(publicLocation ? 1 : 0);
  });
});

describe("facts read ahead while the pay sheet is open", () => {
  const cmds = (from: number) => d.calls.slice(from).map((c) => c.cmd);
  const pens = () => request([line(PEN, 4, 20)]);

  it("the press makes the one write; a read for another cart, or one already used, is not taken", async () => {
    stockedShop();
    await SalesMutationsRepo.add(request([line(MILK, 1, 30)]), seams); // the page learns the tables' columns
    await SalesMutationsRepo.prepare(pens(), seams);
    let from = d.calls.length;
    await SalesMutationsRepo.add(pens(), seams);
    expect(cmds(from)).toEqual(["execute_local_transaction"]);

    from = d.calls.length;
    await SalesMutationsRepo.add(request([line(PEN, 1, 5)]), seams); // nothing held any more
    await SalesMutationsRepo.prepare(request([line(MILK, 1, 30)]), seams);
    await SalesMutationsRepo.add(request([line(MILK, 1, 30)], { p_customer_id: WALK_IN }), seams); // another customer
    expect(cmds(from)).toEqual(["query_local", "execute_local_transaction", "query_local", "query_local", "execute_local_transaction"]);
    expect(written(d).sales).toBe(4);
  });

  // What moved between the read and the write is what the sale is checked and costed against, whether
  // the read was made ahead or just before the write (a download landing in between).
  const moves: [string, () => void, SaleRequest, string | null, RegExp | string | null][] = [
    ["the pens were sold down", () => insert(d, "stock_ledger", { id: "gone", shop_id: SHOP, item_id: PEN, location_id: LOCATION, delta: -3, reason: "sale", created_by: SELLER, sync_seq: 2 }),
      request([line(PEN, 4, 20)]), "INSUFFICIENT_STOCK", "Insufficient stock: Pen has just 2 left.\nPlease, refresh quantities."],
    ["the customer's debt grew past the cap", () => insert(d, "sales", { id: "old", shop_id: SHOP, customer_id: CUSTOMER, quantity: 1, total_price: 90, profit: 0, sold_by: SELLER, receipt_no: "BV-SAL26OLD001" }),
      request([line(PEN, 1, 20)], { p_customer_id: CUSTOMER, p_deposit_amount: 0, p_payments: [] }), "OWING_CAP_EXCEEDED", /^This sale would exceed Ada's owing cap of ₦100\. Current balance: ₦90,/],
    ["the seller's right to sell was withdrawn", () => d.db.prepare("UPDATE role_permissions SET actions_mask = 1").run(),
      request([line(PEN, 1, 20)]), "NO_PERMISSIONS", /^You do not have permission/],
    ["the March batch was used up", () => d.db.prepare("UPDATE stock_batches SET qty_remaining = 0 WHERE id = 'b-milk-mar'").run(),
      request([line(MILK, 2, 60)]), null, null],
  ];
  const ways: [string, (move: () => void, r: SaleRequest) => Promise<unknown>][] = [
    ["read ahead", async (move, r) => {
      await SalesMutationsRepo.prepare(r, seams);
      move();
      return SalesMutationsRepo.add(r, seams);
    }],
    ["read just before the write", (move, r) => {
      const tx = d.handlers.get("execute_local_transaction")!;
      d.handlers.set("execute_local_transaction", (a) => {
        d.handlers.set("execute_local_transaction", tx);
        move();
        return tx(a);
      });
      return SalesMutationsRepo.add(r, seams);
    }],
  ];
  type Way = (move: () => void, r: SaleRequest) => Promise<unknown>;
  type Case = [string, Way, () => void, SaleRequest, string | null, RegExp | string | null];
  it.each(ways.flatMap(([way, run]) => moves.map(([what, move, r, code, message]): Case => [`${way}: ${what}`, run, move, r, code, message])))(
    "%s",
    async (_label, run, move, r, code, message) => {
      stockedShop();
      insert(d, "customers", { id: CUSTOMER, name: "Ada", shop_id: SHOP, created_by: SELLER, owing_cap: 100 });
      const err = await run(move, r).then(() => null, (e) => e);
      if (code === null) {
        expect(err).toBeNull();
        // Costed from June (20 a unit), not from the emptied March batch; under a receipt number of its own.
        expect(all("SELECT s.receipt_no, i.total_profit FROM sales s JOIN sold_items i ON i.sales_id = s.id")).toEqual([
          { receipt_no: expect.not.stringMatching(/^BV-SAL26TEST0001$/), total_profit: 20 },
        ]);
        expect(signalled).toEqual([SHOP]);
        return;
      }
      expect(err?.code).toBe(code);
      if (typeof message === "string") expect(err.message).toBe(message);
      else expect(err.message).toMatch(message!);
      expect(written(d)).toMatchObject({ sales: code === "OWING_CAP_EXCEEDED" ? 1 : 0, sold_items: 0, sync_outbox: 0 });
      expect(signalled).toEqual([]);
    },
  );

  it("data that keeps moving under the sale fails it after three reads, with nothing written", async () => {
    stockedShop();
    const tx = d.handlers.get("execute_local_transaction")!;
    let n = 0;
    d.handlers.set("execute_local_transaction", (a) => {
      d.db.prepare("UPDATE stock_batches SET cost = ? WHERE id = 'b-milk-mar'").run(11 + n++);
      return tx(a);
    });
    const err = await SalesMutationsRepo.add(request([line(MILK, 1, 30)]), seams).then(() => null, (e) => e);
    expect(n).toBe(3);
    expect(err).toMatchObject({ code: "DB_ERROR", message: expect.stringMatching(/^Error submitting sale: .*kept changing/) });
    expect(written(d)).toMatchObject({ sales: 0, sync_outbox: 0 });
  });
});

describe("a refused or failed sale leaves no row", () => {
  const cases: [string, (d: NativeDouble) => void, (r: SaleRequest) => SaleRequest, string, string | RegExp][] = [
    ["no seller", () => {}, (r) => ({ ...r, p_user_id: "" }), "MISSING_DATA", "Missing an id"],
    ["a seller who may only look at sales", (d) => d.db.prepare("UPDATE role_permissions SET actions_mask = 1").run(), (r) => r,
      "NO_PERMISSIONS", "You do not have permission to perform this action: 'sales' with action: 'ADD'"],
    ["more pens than the shelf has", () => {}, (r) => ({ ...r, p_sold_items: [line(PEN, 6, 30)] }),
      "INSUFFICIENT_STOCK", "Insufficient stock: Pen has just 5 left.\nPlease, refresh quantities."],
    ["an item the till does not know", () => {}, (r) => ({ ...r, p_sold_items: [line("item-gone", 1, 1)] }),
      "INSUFFICIENT_STOCK", "Insufficient stock: An item has just 0 left.\nPlease, refresh quantities."],
    ["a debt past the customer's owing cap", (d) => {
      insert(d, "customers", { id: CUSTOMER, name: "Ada", shop_id: SHOP, created_by: SELLER, owing_cap: 100 });
      insert(d, "sales", { id: "old", shop_id: SHOP, customer_id: CUSTOMER, quantity: 1, total_price: 80, profit: 0, sold_by: SELLER, receipt_no: "BV-SAL26OLD001" });
    }, (r) => ({ ...r, p_customer_id: CUSTOMER, p_sold_items: [line(PEN, 1, 30)], p_subtotal: 30, p_deposit_amount: 0, p_payments: [] }),
      "OWING_CAP_EXCEEDED", "This sale would exceed Ada's owing cap of ₦100. Current balance: ₦80, this sale adds: ₦30."],
    ["a shop without a walk-in customer", (d) => d.db.prepare("DELETE FROM customers").run(), (r) => r, "DB_ERROR", "Default customer not found"],
    ["a paired till with no seller's turn", () => {
      OutboxTurn.set(null);
      OutboxTurn.require(true);
    }, (r) => r, "DB_ERROR", "Error submitting sale: Sign in with your PIN first."],
    ["a row the database refuses after others were written", () => {}, (r) => ({
      ...r, p_payments: [{ methodId: "cash", methodTypeId: "t", amount: 5 }, { methodId: null as unknown as string, methodTypeId: "t", amount: 5 }],
    }), "DB_ERROR", /^Error submitting sale: A required detail is missing\.$/],
    // The deposit is what the shop keeps: change handed back is never recorded as money taken.
    ["a deposit above the total", () => {}, (r) => ({ ...r, p_deposit_amount: 15, p_payments: [{ methodId: "cash", methodTypeId: "t", amount: 15 }] }),
      "PAYMENT_OVER_TOTAL", "Payments of ₦15 are more than this sale's total of ₦10. Give the difference back as change or remove a payment."],
    ["payments above the total beside a deposit within it", () => {}, (r) => ({ ...r, p_payments: [{ methodId: "bank", methodTypeId: "t", amount: 10.01 }] }),
      "PAYMENT_OVER_TOTAL", "Payments of ₦10.01 are more than this sale's total of ₦10. Give the difference back as change or remove a payment."],
    ["a deposit of the subtotal when a discount makes the total smaller", () => {}, (r) => ({ ...r, p_discount: 2 }),
      "PAYMENT_OVER_TOTAL", "Payments of ₦10 are more than this sale's total of ₦8. Give the difference back as change or remove a payment."],
  ];

  it.each(cases)("%s", async (_label, setup, change, code, message) => {
    stockedShop();
    setup(d);
    const before = written(d);
    const err = await SalesMutationsRepo.add(change(request([line(PEN, 1, 10)])), seams).then(() => null, (e) => e);
    expect(err?.code).toBe(code);
    if (typeof message === "string") expect(err.message).toBe(message);
    else expect(err.message).toMatch(message);
    expect(written(d)).toEqual(before);
    expect(signalled).toEqual([]);
  });
});

describe("owing caps that let the sale through", () => {
  it.each([
    ["no cap: owes without limit", null, 0, 1_000_000, 0, 0],
    ["at the cap, paying in full", 100, 100, 30, 0, 30],
    // 0.01 + 1.1 + 2.2 is 3.3100000000000005 in binary.
    ["reaching the cap to the cent, whatever the binary sum says", 3.31, 0.01, 1.1, 2.2, 0],
    // 1.1 + 2.2 is 3.3000000000000003 in binary: paying it all is not paying more than the total.
    ["no cap, paid in full to the cent", null, 0, 1.1, 2.2, 3.3],
  ])("%s", async (_label, cap, owed, subtotal, tax, deposit) => {
    stockedShop();
    insert(d, "customers", { id: CUSTOMER, name: "Ada", shop_id: SHOP, created_by: SELLER, owing_cap: cap });
    if (owed > 0) insert(d, "sales", { id: "old", shop_id: SHOP, customer_id: CUSTOMER, quantity: 1, total_price: owed, profit: 0, sold_by: SELLER, receipt_no: "BV-SAL26OLD001" });
    const r = request([line(PEN, 1, subtotal)], { p_customer_id: CUSTOMER, p_tax_amount: tax, p_deposit_amount: deposit, p_payments: deposit ? [{ methodId: "cash", methodTypeId: "t", amount: deposit }] : [] });
    await SalesMutationsRepo.add(r, seams);
    expect(all("SELECT customer_id FROM sales WHERE id <> 'old'")).toEqual([{ customer_id: CUSTOMER }]);
  });
});

describe("finding a sale by its receipt number", () => {
  it.each([
    ["the till's own sale, without asking the server", " receipt:BV-SAL26LOCAL01 ", null, "local-sale", 0],
    ["a sale only the server has", "BV-SAL26REMOTE1", { saleId: "remote-sale" }, "remote-sale", 1],
    ["a number nobody knows", "BV-SAL26NOBODY1", new ApiError("Not found", "not_found", 404, null), null, 1],
    ["a deleted local sale is asked of the server", "BV-SAL26GONE001", new ApiError("Not found", "not_found", 404, null), null, 1],
  ])("%s", async (_label, text, answer, want, asked) => {
    seedShop(d);
    insert(d, "sales", { id: "local-sale", shop_id: SHOP, customer_id: WALK_IN, quantity: 1, total_price: 1, profit: 0, sold_by: SELLER, receipt_no: "BV-SAL26LOCAL01" });
    insert(d, "sales", { id: "gone-sale", shop_id: SHOP, customer_id: WALK_IN, quantity: 1, total_price: 1, profit: 0, sold_by: SELLER, receipt_no: "BV-SAL26GONE001", deleted_at: "2026-12-01T00:00:00.000Z" });
    const spy = vi.spyOn(ApiClient, "request").mockImplementation(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    try {
      expect(await SalesByReceipt.find(text, SHOP)).toBe(want);
      expect(spy).toHaveBeenCalledTimes(asked);
      if (asked) expect(spy.mock.calls[0]![0]).toBe(`/v1/shops/${SHOP}/sales/by-receipt?no=${encodeURIComponent(text.trim())}`);
    } finally {
      spy.mockRestore();
    }
  });

  it("passes on failures other than a 404", async () => {
    seedShop(d);
    const spy = vi.spyOn(ApiClient, "request").mockRejectedValue(new ApiError("Down", "server_error", 503, null));
    try {
      await expect(SalesByReceipt.find("BV-SAL26REMOTE1", SHOP)).rejects.toMatchObject({ status: 503 });
    } finally {
      spy.mockRestore();
    }
  });
});
