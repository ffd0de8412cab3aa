// Stock on hand and money per payment method, kept on the till so that both are right before the
// server has seen the latest sales. Unconfirmed rows (sync_seq 0) count on top of the server's
// snapshots; once a confirmed ledger row or transaction of a key exists, the snapshot no longer counts.
import { sqlRoundMoney } from "./moneySql";

interface StockKey {
  shop: string;
  item: string;
  option: string;
  location: string;
}

const stockMatch = (t: string, k: StockKey) =>
  `${t}.shop_id = ${k.shop} AND ${t}.item_id = ${k.item} AND ${t}.option_id IS ${k.option} AND ${t}.location_id = ${k.location} AND ${t}.deleted_at IS NULL`;

export function stockQuantityExpr(k: StockKey): string {
  return `CASE
      WHEN EXISTS (SELECT 1 FROM stock_ledger l WHERE ${stockMatch("l", k)} AND l.sync_seq > 0)
        OR NOT EXISTS (SELECT 1 FROM stock_snapshots s WHERE ${stockMatch("s", k)})
      THEN (SELECT COALESCE(SUM(l.delta), 0) FROM stock_ledger l WHERE ${stockMatch("l", k)})
      ELSE (SELECT s.qty FROM stock_snapshots s WHERE ${stockMatch("s", k)} ORDER BY s.sync_seq DESC LIMIT 1)
        + (SELECT COALESCE(SUM(l.delta), 0) FROM stock_ledger l WHERE ${stockMatch("l", k)} AND l.sync_seq = 0)
    END`;
}

const NEW_STOCK_KEY: StockKey = {
  shop: "NEW.shop_id",
  item: "NEW.item_id",
  option: "NEW.option_id",
  location: "NEW.location_id",
};

const STOCK_CONFLICT = "ON CONFLICT (shop_id, item_id, COALESCE(option_id, ''), location_id)";

// Summing a key's whole history on every change costs the more the longer the history: a payment
// method's (every sale paid in cash) takes tens of milliseconds once a till holds a year of sales, paid
// inside every sale's write and again when the server confirms it, while a sale waits for the lock. A
// row that leaves the key's rule as it was (which rows count, and whether the latest snapshot does)
// instead moves the kept row by what it changed; any other, and a key with no kept row yet, is
// computed whole. The kept value then equals the whole sum exactly: stock moves only by whole units
// from a whole quantity, money only by whole cents (each balance is the sum rounded to the cent).

/** The whole computation for the key of NEW; not where `movedInstead` holds (the kept row was moved instead). */
const stockUpsertForNew = (movedInstead?: string) => `INSERT INTO stock_balance_lc (shop_id, item_id, option_id, location_id, quantity)
    SELECT NEW.shop_id, NEW.item_id, NEW.option_id, NEW.location_id, ${stockQuantityExpr(NEW_STOCK_KEY)}
    WHERE ${movedInstead ? `NOT ${movedInstead}` : "true"}
    ${STOCK_CONFLICT} DO UPDATE SET quantity = excluded.quantity;`;

const KEPT_STOCK = "shop_id = NEW.shop_id AND item_id = NEW.item_id AND option_id IS NEW.option_id AND location_id = NEW.location_id";
const otherConfirmedMove = `EXISTS (SELECT 1 FROM stock_ledger l WHERE ${stockMatch("l", NEW_STOCK_KEY)} AND l.sync_seq > 0 AND l.id <> NEW.id)`;
const noStockSnapshot = `NOT EXISTS (SELECT 1 FROM stock_snapshots s WHERE ${stockMatch("s", NEW_STOCK_KEY)})`;
const whole = (v: string) => `${v} = CAST(${v} AS INTEGER)`;

/** An insert of a live movement of whole units that is unconfirmed, or joins confirmed ones or a key without a snapshot. */
const MOVE_ADDS = `(${whole("NEW.delta")} AND (NEW.sync_seq = 0 OR ${noStockSnapshot} OR ${otherConfirmedMove}))`;
const WHOLE_KEPT_STOCK = `${KEPT_STOCK} AND ${whole("quantity")}`;

const stockAddNew = `UPDATE stock_balance_lc SET quantity = quantity + NEW.delta WHERE ${WHOLE_KEPT_STOCK} AND ${MOVE_ADDS};
    ${stockUpsertForNew(`(${MOVE_ADDS} AND EXISTS (SELECT 1 FROM stock_balance_lc WHERE ${WHOLE_KEPT_STOCK}))`)}`;

