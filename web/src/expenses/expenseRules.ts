// The expense screen's rules: the form and category checks, the money rows an expense writes and its
// reversal, the list's filters and the window it reads, the breakdown's order and shares, and the text
// a failure shows. No React, no database: golden tables test them directly.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { comparison, type Comparison } from "../periods/comparison";
import { LagosDays } from "../periods/lagosDays";
import { PlainError } from "../api/errors";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export const EXPENSE_PAGE_SIZE = 20;
export const EXPENSE_REASON_MAX = 500;
export const EXPENSE_CATEGORY_NAME_MAX = NAME_LIMITS.expense_categories.name.max;
/** How far back the list reads at most, in calendar months. */
export const EXPENSE_MONTHS_BACK = 3;

export const EXPENSE_CATEGORY_COLORS = [
  { name: "Gray", value: "#6B7280" },
  { name: "Red", value: "#EF4444" },
  { name: "Orange", value: "#F97316" },
  { name: "Amber", value: "#F59E0B" },
  { name: "Green", value: "#22C55E" },
  { name: "Teal", value: "#14B8A6" },
  { name: "Blue", value: "#3B82F6" },
  { name: "Purple", value: "#A855F7" },
  { name: "Pink", value: "#EC4899" },
] as const;
export const DEFAULT_CATEGORY_COLOR = EXPENSE_CATEGORY_COLORS[0].value;

export const EXPENSE_TEXTS = {
  title: "Expenses",
  reasonRequired: "Reason is required",
  reasonTooLong: `Max ${EXPENSE_REASON_MAX} characters`,
  costInvalid: "Enter a valid cost",
  costNotPositive: "Cost must be more than 0",
  methodRequired: "Select a payment method",
  nameRequired: "Name is required",
  nameTooLong: NAME_LIMITS.expense_categories.name.text,
  duplicateName: "A category with this name already exists.",
  methodNotFound: "Payment method not found",
  expenseNotFound: "Expense not found",
  categoryNotFound: "Category not found",
  createFailed: "Error creating expense",
  addFailedRemote: "Error adding expense",
  updateFailed: "Error updating expense",
  deleteFailed: "Error deleting expense",
  loadFailed: "Error getting expenses",
  breakdownFailed: "Error getting category breakdown",
  categoriesFailed: "Error getting categories",
  categoryCreateFailed: "Error creating category",
  categoryUpdateFailed: "Error updating category",
  categoryDeleteFailed: "Error deleting category",
  added: "Expense added successfully",
  updated: "Expense updated successfully",
  deleted: "Expense deleted successfully",
  categoryAdded: "Category added",
  categoryUpdated: "Category updated",
  categoryDeleted: "Category deleted",
  addFormFailed: "Failed to add expense. Please try again.",
  updateFormFailed: "Failed to update expense. Please try again.",
  somethingWrong: "Something went wrong, please try again.",
  deleteToastFailed: "Could not delete expense",
  categoryAddFailed: "Failed to add category. Please try again.",
  categoryUpdateFailedShown: "Failed to update category. Please try again.",
  categoryDeleteFailedShown: "Failed to delete category. Please try again.",
  noPermission: "You do not have permission to perform this action.",
} as const;

// --- the form ---------------------------------------------------------------------------------------

export interface ExpenseFormInput {
  reason: string;
  /** As typed. */
  cost: string | number;
  paymentMethodId: string | null;
  categoryId: string | null;
}

export interface ExpenseFormValue {
  reason: string;
  cost: number;
  paymentMethodId: string;
  categoryId: string | null;
}

export type ExpenseFormErrors = Partial<Record<"reason" | "cost" | "paymentMethodId", string>>;

