// The home overview's shapes and the rules that turn its figures into what the cards say: changes
// against yesterday, alert ordering, card and health states, the item detail's bars and the top
// sellers line. No React, no bridge: golden tables test it directly.

import { roundMoney } from "../selling/money";

/** One day's figures; null where the person may not see them. */
export interface DayKpis {
  revenue: number | null;
  profit: number | null;
  orders: number | null;
  avg_order_value: number | null;
  /** Revenue less that day's expenses; null when the sales right is limited. */
  net_cash: number | null;
}

export interface OverviewPayment {
  id: string;
  amount: number;
  created_at: string;
  /** The sale's item quantity. */
  quantity: number;
  payment_method_label: string;
  payment_method_code: string | null;
}

export type StockAlertKind = "out" | "low";

export interface StockAlert {
  item_id: string;
  option_id: string | null;
  name: string;
  variant_name: string | null;
  quantity: number;
  low_stock_alert: number;
  kind: StockAlertKind;
}

export interface TopItem {
  item_id: string;
  option_id: string | null;
  name: string;
  variant_name: string | null;
  quantity: number;
  revenue: number;
  cost_price: number;
}

export type RestockStatus = "overdue" | "due_today" | "upcoming";

export interface PendingPurchase {
  id: string;
  title: string | null;
  expected_purchase_date: string;
  product_count: number;
  quantity: number;
  cost: number;
  status: RestockStatus;
}

export interface ExpenseSlice {
  reason: string;
  amount: number;
}

export interface Announcement {
  id: string;
  type: string;
  title: string;
  description: string;
  cta_label: string | null;
  cta_action: string | null;
  created_at: string;
}

export interface OverviewAccess {
  own_records_only: boolean;
  read_window_hours: number | null;
}

export interface DashboardOverview {
  kpis: { today: DayKpis; yesterday: DayKpis };
  transactions: OverviewPayment[];
  low_stock_count: number;
  stock_alerts: StockAlert[];
  top_items: TopItem[];
  pending_purchases: PendingPurchase[];
  /** Every live restock list, and those whose expected day has passed. */
  pending_purchase_count: number;
  overdue_purchase_count: number;
  expenses: { total_today: number; total_yesterday: number; breakdown: ExpenseSlice[] };
  expiring_soon_count: number;
  expired_count: number;
  announcements: Announcement[];
  access: OverviewAccess;
}

/** One item's day: its figures, sales per hour of the shop's clock (24) and its best sellers. */
export interface ItemHourly {
  quantity: number;
  revenue: number;
  hours: number[];
  staff: Array<{ staff_id: string | null; name: string; quantity: number }>;
}

export const STOCK_ALERTS_SHOWN = 6;
export const TOP_ITEMS_SHOWN = 5;
export const PENDING_PURCHASES_SHOWN = 5;
export const PAYMENTS_SHOWN = 8;
export const EXPENSE_REASONS_SHOWN = 4;
export const STAFF_SHOWN = 4;
/** Sold within this many days for a product to raise a stock alert; expiry looks as far ahead. */
export const ALERT_DAYS = 30;

export const OVERVIEW_TEXTS = {
  title: "Overview",
  refresh: "Refresh dashboard",
  loadFailed: "Failed to get dashboard overview",
  fallbackError: "Failed to perform action, please tap the refresh button to try again.",
  noSales: "No sales yet today",
  noStaffSales: "No staff sales yet",
  ownOnly: "Your sales only",
  hourly: "Sales activity by hour · Today",
  byStaff: "By staff",
  others: "Others",
  unknownPayment: "Unknown",
};

/** Revenue ÷ orders to the cent; 0 without orders. */
export function avgOrderValue(revenue: number, orders: number): number {
  return orders > 0 ? roundMoney(revenue / orders) : 0;
}

export const OverviewHelpers = {
  /** The change in per cent against yesterday; a yesterday of 0 divides by 1. */
  pctDelta(today: number, yesterday: number): number {
    return ((today - yesterday) / (yesterday === 0 ? 1 : yesterday)) * 100;
  },

  /** "12% above yesterday by 14:05", "3% below …" or "Same as yesterday by …". */
  changeText(today: number, yesterday: number, clock: string): string {
    const p = OverviewHelpers.pctDelta(today, yesterday);
    const r = Math.round(Math.abs(p));
    if (r === 0) return `Same as yesterday by ${clock}`;
    return p > 0 ? `${r}% above yesterday by ${clock}` : `${r}% below yesterday by ${clock}`;
  },
};

