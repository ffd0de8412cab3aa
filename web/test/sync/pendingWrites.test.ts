import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { setBridgeForTests } from "../../src/native/bridge";
import { PendingWrites } from "../../src/sync/pendingWrites";
import { summarizeUnsent } from "../../src/sync/unsent";
import { UnsentText } from "../../src/sync/unsentText";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { SaleChangesRepo } from "../../src/saleChanges/saleChangesRepo";
import { CUSTOMER, SELLER, SHOP, insert, item, line, request, seedShop, stock } from "../selling/recordFixture";

const A = "aaaaaaaa-0000-4000-8000-000000000001";
const B = "bbbbbbbb-0000-4000-8000-000000000002";
let d: NativeDouble;

beforeEach(async () => {
  d = await bootedDouble();
  d.db.prepare("INSERT INTO shops (id, name, owner_id, public_id) VALUES (?, 'Corner Shop', 'u1', 'p1')").run(A);
  const sale = d.db.prepare(
    "INSERT INTO sales (id, quantity, total_price, profit, sold_by, customer_id, grand_total, receipt_no, shop_id, deleted_at) VALUES (?, 1, ?, 0, 'u1', 'c1', ?, 'r', ?, ?)",
  );
  sale.run("s1", 100, 100, A, null);
  sale.run("s2", 50, 50, A, "2026-03-01T10:00:00.000Z"); // deleted after it was queued
  sale.run("s3", 30, 30, A, null);
  sale.run("s4", 7, 7, A, null);
  const out = d.db.prepare("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status, created_at) VALUES (?, ?, 'upsert', ?, '{}', ?, ?)");
  out.run(A, "sales", "s1", "pending", "2026-03-01T10:05:00.000Z");
  out.run(A, "sales", "s1", "pending", "2026-03-01T10:06:00.000Z"); // an edit of the same sale
  out.run(A, "sales", "s2", "pending", "2026-03-01T10:01:00.000Z");
  out.run(A, "sold_items", "i1", "pending", "2026-03-01T10:05:00.000Z");
  out.run(A, "sales", "s3", "syncing", "2026-03-01T10:07:00.000Z");
  out.run(A, "sales", "s4", "conflict", "2026-03-01T09:00:00.000Z");
  out.run(A, "customers", "c1", "failed", "2026-03-01T09:00:00.000Z");
  out.run(A, "customers", "c2", "synced", "2026-03-01T09:00:00.000Z");
  out.run(B, "expenses", "e1", "pending", "2026-03-01T08:00:00.000Z");
});
afterEach(() => {
  setBridgeForTests(null);
  d.close();
});

