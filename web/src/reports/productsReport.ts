// Products sold in a period: the figures per product, the totals and the three top-10 lists, built
// from one row per product however those rows were read (the till's database or the server). Pure.

/** One product's sold lines summed; "costed" figures leave out lines sold without a cost price. */
export interface ProductSoldRow {
  item_id: string;
  name: string;
  units: number;
  revenue: number;
  profit: number;
  costed_revenue: number;
  costed_profit: number;
  revenue_no_cost: number;
}

export interface ProductFigures {
  item_id: string;
  name: string;
  units: number;
  revenue: number;
  profit: number;
  /** Costed profit ÷ costed revenue; null when nothing sold with a cost price. */
  margin: number | null;
  revenue_no_cost: number;
}

export interface UnsoldStock {
  count: number;
  units: number;
  value: number;
}

export interface ProductsReport {
  /** Every product sold, most revenue first. */
  products: ProductFigures[];
  totals: { products: number; units: number; revenue: number; revenue_no_cost: number };
  top_revenue: ProductFigures[];
  top_profit: ProductFigures[];
  top_no_cost: ProductFigures[];
  unsold: UnsoldStock;
}

export const TOP_LIST_SIZE = 10;
/** Days, today included, in which a product in stock must have sold to count as selling. */
export const UNSOLD_DAYS = 30;

const num = (v: unknown): number => (typeof v === "number" ? v : Number(v) || 0);

function figures(r: ProductSoldRow): ProductFigures {
  const costed = num(r.costed_revenue);
  return {
    item_id: String(r.item_id),
    name: String(r.name ?? ""),
    units: num(r.units),
    revenue: num(r.revenue),
    profit: num(r.profit),
    margin: costed > 0 ? num(r.costed_profit) / costed : null,
    revenue_no_cost: num(r.revenue_no_cost),
  };
}

/** Code-point order, the same in SQLite and on the server. */
export const textOrder = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

// Largest first; ties by name, then id, so a list reads the same wherever it was computed.
const ranked = (list: ProductFigures[], by: (p: ProductFigures) => number): ProductFigures[] =>
  [...list].sort((a, b) => by(b) - by(a) || textOrder(a.name, b.name) || textOrder(a.item_id, b.item_id));

const top = (list: ProductFigures[], keep: (p: ProductFigures) => boolean, by: (p: ProductFigures) => number): ProductFigures[] =>
  ranked(list.filter(keep), by).slice(0, TOP_LIST_SIZE);

export function buildProductsReport(rows: ProductSoldRow[], unsold: UnsoldStock): ProductsReport {
  const all = rows.map(figures);
  const byRevenue = (p: ProductFigures) => p.revenue;
  return {
    products: ranked(all, byRevenue),
    totals: {
      products: all.length,
      units: all.reduce((n, p) => n + p.units, 0),
      revenue: all.reduce((n, p) => n + p.revenue, 0),
      revenue_no_cost: all.reduce((n, p) => n + p.revenue_no_cost, 0),
    },
    top_revenue: top(all, () => true, byRevenue),
    top_profit: top(all, (p) => p.margin !== null && p.profit > 0, (p) => p.profit),
    top_no_cost: top(all, (p) => p.revenue_no_cost > 0, (p) => p.revenue_no_cost),
    unsold,
  };
}