/** An update that leaves the movement live in its key with its quantity, and which rows count as they were. */
const MOVE_KEEPS_SUM = `(OLD.shop_id IS NEW.shop_id AND OLD.item_id IS NEW.item_id AND OLD.option_id IS NEW.option_id
      AND OLD.location_id IS NEW.location_id AND OLD.delta IS NEW.delta AND OLD.deleted_at IS NULL AND NEW.deleted_at IS NULL
      AND ((OLD.sync_seq > 0) = (NEW.sync_seq > 0) OR ${noStockSnapshot} OR ${otherConfirmedMove}))`;

const stockKeepSum = stockUpsertForNew(`(${MOVE_KEEPS_SUM} AND EXISTS (SELECT 1 FROM stock_balance_lc WHERE ${KEPT_STOCK}))`);

interface PayKey {
  shop: string;
  method: string;
  type: string;
}

const payMatch = (t: string, k: PayKey) =>
  `${t}.shop_id = ${k.shop} AND ${t}.payment_method_id = ${k.method} AND ${t}.type = ${k.type} AND ${t}.deleted_at IS NULL`;

const OUTGOING_TYPES = "('purchase', 'expense', 'withdrawal', 'sale_refund')";

const signOf = (type: string) => `(CASE WHEN ${type} IN ${OUTGOING_TYPES} THEN -1 ELSE 1 END)`;

export function paymentColumnsExpr(k: PayKey): string {
  const sign = signOf(k.type);
  const fresh = `(EXISTS (SELECT 1 FROM transactions t WHERE ${payMatch("t", k)} AND t.sync_seq > 0)
        OR NOT EXISTS (SELECT 1 FROM transaction_snapshots s WHERE ${payMatch("s", k)}))`;
  const latestSnap = (col: string) =>
    `(SELECT s.${col} FROM transaction_snapshots s WHERE ${payMatch("s", k)} ORDER BY s.cutoff_occurred_at DESC LIMIT 1)`;
  const latestTx = (col: string) =>
    `(SELECT t.${col} FROM transactions t WHERE ${payMatch("t", k)} ORDER BY t.arrived_at DESC, t.id DESC LIMIT 1)`;
  const anyTx = `EXISTS (SELECT 1 FROM transactions t WHERE ${payMatch("t", k)})`;
  const sum = (extra: string) => `(SELECT COALESCE(SUM(t.amount), 0) FROM transactions t WHERE ${payMatch("t", k)}${extra})`;
  const count = (extra: string) => `(SELECT COUNT(*) FROM transactions t WHERE ${payMatch("t", k)}${extra})`;
  // Rounded to the cent like every stored sum of money: adding amounts in floating point leaves
  // residue (0.1 + 0.2), and a balance that should be 0 must read 0.
  const balance = `CASE WHEN ${fresh} THEN ${sign} * ${sum("")}
        ELSE ${latestSnap("balance")} + ${sign} * ${sum(" AND t.sync_seq = 0")} END`;
  return `${sqlRoundMoney(balance)},
      CASE WHEN ${fresh} THEN ${count("")}
        ELSE ${latestSnap("tx_count")} + ${count(" AND t.sync_seq = 0")} END,
      CASE WHEN ${anyTx} THEN ${latestTx("payment_method_type_id")} ELSE ${latestSnap("payment_method_type_id")} END,
      ${latestSnap("cutoff_occurred_at")},
      CASE WHEN ${anyTx} THEN ${latestTx("id")} ELSE ${latestSnap("last_tx_id")} END`;
}

const PAY_COLUMNS = "shop_id, payment_method_id, type, balance, tx_count, payment_method_type_id, cutoff_occurred_at, last_tx_id";
const PAY_UPDATE = `balance = excluded.balance, tx_count = excluded.tx_count,
      payment_method_type_id = excluded.payment_method_type_id, cutoff_occurred_at = excluded.cutoff_occurred_at,
      last_tx_id = excluded.last_tx_id`;

const NEW_PAY_KEY: PayKey = { shop: "NEW.shop_id", method: "NEW.payment_method_id", type: "NEW.type" };

const KEPT_PAY = "shop_id = NEW.shop_id AND payment_method_id = NEW.payment_method_id AND type = NEW.type";

/** The whole computation for the key of NEW; not where `movedInstead` holds (the kept row was moved instead). */
const payUpsertForNew = (movedInstead?: string) => `INSERT INTO transaction_balance_lc (${PAY_COLUMNS})
    SELECT NEW.shop_id, NEW.payment_method_id, NEW.type,
      ${paymentColumnsExpr(NEW_PAY_KEY)}
    WHERE ${movedInstead ? `NOT ${movedInstead}` : "true"}
    ON CONFLICT (shop_id, payment_method_id, type) DO UPDATE SET ${PAY_UPDATE};`;

