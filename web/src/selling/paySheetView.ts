// What the pay sheet shows for a state: header, amount block, type buttons, quick chips, status line,
// credit panel and the primary button. Pure, so that the texts are checked without a window.
import { SalesPay, DUE_PRESETS, PAY_TEXTS, TYPE_LABELS, overpaidText, type ButtonState, type PayCustomer, type PayMethod, type PaySummary } from "./checkoutPay";
import type { SalePayment } from "./recordSale";

export interface SheetInput {
  summary: PaySummary;
  methods: readonly PayMethod[];
  method: PayMethod | null;
  text: string;
  payments: readonly SalePayment[];
  customer: PayCustomer | null;
  lineCount: number;
  discount: number;
  dueDay: string | null;
  savedDays: number;
  capText: string | null;
  submitting: boolean;
  now: Date;
  money(n: number): string;
}

export interface Chip {
  label: string;
  /** The text the chip types; "" pays what remains. */
  value: string;
  chosen: boolean;
}

export interface SheetView {
  title: "Charge";
  items: string;
  customerBadge: string;
  amountLabel: "Amount due" | "Left to pay";
  amount: string;
  paidLine: string | null;
  progress: number | null;
  discountLine: string | null;
  noMethods: string | null;
  types: { type: string; label: string; chosen: boolean }[];
  entry: { placeholder: string; chips: Chip[] } | null;
  status: { text: string; tone: "error" | "good" | "info" } | null;
  payments: { name: string; amount: string }[];
  credit: CreditView | null;
  accounts: AccountsView | null;
  button: { state: ButtonState; label: string; disabled: boolean };
}

export interface AccountItem {
  id: string;
  name: string;
  /** "•••• " and the account number's last four, else the terminal id. */
  detail: string | null;
  chosen: boolean;
}

/** The accounts of the chosen type: a few as chips, more as a list with a search. */
export interface AccountsView {
  kind: "chips" | "list";
  items: AccountItem[];
}

export const ACCOUNT_TEXTS = { label: "Account", search: "Search accounts", none: "No accounts match" } as const;

export type CreditView =
  | { kind: "none"; text: string }
  | { kind: "on"; title: string; amount: string; presets: { days: number; label: string; chosen: boolean }[]; picked: string | null; due: string; makeDefault: string | null; makeDefaultDays: number | null; capText: string | null };

const dayFormat = new Intl.DateTimeFormat("en-NG", { weekday: "short", day: "numeric", month: "short" });
const placeholderFormat = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 2 });

/** First letters of the first two words. */
export function initialsOf(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((w) => w.charAt(0).toUpperCase())
    .join("");
}

function daysBetween(from: Date, day: Date): number {
  const a = Date.UTC(from.getFullYear(), from.getMonth(), from.getDate());
  const b = Date.UTC(day.getFullYear(), day.getMonth(), day.getDate());
  return Math.round((b - a) / 86_400_000);
}

function creditView(i: SheetInput): CreditView | null {
  const s = i.summary;
  if (!s.isLater || s.remaining <= 0) return null;
  if (!s.canCredit) return { kind: "none", text: i.customer?.is_default ? PAY_TEXTS.walkIn : PAY_TEXTS.noCustomer };
  const preset = SalesPay.presetOf(i.dueDay, i.now);
  const day = SalesPay.parseDay(i.dueDay);
  const days = day ? daysBetween(i.now, day) : null;
  return {
    kind: "on",
    title: "On credit to " + i.customer!.name,
    amount: i.money(s.remaining),
    presets: DUE_PRESETS.map((d) => ({ days: d, label: `${d} days`, chosen: preset === d })),
    picked: day && preset === null ? dayFormat.format(day) : null,
    due: day ? `Due ${dayFormat.format(day)} · reminder the day before` : "",
    makeDefault: days !== null && days > 0 && days !== i.savedDays ? `Make ${days} days my default` : null,
    makeDefaultDays: days !== null && days > 0 && days !== i.savedDays ? days : null,
    capText: i.capText,
  };
}

