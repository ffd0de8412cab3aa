// Money the schema derives and stores is rounded to the cent, and rows an older version stored with a
// fraction of a cent are mended at start.
import { afterEach, describe, expect, it } from "vitest";
import { bootedDouble, freshPage } from "../support/boot";
import { createNativeDouble, type NativeDouble } from "../support/nativeDouble";
import { LocalDbBoot } from "../../src/db/boot";
import { TABLES } from "../../src/db/schema/tables";
import { sqlRoundMoney } from "../../src/db/schema/moneySql";

let d: NativeDouble | null = null;
afterEach(() => {
  d?.close();
  d = null;
});

const get = (sql: string, ...args: unknown[]) => d!.db.prepare(sql).get(...args) as Record<string, unknown>;

function sale(id: string, total: number, tax: number, deposit: number, extra: Record<string, unknown> = {}): void {
  d!.db.prepare(`INSERT INTO sales (id, shop_id, customer_id, quantity, total_price, profit, tax_amount, deposit, sold_by, receipt_no, deleted_at)
    VALUES (?, 's1', 'c1', 1, ?, 0, ?, ?, 'u1', ?, ?)`).run(id, total, tax, deposit, id, extra.deleted_at ?? null);
}

function purchase(id: string, cost: number | null, paid: number | null): void {
  d!.db.prepare(`INSERT INTO purchases (id, shop_id, location_id, purchased_by, invoice_no, total_cost, amount_paid)
    VALUES (?, 's1', 'l1', 'u1', ?, ?, ?)`).run(id, id, cost, paid);
}

function tx(id: string, type: string, amount: number, syncSeq = 0): void {
  d!.db.prepare(`INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, amount, created_by, sync_seq)
    VALUES (?, 's1', ?, 'cash', 't-cash', ?, 'u1', ?)`).run(id, type, amount, syncSeq);
}

const balance = (type: string) => get("SELECT balance FROM transaction_balance_lc WHERE payment_method_id = 'cash' AND type = ?", type)?.balance;

describe("money the schema stores", () => {
  it("is rounded to the cent in sales, purchases and the balances per payment method", async () => {
    d = await bootedDouble();
    sale("s-paid", 899, 67.43, 966.43);
    sale("s-part", 100.1, 0, 100); // 0.09999999999999432 unrounded
    d.db.prepare("UPDATE sales SET deposit = 200.05, total_price = 186.1, tax_amount = 13.96 WHERE id = 's-part'").run();
    purchase("p1", 100.1, 100);
    purchase("p2", 0.3, 0);
    d.db.prepare("UPDATE purchases SET amount_paid = 0.1 + 0.2 WHERE id = 'p2'").run();
    tx("t1", "sale", 0.1);
    tx("t2", "sale", 0.2);
    tx("t3", "expense", 0.1);
    tx("t4", "expense", 0.2);
    d.db.prepare(`INSERT INTO transaction_snapshots (id, shop_id, payment_method_id, payment_method_type_id, type, balance, cutoff_occurred_at, tx_count)
      VALUES ('snap', 's1', 'card', 't-card', 'sale', 10.1, '2026-01-01T00:00:00.000Z', 3)`).run();
    d.db.prepare(`INSERT INTO transactions (id, shop_id, type, payment_method_id, payment_method_type_id, amount, created_by)
      VALUES ('t5', 's1', 'sale', 'card', 't-card', 0.2, 'u1')`).run(); // on top of the snapshot: 10.299999999999999 unrounded

    const sales = d.db.prepare("SELECT id, grand_total, amount_due FROM sales ORDER BY id").all();
    expect(sales).toEqual([
      { id: "s-paid", grand_total: 966.43, amount_due: 0 },
      { id: "s-part", grand_total: 200.06, amount_due: 0.01 },
    ]);
    expect(d.db.prepare("SELECT id, amount_due FROM purchases ORDER BY id").all()).toEqual([
      { id: "p1", amount_due: 0.1 },
      { id: "p2", amount_due: 0 },
    ]);
    expect([balance("sale"), balance("expense")]).toEqual([0.3, -0.3]);
    expect(get("SELECT balance FROM transaction_balance_lc WHERE payment_method_id = 'card'")).toEqual({ balance: 10.3 });
  });

  it("rounds halves away from zero, evaluating the amount once, and keeps an unknown amount unknown", async () => {
    d = await bootedDouble();
    let evaluated = 0;
    d.db.function("counted", { deterministic: false }, (x: unknown) => (evaluated++, x));
    const cases: Array<[string, number | null]> = [
      ["1.005", 1.01], ["-2.675", -2.68], ["0.1 + 0.2", 0.3], ["-0.004", 0], ["1e999", 0], ["NULL", null],
    ];
    const got = cases.map(([expr]) => {
      evaluated = 0;
      const r = get(`SELECT ${sqlRoundMoney(`counted(${expr})`)} AS r`).r;
      return [expr, r, evaluated];
    });
    expect(got).toEqual(cases.map(([expr, want]) => [expr, want, 1]));
  });

  it("leaves a purchase's amount due unknown while its cost or payment is", async () => {
    d = await bootedDouble();
    purchase("p-no-cost", null, 200);
    purchase("p-no-paid", 500, null);
    purchase("p-known", 500, 200);
    const due = () => d!.db.prepare("SELECT id, amount_due FROM purchases ORDER BY id").all();
    expect(due()).toEqual([
      { id: "p-known", amount_due: 300 },
      { id: "p-no-cost", amount_due: null },
      { id: "p-no-paid", amount_due: null },
    ]);
    d.db.prepare("UPDATE purchases SET amount_paid = 250 WHERE id = 'p-no-cost'").run();
    d.db.prepare("UPDATE purchases SET total_cost = 499.995 WHERE id = 'p-no-paid'").run();
    d.db.prepare("UPDATE purchases SET amount_paid = NULL WHERE id = 'p-known'").run();
    expect(due()).toEqual([
      { id: "p-known", amount_due: null },
      { id: "p-no-cost", amount_due: null },
      { id: "p-no-paid", amount_due: null },
    ]);
    d.db.prepare("UPDATE purchases SET amount_paid = 100.1 WHERE id = 'p-no-paid'").run();
    expect(get("SELECT amount_due FROM purchases WHERE id = 'p-no-paid'")).toEqual({ amount_due: 399.9 });
    // Unknown owing is left out of sums and of what counts as owing, never counted as 0.
    expect(get("SELECT SUM(amount_due) AS owed, COUNT(*) AS n FROM purchases WHERE amount_due > 0")).toEqual({ owed: 399.9, n: 1 });
  });
});

