// The payment methods' pure rules: which money rows count as in or out, the compact figures, the
// screen's search, type filter and sort, the detail's staff order and activity labels, the money
// dialogs' amount check and the method form's fields by type. No React, no database.
import { AMOUNT_TEXTS } from "../selling/checkoutPay";
import { readAmount, typedValue } from "../ui/typedNumbers";
import { Helpers, roundMoney } from "../selling/money";
import { moneyText } from "../selling/moneySign";

export interface MethodType {
  id: string;
  code: string;
  label: string;
}

export interface PaymentMethod {
  id: string;
  name: string;
  type: MethodType;
  bank_code: string | null;
  acct_no: string | null;
  terminal_id: string | null;
  is_active: boolean;
  /** The signed-in member's own default. */
  is_default: boolean;
  balance: number;
  in_30d: number;
  out_30d: number;
  staff_count: number;
}

export interface MethodStaff {
  user_id: string;
  name: string;
  is_default: boolean;
}

export interface MethodActivity {
  id: string;
  type: string;
  amount: number;
  note: string | null;
  created_at: string;
  direction: "in" | "out";
}

export interface MethodDetail {
  staff: MethodStaff[];
  recent_transactions: MethodActivity[];
}

export const MONEY_IN_TYPES: readonly string[] = ["sale", "funding", "purchase_return", "reversal"];
export const MONEY_OUT_TYPES: readonly string[] = ["purchase", "expense", "withdrawal", "sale_refund"];

export const directionOf = (type: string): "in" | "out" => (MONEY_IN_TYPES.includes(type) ? "in" : "out");

/** A transfer's incoming half is stamped this much after its outgoing half, so the two sort in order. */
export const TRANSFER_GAP_MS = 3000;

export type TypeFilter = "all" | "cash" | "bank_transfer" | "pos";
export type SortKey = "name" | "balance" | "in30" | "out30";
export type SortDirection = "asc" | "desc";

export interface ListView {
  searchQuery: string;
  typeFilter: TypeFilter;
  sortKey: SortKey;
  sortDirection: SortDirection;
}

export const LIST_VIEW: ListView = { searchQuery: "", typeFilter: "all", sortKey: "name", sortDirection: "asc" };

export const TYPE_FILTERS: ReadonlyArray<[TypeFilter, string]> = [
  ["all", "All"],
  ["cash", "Cash"],
  ["bank_transfer", "Bank Transfer"],
  ["pos", "POS"],
];

export const SORT_KEYS: ReadonlyArray<[SortKey, string]> = [
  ["name", "Name"],
  ["balance", "Balance"],
  ["in30", "Inflow (30d)"],
  ["out30", "Outflow (30d)"],
];

export const PAYMENT_TEXTS = {
  title: "Payment Methods",
  totalBalance: "Total balance",
  in30: "In (30d)",
  out30: "Out (30d)",
  activeMethods: "Active methods",
  search: "Search by name, bank, account...",
  clearSearch: "Clear search",
  type: "Type",
  sortBy: "Sort by",
  refresh: "Refresh",
  addMethod: "Add Method",
  exportTitle: "Payment methods",
  noneFound: "No payment methods found",
  adjust: "Try adjusting your search or filters.",
  adjustNarrow: "Try adjusting your search",
  active: "Active",
  inactive: "Inactive",
  panel: "Payment method",
  yourDefault: "Your default",
  addMoney: "Add money",
  takeOut: "Take out",
  move: "Move",
  makeDefault: "Make default",
  last30: "Last 30 days",
  moneyIn: "Money in",
  moneyOut: "Money out",
  net: "Net",
  details: "Details",
  bank: "Bank",
  accountNo: "Account no.",
  terminalId: "Terminal ID",
  whoUsesIt: "Who uses it",
  default: "Default",
  nobody: "Nobody uses this account yet.",
  recent: "Recent activity",
  noRecent: "No recent activity.",
  notLoaded: "This payment method could not be loaded.",
  edit: "Edit",
  funded: "Payment method funded successfully",
  withdrawn: "Withdrawal recorded successfully",
  transferred: "Transfer completed successfully",
  defaultSet: "Set as your default",
  created: "Payment method created",
  updated: "Payment method updated",
  noPermission: "You do not have permission to perform this action.",
  fallback: "Something went wrong. Try again.",
  shopRequired: "Shop ID is required",
  notFound: "Payment method not found",
  sameMethod: "Pick a different account to move money into",
  notAssigned: "This account isn't assigned to you",
  fundFailed: "Failed to fund payment method",
  withdrawFailed: "Failed to withdraw from payment method",
  transferFailed: "Failed to transfer between methods",
  upsertFailed: "Failed to upsert payment method",
  defaultFailed: "Failed to update default method",
} as const;

export const ACTIVITY_LABELS: Readonly<Record<string, string>> = {
  sale: "Sale",
  sale_refund: "Sale refund",
  funding: "Money added",
  purchase_return: "Purchase return",
  reversal: "Reversal",
  purchase: "Purchase",
  expense: "Expense",
  withdrawal: "Money taken out",
};

