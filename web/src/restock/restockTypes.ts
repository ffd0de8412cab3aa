// The server's restock plan as the screen reads it. Fields the server may leave out are optional.

export type RestockUrgency = "out" | "now" | "today" | "week" | "later";

export interface RestockBuy {
  date: string;
  qty?: number;
}

export interface RestockLine {
  item_id: string;
  option_id: string | null;
  name?: string | null;
  variant_name?: string | null;
  qty: number;
  unit_cost: number;
  cost: number;
  urgency: RestockUrgency;
  supplier_id?: string | null;
  supplier?: string | null;
  budget?: string | null;
  on_hand: number;
  sold_per_day?: number | null;
  per_day?: number | null;
  could_sell_per_day?: number | null;
  runs_out?: string | null;
  buys: RestockBuy[];
  perishable?: boolean;
  keeps_days?: number | null;
  habit?: string | null;
  usual?: string | null;
  confidence?: string | null;
  confidence_label?: string | null;
  confidence_note?: string | null;
  reason?: string | null;
}

export interface RestockPlan {
  for: string;
  lead_days?: number | null;
  products: number;
  out_of_stock: number;
  cost: number;
  units: number;
  order_now: number;
  forecast_miss?: number | null;
  suggestions_checked?: number;
  followed?: number;
  lines: RestockLine[];
}

export interface RestockScope {
  id: string;
  name: string;
}

export interface RestockScopes {
  locations: RestockScope[];
  categories: RestockScope[];
  brands: RestockScope[];
  suppliers: RestockScope[];
}

/** A line's key: its product, "|", and its variant (empty when none). */
export const lineKey = (l: Pick<RestockLine, "item_id" | "option_id">): string => `${l.item_id}|${l.option_id ?? ""}`;