// The amount-due triggers as an older version installed them: sums stored as they fell.
const OLDER_TRIGGERS = `
CREATE TRIGGER trg_sales_amount_due_insert AFTER INSERT ON sales BEGIN
  UPDATE sales SET grand_total = NEW.total_price + NEW.tax_amount - NEW.discount,
    amount_due = NEW.total_price + NEW.tax_amount - NEW.discount - NEW.deposit WHERE id = NEW.id;
END;
CREATE TRIGGER trg_sales_amount_due_update AFTER UPDATE OF total_price, tax_amount, discount, deposit ON sales BEGIN
  UPDATE sales SET grand_total = NEW.total_price + NEW.tax_amount - NEW.discount,
    amount_due = NEW.total_price + NEW.tax_amount - NEW.discount - NEW.deposit WHERE id = NEW.id;
END;
CREATE TRIGGER trg_purchases_amount_due_insert AFTER INSERT ON purchases BEGIN
  UPDATE purchases SET amount_due = NEW.total_cost - NEW.amount_paid WHERE id = NEW.id;
END;`;

describe("a database whose rows hold fractions of a cent", () => {
  it("is mended by the boot, once in full and at every start where a row counts as owing", async () => {
    d = createNativeDouble();
    d.db.exec([TABLES.sales.create, TABLES.purchases.create, TABLES.transactions.create, TABLES.transaction_balance_lc.create, OLDER_TRIGGERS].join("\n"));
    sale("s-paid", 899, 67.43, 966.43); // 1.1e-13 owing
    sale("s-below", 221, 16.58, 237.58); // −2.8e-14
    sale("s-gone", 859, 64.43, 923.43, { deleted_at: "2026-01-01T00:00:00.000Z" });
    sale("s-owes", 1000, 75, 500);
    purchase("p1", 100.1, 100);
    purchase("p-unknown", null, 100);
    d.db.prepare("UPDATE purchases SET amount_due = 0 WHERE id = 'p-unknown'").run(); // as the last version's triggers left it
    tx("t1", "sale", 0.1, 5);
    tx("t2", "sale", 0.2, 6);
    d.db.prepare(`INSERT INTO transaction_balance_lc (shop_id, payment_method_id, type, balance, payment_method_type_id, last_tx_id, tx_count)
      VALUES ('s1', 'cash', 'sale', 0.1 + 0.2, 't-cash', 't2', 2)`).run();
    expect(get("SELECT amount_due FROM sales WHERE id = 's-paid'")).toEqual({ amount_due: 899 + 67.43 - 966.43 });

    freshPage(d);
    await LocalDbBoot.ensure();
    const money = () => ({
      sales: d!.db.prepare("SELECT id, grand_total, amount_due FROM sales ORDER BY id").all(),
      purchases: d!.db.prepare("SELECT id, amount_due FROM purchases ORDER BY id").all(),
      balance: balance("sale"),
    });
    const mended = {
      sales: [
        { id: "s-below", grand_total: 237.58, amount_due: 0 },
        { id: "s-gone", grand_total: 923.43, amount_due: 0 },
        { id: "s-owes", grand_total: 1075, amount_due: 575 },
        { id: "s-paid", grand_total: 966.43, amount_due: 0 },
      ],
      purchases: [{ id: "p-unknown", amount_due: null }, { id: "p1", amount_due: 0.1 }],
      balance: 0.3,
    };
    expect(money()).toEqual(mended);
    expect(get("SELECT COUNT(*) AS n FROM sales WHERE deleted_at IS NULL AND amount_due > 0")).toEqual({ n: 1 });

    // A fraction written behind the triggers' back is mended at the next start, without reading every sale again.
    d.db.prepare("UPDATE sales SET amount_due = 1e-13 WHERE id = 's-paid'").run();
    d.db.prepare("UPDATE purchases SET amount_due = 0.1 + 1e-13 WHERE id = 'p1'").run();
    const before = d.calls.length;
    freshPage(d, true);
    await LocalDbBoot.ensure();
    expect(money()).toEqual(mended);
    const sql = d.calls.slice(before).map((c) => JSON.stringify(c.args));
    expect(sql.filter((s) => /UPDATE sales SET/.test(s))).toEqual([]);
  });
});