export const activityLabel = (type: string): string => ACTIVITY_LABELS[type] ?? type;

/** The currency's symbol (its code when it has none; "NGN" without a currency). */
export function currencyMark(currency: string | null | undefined): string {
  const code = currency?.trim() || "NGN";
  return Helpers.currencySymbol(code);
}

const grouped = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 2 });
const UNITS: ReadonlyArray<[number, string]> = [
  [1_000_000_000, "B"],
  [1_000_000, "M"],
  [1_000, "K"],
];

/** 999 → "₦999", 1,500 → "₦1.5K", 2,000,000 → "₦2.0M": one decimal from a thousand up. */
export function compactMoney(amount: number, currency: string | null | undefined): string {
  return moneyText(currencyMark(currency), amount, compactNumber);
}

function compactNumber(abs: number): string {
  for (let i = 0; i < UNITS.length; i++) {
    const [size, unit] = UNITS[i]!;
    if (abs < size) continue;
    const scaled = (abs / size).toFixed(1);
    // 999,960 rounds to "1000.0K": that reads as the next unit up.
    if (Number(scaled) >= 1000 && i > 0) return `${(abs / UNITS[i - 1]![0]).toFixed(1)}${UNITS[i - 1]![1]}`;
    return `${scaled}${unit}`;
  }
  return grouped.format(abs);
}

export interface MethodFigures {
  totalBalance: number;
  in30: number;
  out30: number;
  active: number;
}

export function figuresOf(methods: readonly PaymentMethod[]): MethodFigures {
  const sum = (f: (m: PaymentMethod) => number) => roundMoney(methods.reduce((n, m) => n + f(m), 0));
  return {
    totalBalance: sum((m) => m.balance),
    in30: sum((m) => m.in_30d),
    out30: sum((m) => m.out_30d),
    active: methods.filter((m) => m.is_active).length,
  };
}

/** Rows of one method listed twice (two assignments) become one; it is the default when either row is. */
export function mergeMethods(rows: readonly PaymentMethod[]): PaymentMethod[] {
  const byId = new Map<string, PaymentMethod>();
  for (const r of rows) {
    const seen = byId.get(r.id);
    byId.set(r.id, seen ? { ...seen, is_default: seen.is_default || r.is_default } : r);
  }
  return [...byId.values()];
}

const byName = (a: PaymentMethod, b: PaymentMethod) => a.name.localeCompare(b.name, "en", { sensitivity: "base" }) || a.id.localeCompare(b.id);

/** The member's default first, then by name: the order the list loads in. */
export function loadOrder(methods: readonly PaymentMethod[]): PaymentMethod[] {
  return [...methods].sort((a, b) => Number(b.is_default) - Number(a.is_default) || byName(a, b));
}

const SORT_VALUE: Record<Exclude<SortKey, "name">, (m: PaymentMethod) => number> = {
  balance: (m) => m.balance,
  in30: (m) => m.in_30d,
  out30: (m) => m.out_30d,
};

/**
 * The type code as this screen reads it: the till names card terminals "card_pos", older and other
 * back ends "pos"; both are the one "POS" kind here (its filter and its form's fields).
 */
export const screenTypeCode = (code: string): string => (code === "card_pos" ? "pos" : code);

/** The methods the screen shows: searched, filtered by type code and sorted. */
export function visibleMethods(methods: readonly PaymentMethod[], view: ListView): PaymentMethod[] {
  const q = view.searchQuery.trim().toLowerCase();
  const kept = methods.filter(
    (m) =>
      (view.typeFilter === "all" || screenTypeCode(m.type.code) === view.typeFilter) &&
      (q === "" || [m.name, m.bank_code, m.acct_no].some((f) => (f ?? "").toLowerCase().includes(q))),
  );
  const dir = view.sortDirection === "asc" ? 1 : -1;
  return kept.sort((a, b) => {
    if (view.sortKey === "name") return dir * byName(a, b);
    const f = SORT_VALUE[view.sortKey];
    return dir * (f(a) - f(b)) || byName(a, b);
  });
}

/** Choosing the active key flips the direction; another key starts descending. */
export function nextSort(view: ListView, key: SortKey): Pick<ListView, "sortKey" | "sortDirection"> {
  if (view.sortKey === key) return { sortKey: key, sortDirection: view.sortDirection === "asc" ? "desc" : "asc" };
  return { sortKey: key, sortDirection: "desc" };
}

/** Choosing the active type filter again returns to "all". */
export const nextTypeFilter = (current: TypeFilter, chosen: TypeFilter): TypeFilter => (current === chosen ? "all" : chosen);

/** "GTB · 0123456789" under the name, when there is an account number. */
export const accountLine = (m: Pick<PaymentMethod, "bank_code" | "acct_no">): string | null =>
  m.acct_no ? [m.bank_code, m.acct_no].filter((p) => p).join(" · ") : null;

export const countLine = (n: number): string => `${n} ${n === 1 ? "method" : "methods"}`;

