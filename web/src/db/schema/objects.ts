// Triggers and views that are not full-text or balance objects.
import { sqlRoundMoney } from "./moneySql";

// What a sale and a purchase still owe, derived inside the database from the columns the till and the
// server write, and rounded to the cent where it is stored.
const saleGrandTotal = sqlRoundMoney("NEW.total_price + NEW.tax_amount - NEW.discount");
const saleAmountDue = sqlRoundMoney(`${saleGrandTotal} - NEW.deposit`);
const purchaseAmountDue = sqlRoundMoney("NEW.total_cost - NEW.amount_paid");

export interface NamedTrigger {
  name: string;
  sql: string;
}

export const SALES_AMOUNT_DUE_TRIGGERS: NamedTrigger[] = [
  {
    name: "trg_sales_amount_due_insert",
    sql: `CREATE TRIGGER IF NOT EXISTS trg_sales_amount_due_insert AFTER INSERT ON sales BEGIN
    UPDATE sales SET
      grand_total = ${saleGrandTotal},
      amount_due = ${saleAmountDue}
    WHERE id = NEW.id;
  END;`,
  },
  {
    name: "trg_sales_amount_due_update",
    sql: `CREATE TRIGGER IF NOT EXISTS trg_sales_amount_due_update AFTER UPDATE OF total_price, tax_amount, discount, deposit ON sales BEGIN
    UPDATE sales SET
      grand_total = ${saleGrandTotal},
      amount_due = ${saleAmountDue}
    WHERE id = NEW.id;
  END;`,
  },
];

export const PURCHASES_AMOUNT_DUE_TRIGGERS: NamedTrigger[] = [
  {
    name: "trg_purchases_amount_due_insert",
    sql: `CREATE TRIGGER IF NOT EXISTS trg_purchases_amount_due_insert AFTER INSERT ON purchases BEGIN
    UPDATE purchases SET amount_due = ${purchaseAmountDue} WHERE id = NEW.id;
  END;`,
  },
  {
    name: "trg_purchases_amount_due_update",
    sql: `CREATE TRIGGER IF NOT EXISTS trg_purchases_amount_due_update AFTER UPDATE OF total_cost, amount_paid ON purchases BEGIN
    UPDATE purchases SET amount_due = ${purchaseAmountDue} WHERE id = NEW.id;
  END;`,
  },
];

// Rows stored before these triggers rounded keep their fraction of a cent until mended: a sale paid in
// full would go on counting as owing. Only the stored figures are rounded; nothing else is recomputed.
const offTheCent = (column: string) => `${column} <> ${sqlRoundMoney(column)}`;
const mendSales = (from: string) =>
  `UPDATE ${from} SET grand_total = ${sqlRoundMoney("grand_total")}, amount_due = ${sqlRoundMoney("amount_due")}
  WHERE`;
const mendPurchases = (from: string) => `UPDATE ${from} SET amount_due = ${sqlRoundMoney("amount_due")}
  WHERE`;

// Older triggers also stored 0 owing for a purchase whose cost or payment is unknown, which read as paid.
const unknownInputs = "(total_cost IS NULL OR amount_paid IS NULL)";

export const STORED_MONEY_MENDS = {
  /** Every row: run once, while the stored triggers are still the older ones. */
  sales: `${mendSales("sales")} ${offTheCent("grand_total")} OR ${offTheCent("amount_due")};`,
  purchases: `UPDATE purchases SET amount_due = CASE WHEN ${unknownInputs} THEN NULL ELSE ${sqlRoundMoney("amount_due")} END
  WHERE ${offTheCent("amount_due")} OR (${unknownInputs} AND amount_due IS NOT NULL);`,
  /**
   * At every start, the live rows counted as owing only, which is where a leftover fraction does harm.
   * For sales that is the outstanding partial index, named because without statistics the planner
   * would walk every live sale through idx_sales_deleted_at; purchases are few and read straight.
   */
  owingSales: `${mendSales("sales INDEXED BY idx_sales_shop_outstanding")} deleted_at IS NULL AND amount_due > 0 AND (${offTheCent("grand_total")} OR ${offTheCent("amount_due")});`,
  owingPurchases: `${mendPurchases("purchases NOT INDEXED")} deleted_at IS NULL AND amount_due > 0 AND ${offTheCent("amount_due")};`,
};

// Action bits of all live roles combined with OR: adding masks would turn two READ grants into CREATE.
const ACTION_BITS = [1, 2, 4, 8, 16, 32, 64, 128];
const orOfMasks = ACTION_BITS.map((bit) => `MAX(CAST(rp.actions_mask AS INTEGER) & ${bit})`).join(" | ");

export const EFFECTIVE_ROLE_PERMISSIONS_VIEW = `CREATE VIEW IF NOT EXISTS effective_role_permissions AS
  SELECT usr.user_id AS user_id, usr.shop_id AS shop_id, rp.resource AS resource,
    (${orOfMasks}) AS actions_mask,
    MAX(rp.view_own_records) AS view_own_records,
    MIN(rp.read_window_hours) AS read_window_hours
  FROM user_shop_roles usr
  JOIN roles r ON r.id = usr.role_id
  JOIN role_permissions rp ON rp.role_id = usr.role_id
  WHERE rp.deleted_at IS NULL AND usr.deleted_at IS NULL AND r.deleted_at IS NULL
  GROUP BY usr.user_id, usr.shop_id, rp.resource;`;
