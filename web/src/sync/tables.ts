/** Tables whose local writes are queued for the server. */
export const SERVER_SYNC_TABLES = [
  "shops", "shop_settings", "shop_locations", "shop_operating_hours", "shop_operating_exceptions", "shop_devices",
  "shop_payment_methods", "shop_quota", "member_locations", "member_payment_methods", "staff_access_hours",
  "user_shop_roles", "inventory", "item_brands", "item_categories", "item_options", "item_pricing",
  "item_category_lists", "product_assets", "measurements", "removed_item_categories", "shop_inventory_stats",
  "item_barcodes", "stock_batches", "stock_snapshots", "sales", "sold_items", "transactions",
  "transaction_snapshots", "sales_refunds", "sales_refund_items", "purchases", "purchased_items",
  "purchase_returns", "purchase_return_items", "purchase_wishlist", "purchase_wishlist_items", "suppliers",
  "inventory_transfers", "transfer_items", "expenses", "expense_categories", "customers", "alert_settings",
  "reminders", "stock_ledger", "cook_stock_ledger", "removed_items",
] as const;

/** Downloaded first: enough to sign in and open a shop. */
export const SYNC_CORE_TABLES = [
  "users", "shops", "shop_members", "shop_settings", "shop_quota", "shop_locations", "member_locations", "roles",
  "role_permissions", "user_shop_roles", "staff_access_hours", "shop_operating_hours", "shop_operating_exceptions",
  "shop_devices", "shop_payment_methods", "member_payment_methods", "payment_method_types", "measurements",
  "alert_settings",
];

/** Downloaded next: enough to sell. The server still offers stock_balance, which has no local table. */
export const SYNC_CATALOG_TABLES = [
  "inventory", "item_options", "item_pricing", "item_barcodes", "item_categories", "item_category_lists",
  "item_brands", "product_assets", "stock_batches", "stock_ledger", "stock_balance", "held_stock",
  "removed_item_categories", "removed_items", "customers", "suppliers", "expense_categories", "shop_campaigns",
  "shop_campaign_items", "shop_inventory_stats", "items_summary", "sales_daily_summary", "daily_customer_sales",
  "daily_staff_sales", "item_daily_summary",
];