const keptPayRow = `EXISTS (SELECT 1 FROM transaction_balance_lc WHERE ${KEPT_PAY})`;
const otherConfirmedPayment = `EXISTS (SELECT 1 FROM transactions t WHERE ${payMatch("t", NEW_PAY_KEY)} AND t.sync_seq > 0 AND t.id <> NEW.id)`;
const noPaymentSnapshot = `NOT EXISTS (SELECT 1 FROM transaction_snapshots s WHERE ${payMatch("s", NEW_PAY_KEY)})`;

/** An insert of a live whole-cent transaction that is unconfirmed, or joins confirmed ones or a key without a snapshot. */
const PAYMENT_ADDS = `(NEW.amount = ${sqlRoundMoney("NEW.amount")} AND (NEW.sync_seq = 0 OR ${noPaymentSnapshot} OR ${otherConfirmedPayment}))`;

// The latest transaction is the one the whole computation names: last to arrive, then the greatest id.
const newIsLatest = `NOT EXISTS (SELECT 1 FROM transactions p WHERE p.id = transaction_balance_lc.last_tx_id AND p.id <> NEW.id
      AND ${payMatch("p", NEW_PAY_KEY)} AND (p.arrived_at > NEW.arrived_at OR (p.arrived_at = NEW.arrived_at AND p.id > NEW.id)))`;

const payAddNew = `UPDATE transaction_balance_lc SET
      balance = ${sqlRoundMoney(`transaction_balance_lc.balance + ${signOf("NEW.type")} * NEW.amount`)},
      tx_count = tx_count + 1,
      payment_method_type_id = CASE WHEN ${newIsLatest} THEN NEW.payment_method_type_id ELSE payment_method_type_id END,
      last_tx_id = CASE WHEN ${newIsLatest} THEN NEW.id ELSE last_tx_id END
    WHERE ${KEPT_PAY} AND ${PAYMENT_ADDS};
    ${payUpsertForNew(`(${PAYMENT_ADDS} AND ${keptPayRow})`)}`;

/**
 * An update that leaves the transaction live in its key with its amount, and leaves which rows count
 * as they were (a confirmation among confirmed ones, or where no snapshot counts): only which
 * transaction is the latest may have moved.
 */
const PAYMENT_KEEPS_SUM = `(OLD.shop_id IS NEW.shop_id AND OLD.payment_method_id IS NEW.payment_method_id AND OLD.type IS NEW.type
      AND OLD.amount IS NEW.amount AND OLD.deleted_at IS NULL AND NEW.deleted_at IS NULL
      AND ((OLD.sync_seq > 0) = (NEW.sync_seq > 0) OR ${noPaymentSnapshot} OR ${otherConfirmedPayment}))`;

const latestOfKey = (col: string) =>
  `(SELECT t.${col} FROM transactions t WHERE ${payMatch("t", NEW_PAY_KEY)} ORDER BY t.arrived_at DESC, t.id DESC LIMIT 1)`;

const payKeepSum = `UPDATE transaction_balance_lc SET
      payment_method_type_id = ${latestOfKey("payment_method_type_id")}, last_tx_id = ${latestOfKey("id")}
    WHERE ${KEPT_PAY} AND ${PAYMENT_KEEPS_SUM};
    ${payUpsertForNew(`(${PAYMENT_KEEPS_SUM} AND ${keptPayRow})`)}`;

function trigger(name: string, event: string, when: string, body: string): { name: string; sql: string } {
  return { name, sql: `CREATE TRIGGER IF NOT EXISTS ${name} ${event} WHEN ${when} BEGIN\n    ${body}\n  END;` };
}

const EITHER_LIVE = "NEW.deleted_at IS NULL OR OLD.deleted_at IS NULL";

export const STOCK_BALANCE_TRIGGERS = [
  trigger("trg_stock_ledger_balance_insert", "AFTER INSERT ON stock_ledger", "NEW.deleted_at IS NULL", stockAddNew),
  trigger("trg_stock_ledger_balance_update", "AFTER UPDATE ON stock_ledger", EITHER_LIVE, stockKeepSum),
  trigger("trg_stock_snapshot_balance_insert", "AFTER INSERT ON stock_snapshots", "1", stockUpsertForNew()),
  trigger("trg_stock_snapshot_balance_update", "AFTER UPDATE ON stock_snapshots", "1", stockUpsertForNew()),
];

