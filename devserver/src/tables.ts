// The tables this backend offers to the sync engine. The list is plain data so that a table can be
// added (here, or by a seed file's "schema") without touching the request handlers: rows are kept as
// JSON, and no table name ever reaches SQL text.

export interface TableDef {
  name: string;
  /** Column names as the shop database has them; members of pushed rows outside this list are dropped. */
  columns: string[];
  /** Whether the till may change the table through push. */
  writable: boolean;
}

const STAMPS = ["sync_seq", "created_at", "updated_at", "deleted_at"];

function def(name: string, writable: boolean, columns: string[]): TableDef {
  const all = ["id", ...columns];
  for (const c of STAMPS) if (!all.includes(c)) all.push(c);
  return { name, columns: all, writable };
}

export const BUILTIN_TABLES: TableDef[] = [
  // who works where, with what rights
  def("users", false, [
    "full_name", "email", "phone_number", "cognito_sub", "pfp_key", "is_system_actor", "address",
    "open_for_roles", "linked_providers",
  ]),
  def("shops", true, [
    "name", "description", "address", "phone", "email", "logo_key", "owner_id", "state", "country", "city",
    "zip_code", "public_id",
  ]),
  def("shop_settings", true, [
    "shop_id", "currency", "sellers_note", "send_daily_report", "enable_alerts", "stock_guard",
    "show_returns_and_warranty", "shop_description_on_receipt", "default_tax_rate", "tax_mode",
    "receipt_footer", "returns_and_warranty", "receipt_config", "default_receipt_method",
  ]),
  def("shop_locations", true, ["name", "shop_id", "is_default", "is_archived", "is_public"]),
  def("shop_members", false, ["user_id", "shop_id", "is_active"]),
  def("shop_devices", false, [
    "shop_id", "user_id", "last_user_id", "device_token", "device_name", "platform", "browser", "os", "last_ip",
    "trusted_at", "revoked_at", "last_seen_at", "approved_by",
  ]),
  def("shop_operating_hours", false, ["shop_id", "day_of_week", "opens_at", "closes_at", "is_closed"]),
  def("shop_operating_exceptions", false, ["shop_id", "type", "starts_at", "ends_at", "opens_at", "closes_at", "reason"]),
  def("staff_access_hours", true, ["shop_id", "user_id", "type", "starts_at", "ends_at", "is_24_hours"]),
  def("payment_method_types", false, ["code", "label"]),
  def("shop_payment_methods", true, [
    "shop_id", "type_id", "name", "bank_code", "acct_no", "terminal_id", "is_default", "is_active",
  ]),
  def("member_payment_methods", true, ["shop_id", "user_id", "method_id", "is_default", "is_active"]),
  def("member_locations", true, ["shop_id", "user_id", "location_id", "is_default", "is_active"]),
  def("roles", false, ["shop_id", "name", "slug", "is_system", "is_mutable", "base_role_id"]),
  def("role_permissions", false, [
    "role_id", "resource", "actions_mask", "read_window_hours", "is_system", "view_own_records", "shop_id",
  ]),
  def("user_shop_roles", true, ["user_id", "shop_id", "role_id"]),
  // catalogue and stock
  def("measurements", true, ["shop_id", "name", "is_system", "base"]),
  def("item_categories", true, ["shop_id", "name"]),
  def("inventory", true, [
    "name", "shop_id", "description", "specs", "notes", "barcode", "has_options", "is_active", "is_public",
    "tax_rate", "tax_mode", "low_stock_alert", "brand_id", "created_by", "updated_by",
  ]),
  def("item_options", true, ["shop_id", "item_id", "name", "serial_no", "specs", "note", "option_type", "is_active", "updated_by"]),
  def("item_category_lists", true, ["shop_id", "item_id", "category_id"]),
  def("item_barcodes", true, ["shop_id", "item_id", "option_id", "barcode", "is_primary"]),
  def("product_assets", true, [
    "shop_id", "item_id", "type", "sha256", "base_path", "mime_type", "size_bytes", "width", "height", "duration_ms",
    "is_primary", "blurhash", "position", "variants",
  ]),
  def("item_pricing", true, [
    "shop_id", "item_id", "option_id", "measurement_id", "multiplier", "cost_price", "selling_price", "is_base",
  ]),
  def("item_pricing_history", false, [
    "shop_id", "pricing_id", "item_id", "option_id", "measurement_id", "multiplier_before", "multiplier_after", "cost_price_before",
    "cost_price_after", "selling_price_before", "selling_price_after", "reason", "changed_by",
  ]),
  def("stock_ledger", true, [
    "shop_id", "item_id", "option_id", "location_id", "delta", "reason", "ref_id", "ref_type", "sold_item_id",
    "occurred_at", "balance_after", "entry_no", "made_at", "created_by",
  ]),
  def("stock_batches", true, [
    "shop_id", "item_id", "option_id", "location_id", "batch_source", "qty_initial", "qty_remaining", "cost",
    "expiry_date", "source_ledger_id", "reason", "created_by",
  ]),
  // units online shoppers are checking out: the marketplace's own, tills only read them
  def("held_stock", false, ["shop_id", "item_id", "option_id", "qty", "frees_at", "arrived_at"]),
  def("removed_item_categories", true, ["shop_id", "name", "affects_pnl", "is_system", "color"]),
  def("removed_items", false, [
    "shop_id", "location_id", "item_id", "option_id", "is_option", "quantity", "reason", "removed_by", "unit_cost", "category_id",
  ]),
  // stock moved between locations: written by the server's transfer routes only
  def("inventory_transfers", false, ["shop_id", "transfer_from", "transfer_to", "transferred_by", "updated_by"]),
  def("transfer_items", false, ["inventory_id", "transfer_id", "quantity_moved", "is_option", "option_id", "shop_id", "updated_by"]),
  // selling and money
  def("customers", true, [
    "name", "phone", "email", "shop_id", "user_id", "created_by", "address_details", "is_active", "is_default",
    "default_discount", "owing_cap",
  ]),
  def("sales", true, [
    "quantity", "total_price", "profit", "deposit", "tax_amount", "discount", "amount_due", "sold_by",
    "customer_id", "sales_location_id", "updated_by", "grand_total", "receipt_no", "order_id", "shop_id",
  ]),
  def("sold_items", true, [
    "sales_id", "item_id", "option_id", "quantity", "total_price", "total_profit", "tax_rate", "tax_mode_used",
    "item_details", "pricing_id", "pricing_name", "pricing_multiplier", "shop_id", "created_by", "updated_by",
    "free_qty", "line_note",
  ]),
  def("transactions", true, [
    "shop_id", "type", "payment_method_id", "payment_method_type_id", "sales_id", "expense_id", "purchase_id",
    "reversed_tx_id", "amount", "note", "created_by", "arrived_at",
  ]),
  def("reminders", true, ["shop_id", "sale_id", "purchase_id", "type", "due_on", "remind_on"]),
  def("sales_refunds", true, ["shop_id", "location_id", "sales_id", "customer_id", "reason", "refund_amount", "processed_by"]),
  def("sales_refund_items", true, ["sales_refund_id", "sale_item_id", "item_id", "option_id", "qty", "unit_price", "shop_id"]),
  // brands and restock lists, read by the back office's pull repositories
  def("item_brands", true, ["shop_id", "name", "description"]),
  // buying: suppliers, purchases and their returns, expenses
  def("suppliers", true, ["shop_id", "name", "email", "phone", "address", "more_info", "is_active", "is_default", "category_id"]),
  def("purchases", true, [
    "shop_id", "location_id", "supplier_id", "purchased_by", "updated_by", "invoice_no", "total_cost", "amount_paid", "amount_due",
  ]),
  def("purchased_items", true, [
    "purchase_id", "inventory_id", "option_id", "quantity", "cost_price", "shop_id", "created_by", "updated_by", "free_qty",
  ]),
  def("purchase_returns", true, ["shop_id", "location_id", "purchase_id", "reason", "items_total", "created_by"]),
  def("purchase_return_items", true, ["purchase_return_id", "purchase_item_id", "item_id", "option_id", "qty", "unit_cost", "shop_id"]),
  def("expense_categories", true, ["shop_id", "name", "color", "updated_by"]),
  def("expenses", true, ["shop_id", "expense_category_id", "created_by", "updated_by", "reason", "cost"]),
  def("purchase_wishlist", true, ["shop_id", "created_by", "title", "is_shared", "expected_purchase_date"]),
  def("purchase_wishlist_items", true, [
    "wishlist_id", "shop_id", "item_id", "option_id", "expiry_date", "quantity", "added_at", "fulfilled_at",
  ]),
  // campaigns and their products: written by the server's campaign routes only
  def("shop_campaigns", false, [
    "shop_id", "name", "description", "discount_type", "discount_value", "buy_qty", "free_qty", "starts_at", "ends_at", "status",
    "banner_key", "banner_mime", "banner_sha256",
  ]),
  def("shop_campaign_items", false, ["shop_id", "campaign_id", "item_id", "discount_type", "discount_value"]),
  // the server's own report rows (summaries.ts keeps them): figures per product, location, customer,
  // member and day
  def("items_summary", false, ["shop_id", "location_id", "item_id", "option_id", "total_qty_sold", "total_qty_purchased", "total_sales_amount", "total_purchase_cost", "profit"]),
  def("item_daily_summary", false, ["shop_id", "location_id", "item_id", "option_id", "date", "qty_sold", "qty_purchased", "sales_amount", "purchase_amount", "profit"]),
  def("sales_daily_summary", false, ["shop_id", "location_id", "date", "total_sales", "total_profit", "total_orders"]),
  def("daily_customer_sales", false, ["shop_id", "customer_id", "sales_location_id", "date", "total_sales", "total_profit", "total_orders"]),
  def("daily_staff_sales", false, ["shop_id", "staff_id", "sales_location_id", "date", "total_sales", "total_profit", "total_orders"]),
];

const NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

/** Merges a seed file's table definitions over the built-in list: same name replaces, new names append. */
export function mergeTableDefs(base: TableDef[], extra: unknown): TableDef[] {
  if (extra === undefined) return base;
  if (!Array.isArray(extra)) throw new Error("seed: \"schema\" must be an array of table definitions");
  const out = [...base];
  for (const e of extra) {
    if (typeof e !== "object" || e === null) throw new Error("seed: a table definition must be an object");
    const { name, columns, writable } = e as Record<string, unknown>;
    if (typeof name !== "string" || !NAME.test(name)) throw new Error(`seed: bad table name ${JSON.stringify(name)}`);
    if (!Array.isArray(columns) || !columns.every((c) => typeof c === "string" && NAME.test(c))) {
      throw new Error(`seed: table ${name} needs "columns", an array of plain column names`);
    }
    const d = def(name, writable !== false, (columns as string[]).filter((c) => c !== "id"));
    const at = out.findIndex((t) => t.name === name);
    if (at >= 0) out[at] = d;
    else out.push(d);
  }
  return out;
}
