import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble, freshPage } from "./support/boot";
import type { NativeDouble } from "./support/nativeDouble";
import { LocalDbBoot } from "../src/db/boot";
import { paymentColumnsExpr, stockQuantityExpr } from "../src/db/schema/balances";

let d: NativeDouble;
beforeEach(async () => {
  d = await bootedDouble();
});
afterEach(() => d.close());

let n = 0;
function ledger(delta: number, opts: { option?: string | null; seq?: number; reason?: string; id?: string } = {}): string {
  const id = opts.id ?? `l${++n}`;
  d.db.prepare(
    `INSERT INTO stock_ledger (id, shop_id, item_id, option_id, location_id, delta, reason, occurred_at, created_by, sync_seq)
     VALUES (?, 's1', 'i1', ?, 'loc1', ?, ?, '2026-01-01T00:00:00.000Z', 'u', ?)`,
  ).run(id, opts.option ?? null, delta, opts.reason ?? "sale", opts.seq ?? 0);
  return id;
}

function snapshot(qty: number, seq: number, option: string | null = null): void {
  d.db.prepare(
    `INSERT INTO stock_snapshots (id, shop_id, item_id, option_id, location_id, qty, cutoff_occurred_at, sync_seq)
     VALUES (?, 's1', 'i1', ?, 'loc1', ?, '2026-01-01T00:00:00.000Z', ?)`,
  ).run(`snap${++n}`, option, qty, seq);
}

const stock = (option: string | null = null) =>
  (d.db.prepare("SELECT quantity FROM stock_balance_lc WHERE item_id = 'i1' AND option_id IS ?").get(option) as
    | { quantity: number }
    | undefined)?.quantity;

describe("stock on hand", () => {
  it("sums unconfirmed ledger rows when no snapshot exists", () => {
    ledger(10, { reason: "purchase" });
    ledger(-3);
    expect(stock()).toBe(7);
  });

  it("counts unconfirmed rows on top of the snapshot until a confirmed row arrives", () => {
    snapshot(20, 5);
    ledger(-2);
    ledger(-1);
    expect(stock()).toBe(17);
    ledger(4, { seq: 6, reason: "purchase" });
    expect(stock()).toBe(1); // -2 - 1 + 4: the snapshot no longer counts
  });

  it("gives back a withdrawn unconfirmed row", () => {
    snapshot(20, 5);
    const id = ledger(-2);
    expect(stock()).toBe(18);
    d.db.prepare("UPDATE stock_ledger SET deleted_at = 'x' WHERE id = ?").run(id);
    expect(stock()).toBe(20);
  });

  it("keeps a variant and the product-level key apart", () => {
    ledger(5, { reason: "purchase" });
    ledger(3, { option: "o1", reason: "purchase" });
    expect([stock(), stock("o1")]).toEqual([5, 3]);
  });

  it("refuses a movement of 0 and a second live snapshot of a key", () => {
    expect(() => ledger(0)).toThrow(/CHECK/);
    snapshot(1, 1);
    expect(() => snapshot(2, 2)).toThrow(/UNIQUE/);
  });
});

function batch(id: string, expiry: string | null, remaining: number, opts: { deleted?: boolean } = {}): void {
  d.db.prepare(
    `INSERT INTO stock_batches (id, shop_id, item_id, option_id, location_id, batch_source, qty_initial, qty_remaining,
       expiry_date, source_ledger_id, deleted_at, created_at)
     VALUES (?, 's1', 'i1', NULL, 'loc1', 'purchase', ?, ?, ?, 'src', ?, ?)`,
  ).run(id, remaining, remaining, expiry, opts.deleted ? "x" : null, `2026-01-01T00:00:0${id.charCodeAt(0) % 10}.000Z`);
}

const effective = () =>
  Object.fromEntries(
    (d.db.prepare("SELECT id, qty_remaining, server_qty_remaining FROM stock_batches_effective ORDER BY id").all() as {
      id: string;
      qty_remaining: number;
      server_qty_remaining: number;
    }[]).map((r) => [r.id, [r.qty_remaining, r.server_qty_remaining]]),
  );