/** "out" first, then the least stock, then by name. */
export function orderStockAlerts<T extends Pick<StockAlert, "kind" | "quantity" | "name">>(alerts: T[]): T[] {
  const rank = (k: StockAlertKind) => (k === "out" ? 0 : 1);
  return [...alerts].sort((a, b) => rank(a.kind) - rank(b.kind) || a.quantity - b.quantity || a.name.localeCompare(b.name));
}

export function stockAlertKind(quantity: number): StockAlertKind {
  return quantity <= 0 ? "out" : "low";
}

export function restockStatus(expected: string, today: string): RestockStatus {
  const day = expected.slice(0, 10);
  return day < today ? "overdue" : day === today ? "due_today" : "upcoming";
}

/** The 4 costliest reasons, largest first, and the rest as "Others". */
export function expenseBreakdown(byReason: ExpenseSlice[]): ExpenseSlice[] {
  const sorted = [...byReason].sort((a, b) => b.amount - a.amount || a.reason.localeCompare(b.reason));
  const head = sorted.slice(0, EXPENSE_REASONS_SHOWN);
  const rest = sorted.slice(EXPENSE_REASONS_SHOWN).reduce((s, e) => s + e.amount, 0);
  if (sorted.length > EXPENSE_REASONS_SHOWN) head.push({ reason: OVERVIEW_TEXTS.others, amount: roundMoney(rest) });
  return head.sort((a, b) => b.amount - a.amount);
}

export type Tone = "ok" | "amber" | "red";

export const OverviewCards = {
  /** The revenue card's line: the change against yesterday, after "Your sales only" when limited to them. */
  revenueNote(kpis: DashboardOverview["kpis"], access: OverviewAccess, clock: string): string {
    const change = OverviewHelpers.changeText(kpis.today.revenue ?? 0, kpis.yesterday.revenue ?? 0, clock);
    return access.own_records_only ? `${OVERVIEW_TEXTS.ownOnly} · ${change}` : change;
  },
  lowStock(count: number): string {
    return count === 0 ? "All clear" : count > 5 ? "Attention needed" : "Restock soon";
  },
  expiring(expiring: number, expired: number): string {
    return expiring + expired > 0 ? "Attention needed" : "All clear";
  },
  stockHealth(low: number): { tone: Tone; text: string } {
    return { tone: low > 5 ? "red" : low > 0 ? "amber" : "ok", text: low === 0 ? "All healthy" : `${low} low` };
  },
  expiryHealth(expiring: number, expired: number): { tone: Tone; text: string } {
    const n = expiring + expired;
    return { tone: expired > 0 ? "red" : expiring > 0 ? "amber" : "ok", text: n === 0 ? "All clear" : `${n} flagged` };
  },
  purchasesHealth(pending: number, overdue: number): { tone: Tone; text: string } {
    return { tone: overdue > 0 ? "red" : pending > 0 ? "amber" : "ok", text: pending === 0 ? "None pending" : `${pending} pending` };
  },
  /** "3 items · Cash": the sale's quantity and the payment type's label. */
  paymentLine(p: Pick<OverviewPayment, "quantity" | "payment_method_label">): string {
    const n = Number(p.quantity) || 0;
    return `${n}${n === 1 ? " item" : " items"} · ${p.payment_method_label || OVERVIEW_TEXTS.unknownPayment}`;
  },
};

/** The 4 best sellers of an item by quantity and the rest as "Others". */
export function staffShares(rows: ItemHourly["staff"]): ItemHourly["staff"] {
  const sorted = [...rows].sort((a, b) => b.quantity - a.quantity || a.name.localeCompare(b.name));
  const head = sorted.slice(0, STAFF_SHOWN);
  if (sorted.length > STAFF_SHOWN) {
    head.push({ staff_id: null, name: OVERVIEW_TEXTS.others, quantity: sorted.slice(STAFF_SHOWN).reduce((s, r) => s + r.quantity, 0) });
  }
  return head;
}