describe("PendingWrites", () => {
  it("answers one row per shop, table and status, with the value of stored, undeleted sales", async () => {
    expect(await PendingWrites.unsent()).toEqual([
      { shop_id: A, shop_name: "Corner Shop", table_name: "sales", status: "pending", n: 2, oldest: "2026-03-01T10:01:00.000Z", value: 100 },
      { shop_id: A, shop_name: "Corner Shop", table_name: "sold_items", status: "pending", n: 1, oldest: "2026-03-01T10:05:00.000Z", value: null },
      { shop_id: A, shop_name: "Corner Shop", table_name: "sales", status: "syncing", n: 1, oldest: "2026-03-01T10:07:00.000Z", value: 30 },
      { shop_id: A, shop_name: "Corner Shop", table_name: "sales", status: "conflict", n: 1, oldest: "2026-03-01T09:00:00.000Z", value: 7 },
      { shop_id: A, shop_name: "Corner Shop", table_name: "customers", status: "failed", n: 1, oldest: "2026-03-01T09:00:00.000Z", value: null },
      { shop_id: B, shop_name: null, table_name: "expenses", status: "pending", n: 1, oldest: "2026-03-01T08:00:00.000Z", value: null },
    ]);
    const s = summarizeUnsent(await PendingWrites.unsent(), A);
    expect(s.shops.map((x) => [x.shopName, x.waiting, x.stuck, x.salesValue, x.kinds.map((k) => k.label)])).toEqual([
      ["Corner Shop", 3, 2, 130, ["3 sales"]],
      ["Another shop", 1, 0, 0, ["1 expense"]],
    ]);
  });

  // One sale queued several times is one change whatever its rows' statuses: s1 is 100, s3 is 30.
  it.each([
    ["with its first write in flight and an edit waiting", [["s1", "syncing"], ["s1", "pending"]], ["1 sale"], 100, 0, 0],
    ["with two edits waiting behind the one in flight", [["s1", "pending"], ["s1", "syncing"], ["s1", "pending"]], ["1 sale"], 100, 0, 0],
    ["in flight with an edit, beside another waiting", [["s1", "syncing"], ["s3", "pending"], ["s1", "pending"]], ["2 sales"], 130, 0, 0],
    // The server has the sale: only money taken on it since is unsent, and this edit took none.
    ["sent once and edited since", [["s1", "synced"], ["s1", "pending"]], ["1 sale"], 0, 0, 0],
    ["refused twice, once in conflict", [["s1", "failed"], ["s1", "conflict"]], [], 0, 1, 1],
    ["with an edit waiting behind a refused write", [["s1", "conflict"], ["s1", "pending"]], ["1 sale"], 100, 1, 1],
  ])("a sale %s counts once", async (_what, queued, kinds, value, stuck, conflicts) => {
    d.db.exec("DELETE FROM sync_outbox");
    const out = d.db.prepare("INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status) VALUES (?, 'sales', 'upsert', ?, '{}', ?)");
    for (const [id, status] of queued) out.run(A, id, status);
    const s = summarizeUnsent(await PendingWrites.unsent(), A);
    expect(s.shops[0]?.kinds.map((k) => k.label) ?? []).toEqual(kinds);
    expect({ value: s.salesValue, stuck: s.stuck, conflicts: s.conflicts }).toEqual({ value, stuck, conflicts });
  });

  it("has and count see only rows still to send, with the shop id bound", async () => {
    expect([await PendingWrites.has(A), await PendingWrites.count(A)]).toEqual([true, 5]);
    expect([await PendingWrites.has(B), await PendingWrites.count(B)]).toEqual([true, 1]);
    d.db.prepare("UPDATE sync_outbox SET status = 'synced' WHERE shop_id = ?").run(B);
    expect([await PendingWrites.has(B), await PendingWrites.count(B)]).toEqual([false, 0]);
    expect(await PendingWrites.count(`${A}' OR '1'='1`)).toBe(0);
  });

  // The engine takes a code the shop refused for another product's back off the till, so the outbox
  // row is what still says which product it was given to; an edit's row names only the code.
  it("names each code the shop refused for another product's, the product it was given to and why", async () => {
    item(d, "juice", "Apple juice (carton)");
    item(d, "mug", "Mug");
    insert(d, "item_options", { id: "mug-large", name: "Large", shop_id: SHOP, item_id: "mug", option_type: "size" });
    insert(d, "item_barcodes", { id: "edited", shop_id: SHOP, item_id: "mug", option_id: "mug-large", barcode: "MUG-L" });
    const refused = d.db.prepare(
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, status, issue_type, last_error) VALUES (?, 'item_barcodes', 'upsert', ?, ?, 'failed', ?, ?)",
    );
    const given = JSON.stringify({ id: "given", shop_id: SHOP, item_id: "juice", option_id: null, barcode: "HXR-601", is_primary: 1 });
    refused.run(SHOP, "given", given, "duplicate_barcode", "HXR-601 already belongs to Air freshener (carton)");
    refused.run(SHOP, "edited", JSON.stringify({ id: "edited", barcode: "CUP-1" }), "duplicate_barcode", "duplicate_barcode");
    refused.run(SHOP, "forbidden", given, "forbidden", "Your role may not do this");
    refused.run(SHOP, "unreadable", "not json", "duplicate_barcode", "x");
    const codes = await PendingWrites.refusedCodes();
    expect(codes).toEqual([
      { shop_id: SHOP, code: "CUP-1", product: "Mug · Large", why: null },
      { shop_id: SHOP, code: "HXR-601", product: "Apple juice (carton)", why: "HXR-601 already belongs to Air freshener (carton)" },
    ]);
    const shop = summarizeUnsent(await PendingWrites.unsent(), SHOP, codes).shops.find((x) => x.shopId === SHOP)!;
    expect(shop.stuck).toBe(4);
    expect(shop.refusedCodes.map(UnsentText.refusedCode)).toEqual([
      "CUP-1 was not added to Mug · Large: another product holds it",
      "HXR-601 was not added to Apple juice (carton): HXR-601 already belongs to Air freshener (carton)",
    ]);
    expect(summarizeUnsent(await PendingWrites.unsent(), A, codes).shops.find((x) => x.shopId === A)?.refusedCodes).toEqual([]);
  });

  it("answers empty in the web runtime without a native call", async () => {
    setBridgeForTests(null);
    const before = d.calls.length;
    expect([await PendingWrites.has(A), await PendingWrites.count(A), await PendingWrites.unsent(), await PendingWrites.refusedCodes()]).toEqual([false, 0, [], []]);
    expect(d.calls.length).toBe(before);
  });
});

describe("credit sales and deposits as the till writes them", () => {
  const words = async () => {
    const summary = summarizeUnsent(await PendingWrites.unsent(), SHOP);
    return UnsentText.kinds(summary.shops.flatMap((x) => x.kinds), (n) => `N${n}`) || "nothing";
  };

  it("counts a sale's payment reminder with its sale, and a deposit on a sale already sent by its own amount", async () => {
    d.db.exec("DELETE FROM sync_outbox");
    seedShop(d, { salesMask: 7 });
    insert(d, "customers", { id: CUSTOMER, name: "Ada", shop_id: SHOP, created_by: SELLER });
    item(d, "pen", "Pen", 100);
    stock(d, "pen", 10);
    OutboxTurn.require(false);
    let n = 0;
    const seams = { now: () => new Date(2026, 11, 13, 12), newId: () => `id-${++n}`, receiptNo: () => `BV-SAL26TEST000${n}` };
    const onCredit = { p_customer_id: CUSTOMER, p_deposit_amount: 0, p_payments: [] };
    const first = await SalesMutationsRepo.add(request([line("pen", 2, 500)], onCredit), seams);
    await SalesMutationsRepo.add(request([line("pen", 1, 300)], onCredit), seams);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM reminders").get()).toEqual({ n: 2 });
    expect(await words()).toBe("2 sales (N800)");

    // Both reach the server and come back confirmed; then 200 is paid on the first.
    d.db.exec("UPDATE sync_outbox SET status = 'synced'");
    d.db.exec("UPDATE sales SET sync_seq = 7");
    expect(await words()).toBe("nothing");
    await SaleChangesRepo.addDeposit(
      { p_shop_id: SHOP, p_sale_id: first.sale_id, p_user_id: SELLER, amount: 200, payment_method_id: "cash", payment_method_type_id: "type-cash" },
      { newId: () => "deposit-1" },
    );
    expect(await words()).toBe("1 sale (N200)");
    // Sent but not yet confirmed back is sent too.
    d.db.exec("UPDATE sales SET sync_seq = 0");
    expect(await words()).toBe("1 sale (N200)");
  });
});