describe("first-expiry-first-out batches", () => {
  it("draws unconfirmed sales from the earliest expiry first and ignores adjustments", () => {
    batch("A", "2026-01-01", 5);
    batch("B", "2026-06-01", 5);
    batch("C", null, 5);
    ledger(-4);
    ledger(-3);
    expect(effective()).toEqual({ A: [0, 5], B: [3, 5], C: [5, 5] });
    ledger(-4, { reason: "adjustment" });
    ledger(-9, { seq: 3 }); // confirmed: already in the server's qty_remaining
    expect(effective()).toEqual({ A: [0, 5], B: [3, 5], C: [5, 5] });
  });

  it("never goes below 0 and skips withdrawn and empty batches", () => {
    batch("A", "2026-01-01", 5, { deleted: true });
    batch("B", "2026-02-01", 0);
    batch("C", "2026-03-01", 4);
    ledger(-50);
    expect(effective()).toEqual({ A: [0, 5], B: [0, 0], C: [0, 4] });
  });
});

function tx(amount: number, type: string, opts: { seq?: number; arrived?: string } = {}): void {
  d.db.prepare(
    `INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, amount, created_by, sync_seq, arrived_at)
     VALUES (?, 's1', ?, 'pm1', 'cash', ?, 'u', ?, ?)`,
  ).run(`t${++n}`, type, amount, opts.seq ?? 0, opts.arrived ?? `2026-01-01T00:00:${String(n % 60).padStart(2, "0")}.000Z`);
}

const money = () =>
  d.db.prepare("SELECT type, balance, tx_count, cutoff_occurred_at FROM transaction_balance_lc ORDER BY type").all();

describe("money per payment method", () => {
  it("signs outgoing types and counts confirmed and unconfirmed transactions", () => {
    tx(100, "sale", { seq: 1 });
    tx(50, "sale");
    tx(30, "expense");
    expect(money()).toEqual([
      { type: "expense", balance: -30, tx_count: 1, cutoff_occurred_at: null },
      { type: "sale", balance: 150, tx_count: 2, cutoff_occurred_at: null },
    ]);
  });

  it("adds unconfirmed transactions to the latest snapshot", () => {
    d.db.exec(`INSERT INTO transaction_snapshots (id, shop_id, payment_method_id, payment_method_type_id, type, balance,
      cutoff_occurred_at, tx_count) VALUES ('ts1', 's1', 'pm1', 'cash', 'sale', 500, '2026-01-01T00:00:00.000Z', 10)`);
    tx(20, "sale");
    tx(30, "sale");
    expect(money()).toEqual([{ type: "sale", balance: 550, tx_count: 12, cutoff_occurred_at: "2026-01-01T00:00:00.000Z" }]);
  });

  it("a second start with unchanged data rewrites no cache row", async () => {
    snapshot(20, 5);
    ledger(-2);
    tx(100, "sale");
    d.db.exec(`CREATE TABLE audit (t TEXT);
      CREATE TRIGGER audit_stock AFTER UPDATE ON stock_balance_lc BEGIN INSERT INTO audit VALUES ('stock'); END;
      CREATE TRIGGER audit_tx AFTER UPDATE ON transaction_balance_lc BEGIN INSERT INTO audit VALUES ('tx'); END;`);
    // A cache row gone stale (a DELETE changes no cached value) is put right by the repair.
    d.db.exec("DELETE FROM stock_ledger");
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(d.db.prepare("SELECT t FROM audit").all()).toEqual([{ t: "stock" }]);
    expect(stock()).toBe(20);
    d.db.exec("DELETE FROM audit");
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(d.db.prepare("SELECT t FROM audit").all()).toEqual([]);
  });
});

// What the kept rows should hold, computed whole from every row and snapshot of each key.
const WHOLE_MONEY = `WITH w (shop_id, payment_method_id, type, balance, tx_count, payment_method_type_id, cutoff_occurred_at, last_tx_id) AS (
    SELECT k.shop_id, k.payment_method_id, k.type, ${paymentColumnsExpr({ shop: "k.shop_id", method: "k.payment_method_id", type: "k.type" })}
    FROM (SELECT DISTINCT shop_id, payment_method_id, type FROM transaction_balance_lc) k)
  SELECT * FROM w ORDER BY payment_method_id, type`;
const KEPT_MONEY = `SELECT shop_id, payment_method_id, type, balance, tx_count, payment_method_type_id, cutoff_occurred_at, last_tx_id
  FROM transaction_balance_lc ORDER BY payment_method_id, type`;