/** `expenseFormSchema`: each field's problem, and the cleaned value when there is none. */
export function expenseFormSchema(input: ExpenseFormInput): { errors: ExpenseFormErrors; value: ExpenseFormValue | null } {
  const errors: ExpenseFormErrors = {};
  const reason = input.reason.trim();
  if (reason === "") errors.reason = EXPENSE_TEXTS.reasonRequired;
  else if (reason.length > EXPENSE_REASON_MAX) errors.reason = EXPENSE_TEXTS.reasonTooLong;
  // Read by the one rule for typed amounts: "1,500" is fifteen hundred, "1,5" or "1e3" is no amount.
  const raw = typeof input.cost === "number" ? input.cost : (typedValue(readAmount(input.cost, { decimals: 2 })) ?? NaN);
  if (!Number.isFinite(raw)) errors.cost = EXPENSE_TEXTS.costInvalid;
  else if (!(raw > 0)) errors.cost = EXPENSE_TEXTS.costNotPositive;
  if (!input.paymentMethodId) errors.paymentMethodId = EXPENSE_TEXTS.methodRequired;
  const ok = Object.keys(errors).length === 0;
  return { errors, value: ok ? { reason, cost: raw, paymentMethodId: input.paymentMethodId!, categoryId: input.categoryId || null } : null };
}

/** A category's name problem, or null; the colour falls back to gray when it is not one of the nine. */
export function checkCategory(name: string, color: string | null | undefined): { issue: string | null; name: string; color: string } {
  const trimmed = name.trim();
  const known = EXPENSE_CATEGORY_COLORS.find((c) => c.value.toLowerCase() === (color ?? "").toLowerCase());
  const issue = trimmed === "" ? EXPENSE_TEXTS.nameRequired : characterCount(trimmed) > EXPENSE_CATEGORY_NAME_MAX ? EXPENSE_TEXTS.nameTooLong : null;
  return { issue, name: trimmed, color: known?.value ?? DEFAULT_CATEGORY_COLOR };
}

/** Whether `name` is taken by another live category of the shop, ignoring case. */
export function nameTaken(name: string, others: ReadonlyArray<{ id: string; name: string }>, selfId: string | null = null): boolean {
  const key = name.trim().toLocaleLowerCase();
  return others.some((o) => o.id !== selfId && o.name.trim().toLocaleLowerCase() === key);
}

// --- the money rows ---------------------------------------------------------------------------------

export interface MoneyRow {
  id: string;
  shop_id: string;
  type: "expense" | "reversal";
  payment_method_id: string;
  payment_method_type_id: string;
  expense_id: string | null;
  reversed_tx_id: string | null;
  amount: number;
  note: string;
  created_by: string;
}

/** The money-out row written with a new expense. */
export function expenseTransaction(a: {
  id: string;
  shopId: string;
  expenseId: string;
  paymentMethodId: string;
  paymentMethodTypeId: string;
  cost: number;
  reason: string;
  userId: string;
}): MoneyRow {
  return {
    id: a.id, shop_id: a.shopId, type: "expense", payment_method_id: a.paymentMethodId, payment_method_type_id: a.paymentMethodTypeId,
    expense_id: a.expenseId, reversed_tx_id: null, amount: a.cost, note: `Expense: ${a.reason}`, created_by: a.userId,
  };
}

/** The row that gives an expense's money back to the same account when the expense is deleted. */
export function reversalOf(
  tx: { id: string; shop_id: string; payment_method_id: string; payment_method_type_id: string; expense_id?: string | null; amount: number; note: string | null },
  id: string,
  userId: string,
): MoneyRow {
  return {
    id, shop_id: tx.shop_id, type: "reversal", payment_method_id: tx.payment_method_id, payment_method_type_id: tx.payment_method_type_id,
    expense_id: tx.expense_id ?? null, reversed_tx_id: tx.id, amount: tx.amount, note: `Reverse Expense: ${tx.note ?? ""}`, created_by: userId,
  };
}

// --- the list ---------------------------------------------------------------------------------------

export type ExpenseSort = "createdAt" | "cost" | "reason";

export interface ExpenseFilters {
  dateFrom: string | null;
  dateTo: string | null;
  createdBy: string | null;
  costMin: number | null;
  costMax: number | null;
  categoryId: string | null;
  search: string;
  sort: ExpenseSort;
  sortDir: "asc" | "desc";
}