/** Staff once each: the default first, then by name. */
export function staffOrder(rows: readonly MethodStaff[]): MethodStaff[] {
  const byUser = new Map<string, MethodStaff>();
  for (const r of rows) {
    const seen = byUser.get(r.user_id);
    byUser.set(r.user_id, seen ? { ...seen, is_default: seen.is_default || r.is_default } : r);
  }
  return [...byUser.values()].sort((a, b) => Number(b.is_default) - Number(a.is_default) || a.name.localeCompare(b.name, "en", { sensitivity: "base" }));
}

export function initials(name: string): string {
  const parts = name.trim().split(/\s+/).filter(Boolean);
  return parts.slice(0, 2).map((p) => [...p][0]!.toUpperCase()).join("") || "?";
}

export type MoneyKind = "fund" | "withdraw" | "transfer";

export const MONEY_DIALOG: Record<MoneyKind, { title: string; place: string; action: string; tail: string }> = {
  fund: { title: "Add money", place: "Into", action: "Add money", tail: " now" },
  withdraw: { title: "Take out money", place: "From", action: "Take out", tail: " available" },
  transfer: { title: "Move money", place: "From", action: "Move", tail: " available" },
};

export const MONEY_DIALOG_TEXTS = {
  amount: "Amount",
  allOfIt: "All of it",
  to: "To",
  noTarget: "Add another active account to move money into.",
  note: "Note",
  optional: "Optional",
  cancel: "Cancel",
} as const;

/** The amount typed, as a number; null when it is not one. */
/** A typed amount by the one rule for typed numbers ("1,500"; "1,5" is none), or null. */
export function amountOf(text: string): number | null {
  return typedValue(readAmount(text));
}

/**
 * What stops the amount: null when it may be sent. Taking out or moving more than the balance is
 * refused with the balance's text; a blank or zero amount simply cannot be sent yet.
 */
export function amountProblem(kind: MoneyKind, text: string, balance: number, money: (n: number) => string): { text: string | null } | null {
  const n = amountOf(text);
  // Text that is no amount is said beside the box, as every typed amount's is.
  if (n === null) return { text: text.trim() === "" ? null : AMOUNT_TEXTS.notNumber };
  if (n <= 0) return { text: null };
  if (kind !== "fund" && Math.round(n * 1000) - Math.round(roundMoney(balance) * 1000) > 5) return { text: `More than the ${money(balance)} here` };
  return null;
}

/** The note as sent: trimmed, or none when empty. */
export const noteOf = (text: string): string | null => (text.trim() === "" ? null : text.trim());

export interface MethodFormFields {
  bank: boolean;
  account: boolean;
  terminal: boolean;
}

/** Which of bank, account number and terminal id a type's form shows. */
export function formFields(typeCode: string): MethodFormFields {
  switch (screenTypeCode(typeCode)) {
    case "bank_transfer":
      return { bank: true, account: true, terminal: false };
    case "pos":
      return { bank: true, account: false, terminal: true };
    case "cash":
      return { bank: false, account: false, terminal: false };
    default:
      return { bank: true, account: true, terminal: true };
  }
}

export const METHOD_FORM_TEXTS = {
  newTitle: "New payment method",
  editTitle: "Edit payment method",
  create: "Create",
  save: "Save changes",
  name: "Name",
  namePlaceholder: "e.g. Main cash drawer",
  nameRequired: "Name is required",
  type: "Type",
  typeFixed: "An account keeps its type once it's created.",
  bank: "Bank",
  bankPlaceholder: "e.g. GTB",
  account: "Account number",
  accountPlaceholder: "e.g. 0123456789",
  accountDigits: "Digits only",
  terminal: "Terminal ID",
  terminalPlaceholder: "e.g. POS-001",
  active: "Active",
  activeHint: "Inactive accounts can't take payments.",
  cancel: "Cancel",
} as const;

export interface MethodDraft {
  id: string | null;
  name: string;
  typeId: string;
  bankCode: string;
  acctNo: string;
  terminalId: string;
  isActive: boolean;
}

export interface MethodSave {
  id: string | null;
  name: string;
  typeId: string;
  bankCode: string | null;
  acctNo: string | null;
  terminalId: string | null;
  isActive: boolean;
}

const orNone = (v: string): string | null => (v.trim() === "" ? null : v.trim());

/** The form's problem, or the values to save: hidden fields are sent as none. */
export function checkDraft(d: MethodDraft, typeCode: string): { error: string } | { save: MethodSave } {
  const name = d.name.trim();
  if (name === "") return { error: METHOD_FORM_TEXTS.nameRequired };
  const f = formFields(typeCode);
  const acct = f.account ? orNone(d.acctNo) : null;
  if (acct !== null && !/^\d+$/.test(acct)) return { error: METHOD_FORM_TEXTS.accountDigits };
  return {
    save: {
      id: d.id,
      name,
      typeId: d.typeId,
      bankCode: f.bank ? orNone(d.bankCode) : null,
      acctNo: acct,
      terminalId: f.terminal ? orNone(d.terminalId) : null,
      isActive: d.isActive,
    },
  };
}
