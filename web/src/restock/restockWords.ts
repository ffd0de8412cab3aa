// What the restock plan screen says: its figures, rates, lead time, a line's detail and the labels of
// urgency and confidence. Pure; money comes formatted by the caller.
import type { RestockLine, RestockPlan, RestockUrgency } from "./restockTypes";
import type { RestockSettings } from "./restockSettings";
import { counted } from "../ui/counted";

export const RESTOCK_URGENCY_LABELS: Record<RestockUrgency, string> = {
  out: "Out of stock",
  now: "Order now",
  today: "Due today",
  week: "This week",
  later: "Later",
};

export const RESTOCK_CONFIDENCE_LABELS: Record<string, string> = { High: "Sure", Medium: "Fairly sure", Low: "Rough guess" };

export const NO_SUPPLIER = "No supplier yet";
export const OVER_BUDGET = "Over budget";

const days = (n: number) => `${n} ${n === 1 ? "day" : "days"}`;
const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export const RestockWords = {
  /** A rate of sale per day in the plainest unit that gives a whole number worth saying. */
  rate(perDay: number | null | undefined): string {
    const n = Number(perDay ?? 0);
    if (!(n > 0)) return "Hardly at all";
    if (n >= 2.5) return `About ${Math.round(n)} a day`;
    if (7 * n >= 1.5) return `About ${Math.round(7 * n)} a week`;
    return `About ${Math.max(1, Math.round(30 * n))} a month`;
  },

  sells: (l: RestockLine) => RestockWords.rate(l.sold_per_day ?? l.per_day),
  couldSell: (l: RestockLine) => RestockWords.rate(l.could_sell_per_day),

  /** The lead time in force: the setting, else the server's, else the plan's own default. */
  leadDays(s: RestockSettings, plan: RestockPlan | null): number {
    if (s.leadDays !== null) return s.leadDays;
    if (plan?.lead_days != null) return plan.lead_days;
    return s.plan === "day" ? 0 : 2;
  },

  leadText: (n: number) => (n === 0 ? "Same day" : days(n)),

  orderNowNote: (lead: number) => (lead === 0 ? "Out, or out today" : `Out before a ${days(lead)} delivery`),

  accuracy(plan: RestockPlan): string {
    if (plan.forecast_miss == null) return "Not yet";
    return `${Math.round(100 * Math.max(1 - plan.forecast_miss, 0))}%`;
  },
  ACCURACY_NOTE: "Our guesses vs what sold, last 8 weeks",

  follow(plan: RestockPlan): string {
    const checked = plan.suggestions_checked ?? 0;
    if (checked === 0) return "The plan learns from what you buy after it suggests.";
    const followed = plan.followed ?? 0;
    return `In the last 90 days you bought what the plan suggested ${followed} of ${checked} times (${Math.round((followed / checked) * 100)}%).`;
  },

  outOfStockNote: (n: number) => `${n} out of stock`,
  costNote: (plan: RestockPlan, budget: string | null) => (budget ? `Budget ${budget}` : counted(plan.units, "unit", "units")),

  habit: (l: RestockLine) => l.habit || "No set pattern yet",
  spoilsIn: (l: RestockLine) => (l.perishable && l.keeps_days != null ? `About ${days(Math.max(1, Math.round(l.keeps_days)))}` : null),
  supplier: (l: RestockLine) => l.supplier || "No purchases yet",

  runsOut(l: RestockLine): string {
    if (l.runs_out) return dayMonth(l.runs_out);
    return l.on_hand <= 0 ? "Out now" : "Not soon";
  },

  confidence(l: RestockLine): string {
    if (l.confidence_label) return l.confidence_label;
    return RESTOCK_CONFIDENCE_LABELS[l.confidence ?? ""] ?? l.confidence ?? "";
  },

  urgency: (u: RestockUrgency) => RESTOCK_URGENCY_LABELS[u] ?? u,

  EMPTY_TITLE: "Nothing to buy",
  EMPTY_TEXT: "Your stock covers this plan. Try a longer one, or include slower sellers.",
  FAILED_TITLE: "Couldn't work out the plan",
  FORBIDDEN: "You don't have access to the restock plan.",
  FAILED: "Couldn't work out the plan. Try again.",
  SAVED: "Restock list saved",
  SAVE_FAILED: "Couldn't save the list",
};

/** A year-month-day as day and short month, e.g. "5 Mar". */
export function dayMonth(day: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(day);
  if (!m) return day;
  return `${Number(m[3])} ${SHORT_MONTHS[Number(m[2]) - 1]}`;
}
