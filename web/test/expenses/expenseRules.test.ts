import { describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { accountMoney as nairaText } from "../../src/buying/ensureBalance";
import {
  breakdownOf,
  checkCategory,
  containsPattern,
  ExpenseErrors,
  expenseFormSchema,
  expenseTransaction,
  expenseWindow,
  nameTaken,
  reversalOf,
  type ExpenseFormInput,
} from "../../src/expenses/expenseRules";

const form = (patch: Partial<ExpenseFormInput>): ExpenseFormInput => ({ reason: "Fuel", cost: "250", paymentMethodId: "cash", categoryId: null, ...patch });

describe("the expense form", () => {
  it.each<[string, Partial<ExpenseFormInput>, Record<string, string>]>([
    ["blank reason", { reason: "   " }, { reason: "Reason is required" }],
    ["reason of 501", { reason: "x".repeat(501) }, { reason: "Max 500 characters" }],
    ["cost not a number", { cost: "12a" }, { cost: "Enter a valid cost" }],
    ["cost with a decimal comma", { cost: "1,5" }, { cost: "Enter a valid cost" }],
    ["cost in tenths of a cent", { cost: "2.505" }, { cost: "Enter a valid cost" }],
    ["cost empty", { cost: "" }, { cost: "Enter a valid cost" }],
    ["cost zero", { cost: "0" }, { cost: "Cost must be more than 0" }],
    ["cost negative", { cost: -5 }, { cost: "Cost must be more than 0" }],
    ["no account", { paymentMethodId: null }, { paymentMethodId: "Select a payment method" }],
    ["all at once", { reason: "", cost: "abc", paymentMethodId: "" }, { reason: "Reason is required", cost: "Enter a valid cost", paymentMethodId: "Select a payment method" }],
  ])("%s", (_name, patch, errors) => {
    expect(expenseFormSchema(form(patch))).toEqual({ errors, value: null });
  });

  it("trims the reason, keeps 500 characters, reads the typed cost and drops an empty category", () => {
    expect(expenseFormSchema(form({ reason: `  ${"y".repeat(500)} `, cost: " 0.01 ", categoryId: "" })).value).toEqual({
      reason: "y".repeat(500), cost: 0.01, paymentMethodId: "cash", categoryId: null,
    });
    expect(expenseFormSchema(form({ cost: "1,500" })).value?.cost).toBe(1500);
  });
});

describe("categories", () => {
  it.each<[string, string | null, { issue: string | null; name: string; color: string }]>([
    ["  Fuel ", "#ef4444", { issue: null, name: "Fuel", color: "#EF4444" }],
    ["Rent", "#123456", { issue: null, name: "Rent", color: "#6B7280" }],
    ["Rent", null, { issue: null, name: "Rent", color: "#6B7280" }],
    ["   ", "#3B82F6", { issue: "Name is required", name: "", color: "#3B82F6" }],
    ["n".repeat(60), "#3B82F6", { issue: null, name: "n".repeat(60), color: "#3B82F6" }],
    ["n".repeat(61), "#3B82F6", { issue: "Max 60 characters", name: "n".repeat(61), color: "#3B82F6" }],
  ])("%j in %s", (name, color, expected) => {
    expect(checkCategory(name, color)).toEqual(expected);
  });

  it("finds a taken name ignoring case and spaces, never the category itself", () => {
    const others = [{ id: "a", name: "Fuel" }, { id: "b", name: "Électricité" }];
    expect([nameTaken(" fUEL", others), nameTaken("électricité", others), nameTaken("Fuel", others, "a"), nameTaken("Fuels", others)]).toEqual([true, true, false, false]);
  });
});

describe("the money rows", () => {
  const expense = expenseTransaction({ id: "t1", shopId: "s1", expenseId: "e1", paymentMethodId: "pm-cash", paymentMethodTypeId: "type-cash", cost: 2500.5, reason: "Generator fuel", userId: "u1" });

  it("records the cost out of the account and reverses the same amount into the same account", () => {
    expect([expense, reversalOf({ ...expense, note: expense.note }, "t2", "u2")]).toEqual([
      { id: "t1", shop_id: "s1", type: "expense", payment_method_id: "pm-cash", payment_method_type_id: "type-cash", expense_id: "e1", reversed_tx_id: null, amount: 2500.5, note: "Expense: Generator fuel", created_by: "u1" },
      { id: "t2", shop_id: "s1", type: "reversal", payment_method_id: "pm-cash", payment_method_type_id: "type-cash", expense_id: "e1", reversed_tx_id: "t1", amount: 2500.5, note: "Reverse Expense: Expense: Generator fuel", created_by: "u2" },
    ]);
  });

  it.each<[number, string]>([
    [1000, "₦1,000"],
    [1234.567, "₦1,234.57"],
    [-20.5, "−₦20.50"],
    [0, "₦0"],
  ])("shows %d as %s", (n, text) => expect(nairaText(n)).toBe(text));
});

describe("the list", () => {
  it.each<[string, string | null]>([
    ["", null],
    ["  ", null],
    ["fuel", "%fuel%"],
    ["10%", "%10\\%%"],
    ["a_b", "%a\\_b%"],
    ["c:\\x", "%c:\\\\x%"],
  ])("search %j matches as %j", (typed, pattern) => expect(containsPattern(typed)).toBe(pattern));

  it("reads at most three calendar months back, from the later start, to the permitted end or now", () => {
    const now = Date.parse("2026-12-14T10:00:00Z");
    const floor = "2026-09-13T23:00:00.000Z"; // the shop's midnight starting 14 September
    expect(expenseWindow(null, null, now)).toMatchObject({ from: floor, to: "2026-12-14T10:00:00.000Z" });
    expect(expenseWindow("2025-01-01T00:00:00.000Z", null, now).from).toBe(floor);
    expect(expenseWindow("2026-12-01T00:00:00.000Z", "2026-12-05T00:00:00.000Z", now)).toMatchObject({ from: "2026-12-01T00:00:00.000Z", to: "2026-12-05T00:00:00.000Z" });
    expect(Date.parse(expenseWindow(null, null, now).previous.from)).toBeGreaterThanOrEqual(Date.parse(floor));
  });

  it("breaks down by category with shares, uncategorised last", () => {
    expect(
      breakdownOf([
        { categoryId: null, name: null, color: null, total: 600, count: 3 },
        { categoryId: "a", name: "Fuel", color: "#EF4444", total: 300, count: 1 },
        { categoryId: "b", name: "Rent", color: "#6B7280", total: 300.0001, count: 1 },
      ]).map((r) => [r.categoryId, r.percent.toFixed(2)]),
    ).toEqual([["b", "25.00"], ["a", "25.00"], [null, "50.00"]]);
    expect(breakdownOf([{ categoryId: null, name: null, color: null, total: 0, count: 2 }])[0]!.percent).toBe(0);
  });
});

describe("the error text shown", () => {
  const db = (cause?: unknown) => new AppError("Error creating expense: disk I/O error", "DB_ERROR", cause);
  it.each<[string, unknown, string]>([
    ["a refused right at any depth", db(new AppError("no", "NO_PERMISSIONS")), "You do not have permission to perform this action."],
    ["the deepest coded message", new AppError("outer", "API_ERROR", db(new AppError("Not enough money in Cash. It has ₦0; this needs ₦5.", "INSUFFICIENT_BALANCE"))), "Not enough money in Cash. It has ₦0; this needs ₦5."],
    ["only database failures", db(new Error("SQLITE_BUSY")), "fallback"],
    ["nothing at all", null, "fallback"],
  ])("%s", (_name, error, text) => expect(ExpenseErrors.message(error, "fallback")).toBe(text));

  it("stops walking after six levels", () => {
    let e: unknown = new AppError("too deep", "NOT_FOUND");
    for (let i = 0; i < 6; i++) e = db(e);
    expect(ExpenseErrors.message(e, "fallback")).toBe("fallback");
  });
});
