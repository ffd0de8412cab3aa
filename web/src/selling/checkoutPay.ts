// The pay sheet's arithmetic: what the typed amount pays, the change, what is left, and which one
// thing the primary button does. Pure; the sheet recomputes it on every keystroke.
import { readAmount } from "../ui/typedNumbers";
import { percentOf, roundMoney } from "./money";
import type { SalePayment } from "./recordSale";
import { DEFAULT_REMINDER_DAYS, localDay } from "./recordRules";

export type MethodType = "cash" | "bank_transfer" | "card_pos";
export const METHOD_TYPES: readonly MethodType[] = ["cash", "bank_transfer", "card_pos"];
export const TYPE_LABELS: Record<MethodType, string> = { cash: "Cash", bank_transfer: "Transfer", card_pos: "Card" };

export interface PayMethod {
  id: string;
  name: string;
  type_id: string;
  type_code: string;
  is_active: boolean;
  /** The member's own default. */
  is_default: boolean;
  shop_default?: boolean;
  acct_no?: string | null;
  terminal_id?: string | null;
}

export interface PayCustomer {
  id: string;
  name: string;
  email?: string | null;
  is_default?: boolean;
  owing_cap?: number | null;
  outstanding?: number;
}

export interface PayInput {
  total: number;
  payments: readonly SalePayment[];
  /** What the cashier typed for the selected method. */
  text: string;
  method: PayMethod | null;
  isLater: boolean;
  customer: PayCustomer | null;
  /**
   * The methods the payments were taken with, to tell cash from the rest when the payments come to
   * more than the total; without them only the selected method is known.
   */
  methods?: readonly PayMethod[];
}

export interface PaySummary {
  total: number;
  paid: number;
  remaining: number;
  amount: number;
  applied: number;
  change: number;
  left: number;
  isOver: boolean;
  /**
   * What the payments already taken come to beyond the total that cash cannot give back: the cart
   * shrank after a transfer or card payment. Nothing completes until such a payment is removed.
   */
  overpaid: number;
  canCredit: boolean;
  isLater: boolean;
  onCredit: boolean;
  /** Why the amount typed for the selected method is no amount; nothing is paid until it is fixed. */
  amountRefusal: string | null;
}

export type ButtonState = "complete" | "credit" | "choose" | "blocked" | "part";

export const PAY_TEXTS = {
  onlyCash: "Only cash can be more than what's due",
  enterAmount: "Enter an amount",
  complete: "Complete sale",
  saving: "Saving…",
  choose: "Choose customer",
  noMethods: "No payment methods yet. Add one in Settings → Payment methods.",
  walkIn: "Walk-ins can't buy on credit. Pick a customer.",
  noCustomer: "Add a customer to sell on credit.",
} as const;

/**
 * The status line when payments already taken exceed the total by more than cash can give back: it
 * names the payments to remove, as the payments list shows them.
 */
export function overpaidText(overpaid: string, names: readonly string[]): string {
  const which = names.length === 1 ? "that payment" : "one of them";
  return `${overpaid} more than the total was paid by ${names.join(" and ")}. Remove ${which} and take what's left.`;
}

export const AMOUNT_TEXTS = {
  notNumber: "Type the amount as a number, like 1500 or 1500.50",
  decimals: "Use at most 2 decimals",
} as const;

/**
 * Why the typed amount is no amount, or null (nothing typed included). The text is never stripped
 * or cut to make it read: "1.500.50" is refused, not taken as 1.50050.
 */
function amountRefusal(text: string): string | null {
  const r = readAmount(text, { decimals: 2 });
  if (r.kind === "notNumber") return AMOUNT_TEXTS.notNumber;
  if (r.kind === "decimals") return AMOUNT_TEXTS.decimals;
  return null;
}

/** The typed amount: digits with at most one point and two decimals, thousands commas allowed; 0 when blank, NaN when it is no amount. */
function parseAmount(text: string): number {
  const r = readAmount(text, { decimals: 2 });
  return r.kind === "number" ? r.value : r.kind === "blank" ? 0 : Number.NaN;
}

const isCash = (m: PayMethod | null) => m?.type_code === "cash";

