// The restock plan's settings: their defaults, the choices offered, and the query a plan is asked with.
// Pure; page thread.
import { readAmount, readWhole, typedValue } from "../ui/typedNumbers";

export type RestockPlanKind = "day" | "due" | "week" | "month" | "quarter";
export type RestockGrouping = "urgency" | "supplier";

export interface RestockSettings {
  plan: RestockPlanKind;
  group: RestockGrouping;
  historyDays: number;
  /** Null lets the server decide. */
  leadDays: number | null;
  coverDays: number;
  serviceLevel: number;
  /** As typed: digits, points and commas. */
  budget: string;
  includeSlow: boolean;
  locationId: string | null;
  categoryId: string | null;
  brandId: string | null;
  supplierId: string | null;
}

export const RESTOCK_DEFAULTS: RestockSettings = {
  plan: "due",
  group: "urgency",
  historyDays: 90,
  leadDays: null,
  coverDays: 14,
  serviceLevel: 95,
  budget: "",
  includeSlow: false,
  locationId: null,
  categoryId: null,
  brandId: null,
  supplierId: null,
};

export const RESTOCK_PLANS: ReadonlyArray<{ id: RestockPlanKind; label: string }> = [
  { id: "day", label: "Today" },
  { id: "due", label: "Due now" },
  { id: "week", label: "7 days" },
  { id: "month", label: "30 days" },
  { id: "quarter", label: "3 months" },
];

export const HISTORY_DAY_CHOICES = [30, 60, 90, 180] as const;
export const LEAD_DAY_CHOICES = [0, 1, 2, 3, 7, 14] as const;
export const SERVICE_LEVEL_CHOICES = [90, 95, 98] as const;

export const RESTOCK_NUMBER_TEXTS = {
  budget: "Type the budget as an amount, like 50,000",
  budgetDecimals: "Use at most 2 decimals",
  budgetZero: "Leave it empty for no limit, or enter an amount above 0",
  qty: "Use a whole number, like 12",
  noQty: "Buy at least 1",
} as const;

/** The budget field's text read as an amount, "₦" and thousands commas allowed. */
const readBudget = (text: string) => readAmount(text, { marks: "₦", decimals: 2 });

/** Why the typed budget cannot be used, or null; an empty field is no limit. */
export function budgetRefusal(text: string): string | null {
  const r = readBudget(text);
  if (r.kind === "blank") return null;
  if (r.kind === "decimals") return RESTOCK_NUMBER_TEXTS.budgetDecimals;
  if (r.kind !== "number") return RESTOCK_NUMBER_TEXTS.budget;
  return r.value > 0 ? null : RESTOCK_NUMBER_TEXTS.budgetZero;
}

/** The budget as a number for the server; null for no limit (or a budget refused beside its field). */
export function budgetValue(text: string): number | null {
  const n = typedValue(readBudget(text));
  return n !== null && n > 0 ? n : null;
}

/** Why a line's typed quantity cannot be bought, or null (nothing typed included). */
export function restockQtyRefusal(text: string): string | null {
  const r = readWhole(text, { min: 1 });
  if (r.kind === "number" || r.kind === "blank") return null;
  return r.kind === "below" ? RESTOCK_NUMBER_TEXTS.noQty : RESTOCK_NUMBER_TEXTS.qty;
}

/** The plan's query string, with the optional settings only when set. */
export function planQuery(s: RestockSettings): string {
  const q = new URLSearchParams({
    plan: s.plan,
    group: s.group,
    history_days: String(s.historyDays),
    cover_days: String(s.coverDays),
    service_level: String(s.serviceLevel),
  });
  if (s.leadDays !== null) q.set("lead_days", String(s.leadDays));
  const budget = budgetValue(s.budget);
  if (budget !== null) q.set("budget", String(budget));
  if (s.includeSlow) q.set("include_slow", "true");
  const scopes: Array<[string, string | null]> = [
    ["location_id", s.locationId], ["category_id", s.categoryId], ["brand_id", s.brandId], ["supplier_id", s.supplierId],
  ];
  for (const [k, v] of scopes) if (v) q.set(k, v);
  return q.toString();
}

/** Opening the plan from a product list: that list's scope, any supplier. */
export function settingsFromProductList(s: RestockSettings, list: { locationId: string | null; brandId: string | null; categoryId: string | null }): RestockSettings {
  return { ...s, locationId: list.locationId, brandId: list.brandId, categoryId: list.categoryId, supplierId: null };
}

/** A reset draft: the defaults, keeping the plan and grouping. */
export const resetDraft = (d: RestockSettings): RestockSettings => ({ ...RESTOCK_DEFAULTS, plan: d.plan, group: d.group });