export const EXPENSE_LIST_FILTERS: Readonly<ExpenseFilters> = Object.freeze({
  dateFrom: null,
  dateTo: null,
  createdBy: null,
  costMin: null,
  costMax: null,
  categoryId: null,
  search: "",
  sort: "createdAt",
  sortDir: "desc",
});

export const EXPENSE_SORTS: readonly ExpenseSort[] = ["createdAt", "cost", "reason"];
export const sortOf = (v: unknown): ExpenseSort => (EXPENSE_SORTS.includes(v as ExpenseSort) ? (v as ExpenseSort) : "createdAt");

export interface ExpenseWindow {
  from: string;
  to: string;
  previous: Comparison;
}

/** The shop clock's midnight `months` calendar months before today. */
export function monthsBefore(months: number, now: number): Date {
  const { y, m, d } = LagosDays.parts(LagosDays.today(now));
  return new Date(LagosDays.startOf(LagosDays.ofUtc(Date.UTC(y, m - 1 - months, d))));
}

/**
 * The window the list reads: from the later of the permitted start (the chosen start held to the
 * role's read window) and three calendar months ago, to the permitted end or now; and the window its
 * figures are compared with, held to the same floor.
 */
export function expenseWindow(permittedFrom: string | null, permittedTo: string | null, now = Date.now()): ExpenseWindow {
  const floor = monthsBefore(EXPENSE_MONTHS_BACK, now);
  const asked = permittedFrom ? Date.parse(permittedFrom) : NaN;
  const from = new Date(Number.isFinite(asked) && asked > floor.getTime() ? asked : floor.getTime()).toISOString();
  const to = permittedTo ?? new Date(now).toISOString();
  return { from, to, previous: comparison(from, permittedTo, LagosDays.wall, now, floor) };
}

/** A contains-match pattern for LIKE … ESCAPE '\' in which "\", "%" and "_" match themselves; null when empty. */
export function containsPattern(search: string | null | undefined): string | null {
  const s = (search ?? "").trim();
  if (s === "") return null;
  return `%${s.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
}

export interface ExpenseKpis {
  count: number;
  totalCost: number;
  avgCost: number;
}

export function kpisOf(count: number, total: number): ExpenseKpis {
  return { count, totalCost: total, avgCost: count > 0 ? total / count : 0 };
}

export interface BreakdownRow {
  categoryId: string | null;
  name: string | null;
  color: string | null;
  total: number;
  count: number;
  /** Share of the grand total in per cent; 0 when the grand total is 0. */
  percent: number;
}

/** Shares of the grand total, uncategorised last, then the largest total first. */
export function breakdownOf(groups: ReadonlyArray<Omit<BreakdownRow, "percent">>): BreakdownRow[] {
  const grand = groups.reduce((n, g) => n + g.total, 0);
  return groups
    .map((g) => ({ ...g, percent: grand === 0 ? 0 : (g.total / grand) * 100 }))
    .sort((a, b) => Number(a.categoryId === null) - Number(b.categoryId === null) || b.total - a.total || (a.name ?? "").localeCompare(b.name ?? ""));
}

/** The change of a figure against the window before, in per cent; none when there was nothing before. */
export const changeOf = (now: number, before: number): number | null => (before === 0 ? null : ((now - before) / Math.abs(before)) * 100);

// --- failures ---------------------------------------------------------------------------------------

const MAX_DEPTH = 6;

/**
 * `ExpenseErrors.message`: walking the error and its causes (at most six levels), a refused right
 * reads as such; otherwise the message of the deepest error carrying a code other than DB_ERROR (an
 * error without a code is a technical one and never shown), else `fallback`.
 */
export const ExpenseErrors = {
  message(error: unknown, fallback: string): string {
    let found: string | null = null;
    let e: unknown = error;
    for (let depth = 0; depth < MAX_DEPTH && e != null; depth++) {
      const code = (e as { code?: unknown }).code;
      if (code === "NO_PERMISSIONS") return EXPENSE_TEXTS.noPermission;
      const message = e instanceof Error ? PlainError.words(e) : null;
      if (typeof code === "string" && code !== "DB_ERROR" && message !== null) found = message;
      e = (e as { cause?: unknown }).cause;
    }
    return found ?? fallback;
  },
};