/** Whether a payment was taken in cash: by its method, else by its method's type. */
function paidInCash(p: SalePayment, methods: readonly PayMethod[]): boolean {
  const m = methods.find((x) => x.id === p.methodId);
  if (m) return isCash(m);
  return methods.some((x) => isCash(x) && x.type_id === p.methodTypeId);
}

const methodsOf = (p: PayInput) => p.methods ?? (p.method ? [p.method] : []);

/** The part of `over` that the cash payments can hand back, and what is left beyond it. */
function splitOver(payments: readonly SalePayment[], methods: readonly PayMethod[], over: number): { back: number; overpaid: number } {
  if (!(over > 0)) return { back: 0, overpaid: 0 };
  const cash = roundMoney(payments.filter((p) => paidInCash(p, methods)).reduce((n, p) => n + (Number(p.amount) || 0), 0));
  const back = Math.min(over, Math.max(0, cash));
  return { back, overpaid: roundMoney(over - back) };
}

function canCredit(customer: PayCustomer | null): boolean {
  return !!customer && !customer.is_default;
}

function summary(p: PayInput): PaySummary {
  const total = roundMoney(p.total);
  const paid = roundMoney(p.payments.reduce((n, x) => n + (Number(x.amount) || 0), 0));
  const remaining = Math.max(0, roundMoney(total - paid));
  const refusal = p.method && !p.isLater && remaining > 0 ? amountRefusal(p.text) : null;
  const typed = p.text.trim() === "" ? remaining : refusal ? 0 : parseAmount(p.text);
  const amount = p.method && !p.isLater ? roundMoney(typed) : 0;
  const applied = roundMoney(Math.min(amount, remaining));
  const cash = isCash(p.method);
  const credit = canCredit(p.customer);
  // Payments taken before the cart shrank can come to more than the total: cash hands the surplus
  // back as change; any other surplus has to be removed.
  const { back, overpaid } = splitOver(p.payments, methodsOf(p), roundMoney(paid - total));
  return {
    total,
    paid,
    remaining,
    amount,
    applied,
    change: roundMoney((cash ? Math.max(0, roundMoney(amount - remaining)) : 0) + back),
    left: roundMoney(remaining - applied),
    isOver: !cash && amount > remaining,
    overpaid,
    canCredit: credit,
    isLater: p.isLater,
    onCredit: p.isLater && credit,
    amountRefusal: refusal,
  };
}

function isBlocked(s: PaySummary): boolean {
  if (s.overpaid > 0) return true;
  if (s.remaining <= 0) return false;
  if (s.isLater) return !s.canCredit;
  return s.isOver || s.left > 0;
}

/** The primary button's one state; the order of the checks is the rule. */
function buttonState(s: PaySummary): ButtonState {
  if (s.overpaid > 0) return "blocked";
  if (s.remaining <= 0) return "complete";
  if (s.isLater) return s.canCredit ? "credit" : "choose";
  if (s.isOver || s.applied <= 0) return "blocked";
  if (s.left > 0) return "part";
  return "complete";
}

function buttonLabel(state: ButtonState, s: PaySummary, money: (n: number) => string, submitting = false): string {
  if (submitting) return PAY_TEXTS.saving;
  switch (state) {
    case "choose":
      return PAY_TEXTS.choose;
    case "credit":
      return `Complete · ${money(s.remaining)} on credit`;
    case "part":
      return `Add ${money(s.applied)} payment`;
    case "blocked":
      return s.isOver || s.overpaid > 0 ? PAY_TEXTS.onlyCash : PAY_TEXTS.enterAmount;
    case "complete":
      return PAY_TEXTS.complete;
  }
}

/** The amount added to the method's payment, merged into an earlier payment of the same method. */
function addPayment(payments: readonly SalePayment[], method: PayMethod, amount: number): SalePayment[] {
  if (amount <= 0) return [...payments];
  const i = payments.findIndex((x) => x.methodId === method.id);
  if (i < 0) return [...payments, { methodId: method.id, methodTypeId: method.type_id, amount: roundMoney(amount) }];
  return payments.map((x, j) => (j === i ? { ...x, amount: roundMoney(x.amount + amount) } : x));
}