export const PAYMENT_BALANCE_TRIGGERS = [
  trigger("trg_transactions_balance_insert", "AFTER INSERT ON transactions", "NEW.deleted_at IS NULL", payAddNew),
  trigger("trg_transactions_balance_update", "AFTER UPDATE ON transactions", EITHER_LIVE, payKeepSum),
  trigger("trg_tx_snapshots_balance_insert", "AFTER INSERT ON transaction_snapshots", "NEW.deleted_at IS NULL", payUpsertForNew()),
  trigger("trg_tx_snapshots_balance_update", "AFTER UPDATE ON transaction_snapshots", EITHER_LIVE, payUpsertForNew()),
];

const K_STOCK: StockKey = { shop: "k.shop_id", item: "k.item_id", option: "k.option_id", location: "k.location_id" };

// Rows whose value is already right are left untouched, so a start with unchanged data writes nothing.
export const STOCK_BALANCE_REPAIR = `INSERT INTO stock_balance_lc (shop_id, item_id, option_id, location_id, quantity)
  SELECT k.shop_id, k.item_id, k.option_id, k.location_id, ${stockQuantityExpr(K_STOCK)}
  FROM (
    SELECT shop_id, item_id, option_id, location_id FROM stock_snapshots WHERE deleted_at IS NULL
    UNION
    SELECT shop_id, item_id, option_id, location_id FROM stock_ledger WHERE deleted_at IS NULL
  ) k
  WHERE true
  ${STOCK_CONFLICT} DO UPDATE SET quantity = excluded.quantity
    WHERE stock_balance_lc.quantity IS NOT excluded.quantity;`;

export const PAYMENT_BALANCE_REPAIR = `INSERT INTO transaction_balance_lc (${PAY_COLUMNS})
  SELECT k.shop_id, k.payment_method_id, k.type,
    ${paymentColumnsExpr({ shop: "k.shop_id", method: "k.payment_method_id", type: "k.type" })}
  FROM (
    SELECT shop_id, payment_method_id, type FROM transaction_snapshots WHERE deleted_at IS NULL
    UNION
    SELECT shop_id, payment_method_id, type FROM transactions WHERE deleted_at IS NULL
    UNION
    SELECT shop_id, payment_method_id, type FROM transaction_balance_lc
  ) k
  WHERE true
  ON CONFLICT (shop_id, payment_method_id, type) DO UPDATE SET ${PAY_UPDATE}
    WHERE transaction_balance_lc.balance IS NOT excluded.balance
       OR transaction_balance_lc.tx_count IS NOT excluded.tx_count;`;

export const TRANSACTION_BALANCE_VIEW = "CREATE VIEW IF NOT EXISTS transaction_balance_view AS SELECT * FROM transaction_balance_lc;";

// Unconfirmed sales are drawn from the key's batches earliest expiry first, spilling over to the next,
// so checkout costs a sale from the batches it will really empty.
export const STOCK_BATCHES_EFFECTIVE_VIEW = `CREATE VIEW IF NOT EXISTS stock_batches_effective AS
  WITH fefo AS (
    SELECT b.*,
      CASE WHEN b.deleted_at IS NULL AND b.qty_remaining > 0 THEN b.qty_remaining ELSE 0 END AS fefo_qty
    FROM stock_batches b
  ), running AS (
    SELECT f.*,
      SUM(f.fefo_qty) OVER (
        PARTITION BY f.shop_id, f.item_id, f.option_id, f.location_id
        ORDER BY (f.expiry_date IS NULL), f.expiry_date, f.created_at, f.id
        ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW
      ) AS running_total,
      COALESCE((SELECT SUM(-l.delta) FROM stock_ledger l
        WHERE l.shop_id = f.shop_id AND l.item_id = f.item_id AND l.option_id IS f.option_id
          AND l.location_id = f.location_id AND l.sync_seq = 0 AND l.deleted_at IS NULL
          AND l.delta < 0 AND l.reason <> 'adjustment'), 0) AS outflow
    FROM fefo f
  )
  SELECT r.id, r.shop_id, r.item_id, r.option_id, r.location_id, r.batch_source, r.qty_initial,
    r.fefo_qty - MIN(r.fefo_qty, MAX(0, r.outflow - (r.running_total - r.fefo_qty))) AS qty_remaining,
    r.qty_remaining AS server_qty_remaining,
    r.cost, r.expiry_date, r.source_ledger_id, r.reason, r.created_by, r.sync_seq,
    r.created_at, r.updated_at, r.deleted_at
  FROM running r;`;