function entryView(i: SheetInput): SheetView["entry"] {
  const s = i.summary;
  if (!i.method || s.isLater || s.remaining <= 0) return null;
  const typed = i.text.trim() === "" ? null : SalesPay.parseAmount(i.text);
  const chip = (label: string, value: number | null): Chip => ({
    label,
    value: value === null ? "" : String(value),
    chosen: value === null ? typed === null : typed === value,
  });
  const chips =
    i.method.type_code === "cash"
      ? [chip("Exact", null), ...SalesPay.cashNotes(s.remaining).map((n) => chip(i.money(n), n))]
      : [...[25, 50, 75].map((p) => chip(`${p}%`, SalesPay.percentOf(s.remaining, p))), chip("Full", null)];
  return { placeholder: placeholderFormat.format(s.remaining), chips };
}

function statusView(i: SheetInput): SheetView["status"] {
  const s = i.summary;
  if (s.overpaid > 0) {
    const names = new Map(i.methods.map((m) => [m.id, m.name]));
    const others = i.payments.filter((p) => !SalesPay.paidInCash(p, i.methods)).map((p) => names.get(p.methodId) ?? p.methodId);
    return { text: overpaidText(i.money(s.overpaid), others), tone: "error" };
  }
  // Cash taken before the cart shrank goes back whatever is selected now.
  if (s.isLater || !i.method) return s.change > 0 ? { text: "Change " + i.money(s.change), tone: "good" } : null;
  if (s.amountRefusal) return { text: s.amountRefusal, tone: "error" };
  if (s.isOver) return { text: PAY_TEXTS.onlyCash, tone: "error" };
  if (s.change > 0) return { text: "Change " + i.money(s.change), tone: "good" };
  if (s.applied > 0 && s.left > 0) return { text: i.money(s.left) + " left after this", tone: "info" };
  return null;
}

function accountsView(i: SheetInput): AccountsView | null {
  if (!i.method) return null;
  const kind = SalesPay.accountsView(i.methods, i.method.type_code, i.summary.isLater);
  if (kind === "none") return null;
  const items = i.methods
    .filter((m) => m.is_active && m.type_code === i.method!.type_code)
    .map((m) => ({ id: m.id, name: m.name, detail: SalesPay.accountDetail(m), chosen: m.id === i.method!.id }));
  return { kind, items };
}

/**
 * The accounts a search keeps: the typed words found in the name or the shown detail, ignoring case;
 * the number's digits match too, so "6789" finds "•••• 6789". Enter takes the first of them.
 */
export function matchAccounts(items: readonly AccountItem[], methods: readonly PayMethod[], query: string): AccountItem[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...items];
  const byId = new Map(methods.map((m) => [m.id, m]));
  return items.filter((a) => {
    const m = byId.get(a.id);
    return [a.name, a.detail, m?.acct_no, m?.terminal_id].some((f) => (f ?? "").toLowerCase().includes(q));
  });
}

export function paySheetView(i: SheetInput): SheetView {
  const s = i.summary;
  const state = SalesPay.buttonState(s);
  const names = new Map(i.methods.map((m) => [m.id, m.name]));
  const paidSome = s.paid > 0;
  return {
    title: "Charge",
    items: `${i.lineCount} ${i.lineCount === 1 ? "item" : "items"}`,
    customerBadge: i.customer ? initialsOf(i.customer.name) : "Add customer",
    amountLabel: paidSome ? "Left to pay" : "Amount due",
    amount: i.money(paidSome ? s.remaining : s.total),
    paidLine: paidSome ? `${i.money(s.paid)} paid of ${i.money(s.total)}` : null,
    progress: paidSome && s.total > 0 ? Math.min(1, s.paid / s.total) : null,
    discountLine: i.discount > 0 && !paidSome ? `Includes ${i.money(i.discount)} discount` : null,
    noMethods: i.methods.some((m) => m.is_active) ? null : PAY_TEXTS.noMethods,
    types: [
      ...SalesPay.typesOf(i.methods).map((t) => ({ type: t as string, label: TYPE_LABELS[t], chosen: !s.isLater && i.method?.type_code === t })),
      { type: "later", label: "Later", chosen: s.isLater },
    ],
    entry: entryView(i),
    status: statusView(i),
    payments: i.payments.map((p) => ({ name: names.get(p.methodId) ?? p.methodId, amount: i.money(p.amount) })),
    credit: creditView(i),
    accounts: accountsView(i),
    button: {
      state,
      label: SalesPay.buttonLabel(state, s, i.money, i.submitting),
      disabled: i.submitting || i.lineCount === 0 || state === "blocked" || (state === "credit" && i.capText !== null),
    },
  };
}
