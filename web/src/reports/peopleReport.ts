// Staff and customers of a period: each seller's figures, named and walk-in sales, new and returning
// customers, the best customers and the regulars who stopped coming, built from rows read by the
// till's database or answered by the server, and the texts the people tab shows. Pure.
import { textOrder } from "./productsReport";

export interface SellerFigures {
  seller_id: string;
  /** "Unknown" when the seller has no name on record. */
  name: string;
  sales: number;
  revenue: number;
  gross_profit: number;
  discounts: number;
  deleted: number;
  deleted_amount: number;
  average_sale: number;
  refunds: number;
  refunds_amount: number;
}

export interface CustomerFigures {
  customer_id: string;
  name: string;
  phone: string | null;
  /** Live sales counted. */
  visits: number;
  revenue: number;
  /** The shop day of the last of those sales. */
  last_day: string | null;
}

export interface LapsedCustomer extends CustomerFigures {
  days_away: number;
}

export interface CustomerTotals {
  named_sales: number;
  named_revenue: number;
  walk_in_sales: number;
  walk_in_revenue: number;
  new_customers: number;
  new_revenue: number;
  returning_customers: number;
  returning_revenue: number;
}

export interface PeopleReport {
  sellers: SellerFigures[];
  customers: CustomerTotals;
  top_customers: CustomerFigures[];
  lapsed: LapsedCustomer[];
}

export const TOP_CUSTOMERS = 10;
/** Lapsed regulars: at least VISITS sales in the last WINDOW days and none in the last AWAY days. */
export const LAPSED_RULE = { window: 84, away: 21, visits: 3 } as const;

export const PEOPLE_TEXTS = {
  unknownSeller: "Unknown",
  topCustomers: "Top customers",
  noNamedCustomers: "No named customers bought in this period",
  namedCustomers: "Named customers",
  lapsedTitle: "Regulars who stopped coming",
  lapsedHint: "Give them a call or send an offer.",
  noLapsed: "Your regulars are all still coming",
} as const;

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const PeopleTexts = {
  /** "4 Dec" of a "YYYY-MM-DD" day. */
  day: (d: string) => `${Number(d.slice(8, 10))} ${MONTHS[Number(d.slice(5, 7)) - 1] ?? ""}`,
  sales: (n: number) => plural(n, "sale", "sales"),
  off: (amount: string) => `${amount} off`,
  refunds: (n: number, amount: string) => `${plural(n, "refund", "refunds")} (${amount})`,
  deleted: (n: number, amount: string) => `${n} deleted (${amount})`,
  /** "3 visits · last 4 Dec · 0803…": only the parts a customer has. */
  customer: (c: Pick<CustomerFigures, "visits" | "last_day" | "phone">) =>
    [c.visits > 0 ? plural(c.visits, "visit", "visits") : null, c.last_day ? `last ${PeopleTexts.day(c.last_day)}` : null, c.phone || null]
      .filter((p): p is string => !!p)
      .join(" · "),
  daysAway: (n: number) => `${plural(n, "day", "days")} away`,
  entries: (n: number, share: number) => `${plural(n, "entry", "entries")} · ${Math.round(share * 100)}%`,
};

const byRevenue = <T extends { revenue: number; name: string }>(id: (t: T) => string) => (a: T, b: T) =>
  b.revenue - a.revenue || textOrder(a.name, b.name) || textOrder(id(a), id(b));

export const PeopleRank = {
  sellers: byRevenue<SellerFigures>((s) => s.seller_id),
  customers: byRevenue<CustomerFigures>((c) => c.customer_id),
};