const WHOLE_STOCK = `SELECT k.shop_id, k.item_id, k.option_id, k.location_id,
    ${stockQuantityExpr({ shop: "k.shop_id", item: "k.item_id", option: "k.option_id", location: "k.location_id" })} AS quantity
  FROM stock_balance_lc k ORDER BY k.option_id, k.location_id`;
const KEPT_STOCK = "SELECT shop_id, item_id, option_id, location_id, quantity FROM stock_balance_lc ORDER BY option_id, location_id";

/** A repeatable choice among a few values, for histories long enough to meet every rule. */
function chooser(seed: number) {
  // The high bits: the low bits of such a generator repeat within a few steps.
  const rand = (k: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648), Math.floor(seed / 65536) % k);
  return <T,>(xs: readonly T[]) => xs[rand(xs.length)]!;
}

function replay(pick: ReturnType<typeof chooser>, steps: [string, () => void][], kept: string, whole: string): void {
  for (let i = 0; i < 400; i++) {
    const [what, step] = pick(steps);
    step();
    expect(d.db.prepare(kept).all(), `after step ${i}, ${what}`).toEqual(d.db.prepare(whole).all());
  }
}

const times = ["2026-01-01T00:00:00.000Z", "2026-01-01T00:00:01.000Z", "2026-01-02T00:00:00.000Z"];
const idsOf = (table: string) => (d.db.prepare(`SELECT id FROM ${table}`).all() as { id: string }[]).map((r) => r.id);

describe("kept balances, moved by each row instead of summed again", () => {
  it("moves the kept money and stock by a new row, and leaves them on a confirmation", () => {
    tx(100, "sale", { seq: 1 });
    ledger(10, { seq: 1, reason: "purchase" });
    // Markers no sum gives: only a kept row moved by the new row keeps them.
    d.db.exec("UPDATE transaction_balance_lc SET balance = 1000.5, tx_count = 40; UPDATE stock_balance_lc SET quantity = 50");
    tx(19.99, "sale");
    tx(0.1, "sale", { seq: 2 });
    ledger(-3);
    expect(money()).toEqual([{ type: "sale", balance: 1020.59, tx_count: 42, cutoff_occurred_at: null }]);
    expect(stock()).toBe(47);
    d.db.exec(`UPDATE transactions SET sync_seq = 3, arrived_at = '2026-02-01T00:00:00.000Z' WHERE sync_seq = 0;
      UPDATE stock_ledger SET sync_seq = 3 WHERE sync_seq = 0`);
    expect(money()).toEqual([{ type: "sale", balance: 1020.59, tx_count: 42, cutoff_occurred_at: null }]);
    expect(stock()).toBe(47);
  });

  it("holds the money the whole computation gives through a long mixed history", () => {
    const pick = chooser(7);
    const amounts = [0.1, 0.2, 19.99, 5, 1000.01, 0.3, 0.005, 7.5];
    let seq = 0;
    const add = (synced: boolean) =>
      d.db.prepare(`INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, amount, created_by,
        sync_seq, arrived_at) VALUES (?, 's1', ?, ?, ?, ?, 'u', ?, ?)`)
        .run(`m${++n}`, pick(["sale", "expense", "sale_refund"]), pick(["pm1", "pm2"]), pick(["cash", "card"]), pick(amounts), synced ? ++seq : 0, pick(times));
    replay(pick, [
      ["a payment made here", () => add(false)],
      ["a payment from the server", () => add(true)],
      ["a confirmation", () => d.db.prepare("UPDATE transactions SET sync_seq = ?, arrived_at = ? WHERE id = ?").run(++seq, pick(times), pick(idsOf("transactions")))],
      ["a withdrawal", () => d.db.prepare("UPDATE transactions SET deleted_at = 'x' WHERE id = ?").run(pick(idsOf("transactions")))],
      ["a restore", () => d.db.prepare("UPDATE transactions SET deleted_at = NULL WHERE id = ?").run(pick(idsOf("transactions")))],
      ["an amount changed", () => d.db.prepare("UPDATE transactions SET amount = ? WHERE id = ?").run(pick(amounts), pick(idsOf("transactions")))],
      ["a method type changed", () => d.db.prepare("UPDATE transactions SET payment_method_type_id = ? WHERE id = ?").run(pick(["cash", "card"]), pick(idsOf("transactions")))],
      ["a snapshot", () => d.db.prepare(`INSERT INTO transaction_snapshots (id, shop_id, payment_method_id, payment_method_type_id, type,
        balance, cutoff_occurred_at, tx_count, last_tx_id) VALUES (?, 's1', ?, 'cash', 'sale', ?, ?, 3, 'gone')`)
        .run(`ts${++n}`, pick(["pm1", "pm2"]), pick(amounts), pick(times))],
    ], KEPT_MONEY, WHOLE_MONEY);
  });

  it("holds the stock the whole computation gives through a long mixed history", () => {
    const pick = chooser(11);
    // Halves and quarters sum exactly in any order, so a part-unit movement is compared exactly too.
    const deltas = [-1, -2, 5, 3, 0.5, -0.25];
    let seq = 0;
    const move = (synced: boolean) =>
      d.db.prepare(`INSERT INTO stock_ledger (id, shop_id, item_id, option_id, location_id, delta, reason, created_by, sync_seq)
        VALUES (?, 's1', 'i1', ?, ?, ?, 'sale', 'u', ?)`).run(`l${++n}`, pick([null, "o1"]), pick(["loc1", "loc2"]), pick(deltas), synced ? ++seq : 0);
    replay(pick, [
      ["a movement made here", () => move(false)],
      ["a movement from the server", () => move(true)],
      ["a confirmation", () => d.db.prepare("UPDATE stock_ledger SET sync_seq = ? WHERE id = ?").run(++seq, pick(idsOf("stock_ledger")))],
      ["a withdrawal", () => d.db.prepare("UPDATE stock_ledger SET deleted_at = 'x' WHERE id = ?").run(pick(idsOf("stock_ledger")))],
      ["a restore", () => d.db.prepare("UPDATE stock_ledger SET deleted_at = NULL WHERE id = ?").run(pick(idsOf("stock_ledger")))],
      ["a quantity changed", () => d.db.prepare("UPDATE stock_ledger SET delta = ? WHERE id = ?").run(pick(deltas), pick(idsOf("stock_ledger")))],
      ["a snapshot", () => d.db.prepare(`INSERT OR IGNORE INTO stock_snapshots (id, shop_id, item_id, option_id, location_id, qty,
        cutoff_occurred_at, sync_seq) VALUES (?, 's1', 'i1', ?, ?, ?, '2026-01-01T00:00:00.000Z', ?)`)
        .run(`snap${++n}`, pick([null, "o1"]), pick(["loc1", "loc2"]), pick([7, 20]), ++seq)],
      ["a snapshot changed", () => d.db.prepare("UPDATE stock_snapshots SET qty = ? WHERE id = ?").run(pick([4, 30]), pick(idsOf("stock_snapshots")))],
    ], KEPT_STOCK, WHOLE_STOCK);
  });
});

