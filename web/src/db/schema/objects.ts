// Triggers and views that are not full-text or balance objects.

export const SALES_AMOUNT_DUE_TRIGGERS = [
  `CREATE TRIGGER IF NOT EXISTS trg_sales_amount_due_insert AFTER INSERT ON sales BEGIN
    UPDATE sales SET
      grand_total = NEW.total_price + NEW.tax_amount - NEW.discount,
      amount_due = NEW.total_price + NEW.tax_amount - NEW.discount - NEW.deposit
    WHERE id = NEW.id;
  END;`,
  `CREATE TRIGGER IF NOT EXISTS trg_sales_amount_due_update AFTER UPDATE OF total_price, tax_amount, discount, deposit ON sales BEGIN
    UPDATE sales SET
      grand_total = NEW.total_price + NEW.tax_amount - NEW.discount,
      amount_due = NEW.total_price + NEW.tax_amount - NEW.discount - NEW.deposit
    WHERE id = NEW.id;
  END;`,
];

export const PURCHASES_AMOUNT_DUE_TRIGGERS = [
  `CREATE TRIGGER IF NOT EXISTS trg_purchases_amount_due_insert AFTER INSERT ON purchases BEGIN
    UPDATE purchases SET amount_due = NEW.total_cost - NEW.amount_paid WHERE id = NEW.id;
  END;`,
  `CREATE TRIGGER IF NOT EXISTS trg_purchases_amount_due_update AFTER UPDATE OF total_cost, amount_paid ON purchases BEGIN
    UPDATE purchases SET amount_due = NEW.total_cost - NEW.amount_paid WHERE id = NEW.id;
  END;`,
];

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
