// Words the sync screens use for tables and engine error codes. Pure: no React, no bridge.

const LABEL_TABLES: [string, string[]][] = [
  ["your team", ["users", "shop_members"]],
  ["shop details", ["shops"]],
  ["roles", ["roles", "user_shop_roles"]],
  ["permissions", ["role_permissions"]],
  ["staff hours", ["staff_access_hours"]],
  ["settings", ["shop_settings"]],
  ["plan limits", ["shop_quota"]],
  ["locations", ["shop_locations"]],
  ["staff locations", ["member_locations"]],
  ["opening hours", ["shop_operating_hours", "shop_operating_exceptions"]],
  ["devices", ["shop_devices"]],
  ["payment methods", ["shop_payment_methods", "member_payment_methods"]],
  ["units", ["measurements"]],
  ["alerts", ["alert_settings"]],
  ["products", ["inventory"]],
  ["product options", ["item_options"]],
  ["prices", ["item_pricing"]],
  ["price history", ["item_pricing_history"]],
  ["barcodes", ["item_barcodes"]],
  ["categories", ["item_categories", "item_category_lists", "removed_item_categories"]],
  ["brands", ["item_brands"]],
  ["product images", ["product_assets"]],
  ["stock", ["stock_batches", "stock_ledger", "stock_snapshots", "shop_inventory_stats"]],
  ["stock removals", ["removed_items"]],
  ["product stats", ["items_summary"]],
  ["customers", ["customers"]],
  ["suppliers", ["suppliers"]],
  ["expenses", ["expense_categories", "expenses"]],
  ["sales", ["sales", "sold_items"]],
  ["payments", ["transactions", "transaction_snapshots"]],
  ["refunds", ["sales_refunds", "sales_refund_items"]],
  ["purchases", ["purchases", "purchased_items"]],
  ["purchase returns", ["purchase_returns", "purchase_return_items"]],
  ["wishlists", ["purchase_wishlist", "purchase_wishlist_items"]],
  ["transfers", ["inventory_transfers", "transfer_items"]],
  ["reports", ["item_daily_summary", "daily_customer_sales", "daily_staff_sales"]],
  ["campaigns", ["shop_campaigns", "shop_campaign_items"]],
  ["reminders", ["reminders"]],
];

/** What the first download says it is fetching, by table. */
export const SYNC_TABLE_LABELS: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(LABEL_TABLES.flatMap(([label, tables]) => tables.map((t) => [t, label]))),
);

/** A table's label; a table without one reads as its name with spaces for underscores. */
export function syncTableLabel(table: string): string {
  return Object.prototype.hasOwnProperty.call(SYNC_TABLE_LABELS, table)
    ? SYNC_TABLE_LABELS[table]!
    : table.replace(/_/g, " ");
}

/** The sentence a person reads for an engine error code. */
export function syncErrorText(code: string | null | undefined): string {
  if (!code) return "Something went wrong.";
  if (code === "offline") return "No internet connection.";
  if (code === "auth" || code.startsWith("http_401")) return "Refreshing your sign-in…";
  if (code.startsWith("http_403:") || code.startsWith("http_404:")) return "You don't have access to this shop.";
  if (code.startsWith("http_429")) return "Brenvik is busy. Waiting a moment.";
  if (/^http_5\d\d/.test(code)) return "Brenvik's servers had a problem.";
  if (code.startsWith("http_")) return "The server rejected the request.";
  if (code === "db") return "Couldn't save data on this device.";
  if (code === "decode") return "Got an unexpected response from the server.";
  return "Something went wrong.";
}

/** A code the engine gives when this person may no longer open the shop. */
export function isNoAccessError(code: string | null | undefined): boolean {
  return typeof code === "string" && /^http_(403|404):/.test(code);
}