describe("derived totals and counted full-text rows", () => {
  it("derives a sale's grand total and amount due whatever the writer gave", () => {
    d.db.exec(`INSERT INTO sales (id, shop_id, quantity, total_price, profit, deposit, tax_amount, discount, amount_due,
      grand_total, sold_by, customer_id, receipt_no) VALUES ('s', 's1', 1, 100, 0, 60, 5, 10, 999, 999, 'u', 'c', 'r')`);
    const row = () => d.db.prepare("SELECT grand_total, amount_due FROM sales").get();
    expect(row()).toEqual({ grand_total: 95, amount_due: 35 });
    d.db.exec("UPDATE sales SET deposit = 95");
    expect(row()).toEqual({ grand_total: 95, amount_due: 0 });
    d.db.exec("UPDATE sales SET amount_due = 7, receipt_no = 'x'");
    expect(row()).toEqual({ grand_total: 95, amount_due: 7 });
  });

  it("derives a purchase's amount due", () => {
    d.db.exec("INSERT INTO purchases (id, total_cost, amount_paid) VALUES ('p', 500, 200)");
    expect(d.db.prepare("SELECT amount_due FROM purchases").get()).toEqual({ amount_due: 300 });
    d.db.exec("UPDATE purchases SET amount_paid = 500");
    expect(d.db.prepare("SELECT amount_due FROM purchases").get()).toEqual({ amount_due: 0 });
  });

  it("keeps one option_fts row per variant with its barcodes, and the count never below 0", () => {
    d.db.exec(`INSERT INTO inventory (id, shop_id, name, created_by, tax_rate) VALUES ('i1', 's1', 'Shirt', 'u', 0);
      INSERT INTO item_options (id, item_id, name) VALUES ('o1', 'i1', 'Red');
      INSERT INTO item_barcodes (id, shop_id, item_id, option_id, barcode, is_primary) VALUES ('b1', 's1', 'i1', 'o1', '777', 0);`);
    const opt = () => d.db.prepare("SELECT option_id, barcode FROM option_fts").all();
    const inv = () => d.db.prepare("SELECT barcodes FROM inventory_fts WHERE inventory_id = 'i1'").get();
    expect([opt(), inv()]).toEqual([[{ option_id: "o1", barcode: "777" }], { barcodes: "777" }]);
    d.db.exec("UPDATE item_barcodes SET deleted_at = 'x'");
    expect([opt(), inv()]).toEqual([[{ option_id: "o1", barcode: "" }], { barcodes: "" }]);
    d.db.exec("INSERT OR REPLACE INTO item_options (id, item_id, name) VALUES ('o1', 'i1', 'Red')");
    expect(opt()).toHaveLength(1);
    d.db.exec("INSERT INTO item_options (id, item_id) VALUES ('o2', 'i1'); DELETE FROM count_table; DELETE FROM item_options;");
    expect(d.db.prepare("SELECT cnt FROM count_table WHERE name = 'option_fts'").get()).toEqual({ cnt: 0 });
  });

  it("keeps one users_fts row per user, counts it, and refuses a live duplicate e-mail", () => {
    const count = () => d.db.prepare("SELECT cnt FROM count_table WHERE name = 'users_fts'").get();
    const rows = () => d.db.prepare("SELECT user_id, phone_number FROM users_fts ORDER BY user_id").all();
    d.db.exec("INSERT INTO users (id, full_name, email) VALUES ('u1', 'Ada', 'a@x'), ('u2', 'Bola', 'b@x')");
    d.db.exec("UPDATE users SET phone_number = '0803' WHERE id = 'u1'");
    expect([rows(), count()]).toEqual([[{ user_id: "u1", phone_number: "0803" }, { user_id: "u2", phone_number: "" }], { cnt: 2 }]);
    expect(() => d.db.exec("INSERT INTO users (id, full_name, email) VALUES ('u3', 'C', 'a@x')")).toThrow(/UNIQUE/);
    d.db.exec("UPDATE users SET deleted_at = 'x' WHERE id = 'u1'; INSERT INTO users (id, full_name, email) VALUES ('u3', 'C', 'a@x')");
    // Three deletes with no count row: the first creates it at 0 and none goes below.
    d.db.exec("DELETE FROM count_table; DELETE FROM users;");
    expect([rows(), count()]).toEqual([[], { cnt: 0 }]);
  });

  it("combines the rights of a user's live roles with OR", () => {
    d.db.exec(`INSERT INTO roles (id, shop_id, name, slug) VALUES ('r1', 's1', 'A', 'a'), ('r2', 's1', 'B', 'b'), ('r3', 's1', 'C', 'c');
      INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES ('a1', 'u', 's1', 'r1'), ('a2', 'u', 's1', 'r2'), ('a3', 'u', 's1', 'r3');
      INSERT INTO role_permissions (id, role_id, resource, actions_mask, read_window_hours, view_own_records) VALUES
        ('p1', 'r1', 'sales', 1, 48, 0), ('p2', 'r2', 'sales', 5, NULL, 1), ('p3', 'r3', 'sales', 8, 12, 0),
        ('p4', 'r1', 'stock', 2, NULL, 0);
      UPDATE roles SET deleted_at = 'x' WHERE id = 'r3';`);
    const rows = () => d.db.prepare("SELECT resource, actions_mask, view_own_records, read_window_hours FROM effective_role_permissions ORDER BY resource").all();
    expect(rows()).toEqual([
      { resource: "sales", actions_mask: 5, view_own_records: 1, read_window_hours: 48 },
      { resource: "stock", actions_mask: 2, view_own_records: 0, read_window_hours: null },
    ]);
    d.db.exec("UPDATE user_shop_roles SET deleted_at = 'x' WHERE id = 'a2'; UPDATE role_permissions SET deleted_at = 'x' WHERE id = 'p4';");
    expect(rows()).toEqual([{ resource: "sales", actions_mask: 1, view_own_records: 0, read_window_hours: 48 }]);
  });
});
