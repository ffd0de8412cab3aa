// The shapes product performance and dead stock answer in, the same from the till's own database and
// from the server's finance analytics (snake_case, as the server sends them).

export interface PerfQuery {
  shopId: string;
  /** First and last shop day of the period, both counted. */
  start: string;
  end: string;
  locationId?: string | null;
  brandId?: string | null;
  categoryIds?: readonly string[];
  search?: string;
  /** Who reads, for the "finances" read right; none: not checked (the server checks its own). */
  userId?: string | null;
}

export interface PerfRow {
  item_id: string;
  name: string;
  image: string | null;
  category_name: string | null;
  brand_name: string | null;
  units_sold: number;
  revenue: number;
  profit: number;
  costed_revenue: number;
  costed_profit: number;
  no_cost_revenue: number;
  margin_pct: number;
  velocity: number;
  days_since_last_sale: number | null;
  stock_qty: number | null;
}

export interface PerfListPage {
  data: PerfRow[];
  has_more: boolean;
}

export interface PerfKpis {
  units_sold: number;
  revenue: number;
  profit: number;
  margin_pct: number;
  no_cost_revenue: number;
  need_cost_count: number;
  products_sold: number;
  active_products: number;
}

export interface TrendPoint {
  bucket: string;
  revenue: number;
  units_sold: number;
}

export interface BrandRow {
  brand_id: string;
  name: string;
  revenue: number;
  units_sold: number;
  profit: number;
  margin_pct: number;
}

export interface CategoryRow extends Omit<BrandRow, "brand_id"> {
  category_id: string;
  top_brands: Array<{ brand_id: string; name: string; revenue: number }>;
}

export interface LocationRow {
  location_id: string;
  name: string;
  units_sold: number;
  revenue: number;
  profit: number;
}

export interface TopCustomer {
  customer_id: string;
  name: string;
  quantity: number;
  last_purchase_day: string;
}

export interface PriceChange {
  day: string;
  selling_price: number;
  cost_price: number;
}

export interface PerfDetail {
  item_id: string;
  name: string;
  units_sold: number;
  revenue: number;
  trend: TrendPoint[];
  top_customers: TopCustomer[];
  stock_on_hand: number;
  reorder_point: number;
  velocity: number;
  days_of_stock: number | null;
  by_location: LocationRow[];
  price_history: PriceChange[];
}

export type DeadBucket = "never_sold" | "stopped_selling";

export interface DeadStockRow {
  item_id: string;
  name: string;
  stock_qty: number;
  stock_value: number;
  last_sale_day: string | null;
  total_sold: number;
  days_since_last_sale: number | null;
  bucket: DeadBucket;
  category_name: string | null;
}