/** Cash payments cut by `back`, the latest first; a payment cut to nothing goes. */
function giveBack(payments: readonly SalePayment[], methods: readonly PayMethod[], back: number): SalePayment[] {
  const out = [...payments];
  let rest = roundMoney(back);
  for (let i = out.length - 1; i >= 0 && rest > 0; i--) {
    const p = out[i]!;
    if (!paidInCash(p, methods)) continue;
    const cut = Math.min(rest, p.amount);
    out[i] = { ...p, amount: roundMoney(p.amount - cut) };
    rest = roundMoney(rest - cut);
  }
  return out.filter((p) => p.amount > 0);
}

/**
 * The payments a completed sale records: what is applied now joins the selected method's payment, and
 * cash taken beyond the total is what goes back as change, so the payments come to at most the total.
 */
function finalPayments(payments: readonly SalePayment[], method: PayMethod | null, s: PaySummary, methods?: readonly PayMethod[]): SalePayment[] {
  const taken = method && s.applied > 0 ? addPayment(payments, method, s.applied) : [...payments];
  const all = methods ?? (method ? [method] : []);
  const over = roundMoney(taken.reduce((n, p) => n + p.amount, 0) - s.total);
  return over > 0 ? giveBack(taken, all, splitOver(taken, all, over).back) : taken;
}

const NOTE_SIZES = [500, 1_000, 5_000, 10_000, 20_000, 50_000, 100_000];

/** Cash amounts a customer is likely to hand over: the next multiple of each note above what remains. */
function cashNotes(remaining: number, count = 3): number[] {
  if (!(remaining > 0)) return [];
  const out: number[] = [];
  for (const size of NOTE_SIZES) {
    const next = (Math.floor(remaining / size) + 1) * size;
    if (!out.includes(next)) out.push(next);
    if (out.length === count) break;
  }
  return out;
}

/** The member's own default, else the shop's, else the first, among active methods (of one type if given). */
function defaultMethod(methods: readonly PayMethod[], type?: string): PayMethod | null {
  const active = methods.filter((m) => m.is_active && (type === undefined || m.type_code === type));
  return active.find((m) => m.is_default) ?? active.find((m) => m.shop_default) ?? active[0] ?? null;
}

/** The buttons of the method types that have an active method, in the fixed order. */
function typesOf(methods: readonly PayMethod[]): MethodType[] {
  return METHOD_TYPES.filter((t) => methods.some((m) => m.is_active && m.type_code === t));
}

function accountDetail(m: PayMethod): string | null {
  const acct = m.acct_no?.trim();
  if (acct) return "•••• " + acct.slice(-4);
  return m.terminal_id?.trim() || null;
}

/** How a type's accounts are offered: none (on credit, or fewer than two), chips, or a searchable list. */
function accountsView(methods: readonly PayMethod[], type: string, isLater: boolean): "none" | "chips" | "list" {
  const n = methods.filter((m) => m.is_active && m.type_code === type).length;
  if (isLater || n < 2) return "none";
  return n <= 3 ? "chips" : "list";
}

function isoDay(d: Date): string {
  return localDay(d);
}

function parseDay(day: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day ?? "");
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getMonth() === Number(m[2]) - 1 ? d : null;
}

/** The day `days` calendar days after `from`. */
function dueIn(days: number, from: Date = new Date()): string {
  return isoDay(new Date(from.getFullYear(), from.getMonth(), from.getDate() + days));
}

export const DUE_PRESETS = [7, 14, 30] as const;

/** The preset a due day matches, counted from `from`; null for a day picked on the calendar. */
function presetOf(day: string | null, from: Date = new Date()): number | null {
  return DUE_PRESETS.find((n) => dueIn(n, from) === day) ?? null;
}

/** The key of the cashier's default credit days. */
function dueDaysKey(userId: string, shopId: string, kind = "sale"): string {
  return `pay_timeframe_${userId}_${shopId}_${kind}`;
}

function savedDueDays(raw: string | null | undefined): number {
  const n = Number(raw);
  return Number.isInteger(n) && n > 0 ? n : DEFAULT_REMINDER_DAYS;
}

export const SalesPay = {
  parseAmount,
  amountRefusal,
  canCredit,
  summary,
  isBlocked,
  buttonState,
  buttonLabel,
  addPayment,
  paidInCash,
  finalPayments,
  cashNotes,
  percentOf,
  defaultMethod,
  typesOf,
  accountDetail,
  accountsView,
  dueIn,
  isoDay,
  parseDay,
  presetOf,
  dueDaysKey,
  savedDueDays,
};
