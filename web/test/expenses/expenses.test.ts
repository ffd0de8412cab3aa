// Expenses on the till's own database: the expense and its money row written together, the account's
// balance down and back up when it is deleted, categories, and the list with its figures.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { ExpenseCategoryFlows } from "../../src/expenses/expenseCategoriesRepo";
import { ExpenseFlows } from "../../src/expenses/expenseFlows";
import { ExpensesDbRepo } from "../../src/expenses/expensesRepo";
import { EXPENSE_LIST_FILTERS, type ExpenseFilters } from "../../src/expenses/expenseRules";

let d: NativeDouble;
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
const role = (user: string, mask: number, own = 0) => {
  ins("roles", { id: `r-${user}`, shop_id: "s1", name: user, slug: user });
  ins("role_permissions", { id: `rp-${user}`, role_id: `r-${user}`, resource: "expenses", actions_mask: mask, shop_id: "s1", view_own_records: own });
  ins("user_shop_roles", { id: `usr-${user}`, user_id: user, shop_id: "s1", role_id: `r-${user}` });
};

beforeEach(async () => {
  d = await bootedDouble();
  ins("users", { id: "boss", full_name: "Amara Okafor", email: "boss@shop.test" });
  role("boss", 15);
  role("clerk", 7, 1);
  role("viewer", 1);
  ins("shop_payment_methods", { id: "cash", shop_id: "s1", type_id: "type-cash", name: "Cash drawer" });
  ins("shop_payment_methods", { id: "bank", shop_id: "s1", type_id: "type-bank", name: "" });
  ins("transactions", { id: "fund", shop_id: "s1", type: "funding", payment_method_id: "cash", payment_method_type_id: "type-cash", amount: 1000, created_by: "boss" });
});
afterEach(() => d.close());

const balance = (account: string) => (d.db.prepare("SELECT SUM(balance) AS b FROM transaction_balance_view WHERE payment_method_id = ?").get(account) as { b: number | null }).b ?? 0;
const money = () => d.db.prepare("SELECT type, payment_method_id, payment_method_type_id, expense_id, reversed_tx_id, amount, note, created_by FROM transactions WHERE id <> 'fund' ORDER BY created_at, type DESC").all();
const outboxTables = () => (d.db.prepare("SELECT table_name FROM sync_outbox ORDER BY id").all() as Array<{ table_name: string }>).map((r) => r.table_name);
const filters = (patch: Partial<ExpenseFilters> = {}): ExpenseFilters => ({ ...EXPENSE_LIST_FILTERS, ...patch });
const add = (reason: string, cost: number | string, user = "boss", account = "cash", categoryId: string | null = null) =>
  ExpenseFlows.add("s1", user, { reason, cost, paymentMethodId: account, categoryId });

describe("recording and deleting an expense", () => {
  it("writes the expense with its money row, takes the cost from the account and gives it back on delete", async () => {
    const made = await add("  Generator fuel ", "300");
    expect(d.db.prepare("SELECT id, shop_id, reason, cost, created_by, updated_by, expense_category_id FROM expenses").all()).toEqual([
      { id: made.expenseId, shop_id: "s1", reason: "Generator fuel", cost: 300, created_by: "boss", updated_by: "boss", expense_category_id: null },
    ]);
    expect(outboxTables()).toEqual(["expenses", "transactions"]);
    expect(balance("cash")).toBe(700);

    await ExpenseFlows.delete("s1", "boss", made.expenseId);
    expect(money()).toEqual([
      { type: "expense", payment_method_id: "cash", payment_method_type_id: "type-cash", expense_id: made.expenseId, reversed_tx_id: null, amount: 300, note: "Expense: Generator fuel", created_by: "boss" },
      { type: "reversal", payment_method_id: "cash", payment_method_type_id: "type-cash", expense_id: made.expenseId, reversed_tx_id: made.transactionId, amount: 300, note: "Reverse Expense: Expense: Generator fuel", created_by: "boss" },
    ]);
    expect(balance("cash")).toBe(1000);
    expect(d.db.prepare("SELECT deleted_at IS NOT NULL AS gone FROM expenses").get()).toEqual({ gone: 1 });
    await expect(ExpenseFlows.delete("s1", "boss", made.expenseId)).rejects.toMatchObject({ code: "NOT_FOUND", message: "Expense not found" });
    expect(balance("cash")).toBe(1000);
  });

  it("deletes an expense that has no money row without writing a reversal", async () => {
    ins("expenses", { id: "old", shop_id: "s1", reason: "Synced without its row", cost: 50, created_by: "boss" });
    await ExpenseFlows.delete("s1", "boss", "old");
    expect(money()).toEqual([]);
    expect(balance("cash")).toBe(1000);
  });

  it("writes nothing when the money row cannot be written", async () => {
    d.db.exec("CREATE TRIGGER no_money BEFORE INSERT ON transactions WHEN NEW.note = 'Expense: boom' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    await expect(add("boom", 10)).rejects.toMatchObject({ code: "DB_ERROR", message: expect.stringMatching(/^Error creating expense: .*disk full/) });
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM expenses").get()).toEqual({ n: 0 });
    expect(outboxTables()).toEqual([]);
  });

  it.each<[string, () => Promise<unknown>, Record<string, string>]>([
    ["an account short of the cost", () => add("Rent", 1000.01), { code: "INSUFFICIENT_BALANCE", message: "Not enough money in Cash drawer. It has ₦1,000; this needs ₦1,000.01." }],
    ["an account without a name", () => add("Rent", 5, "boss", "bank"), { code: "INSUFFICIENT_BALANCE", message: "Not enough money in this account. It has ₦0; this needs ₦5." }],
    ["an unknown account", () => add("Rent", 5, "boss", "gone"), { code: "NOT_FOUND", message: "Payment method not found" }],
    ["a role that may only look", () => add("Rent", 5, "viewer"), { code: "NO_PERMISSIONS" }],
    ["a form with a problem", () => add("Rent", "0"), { code: "VALIDATION_ERROR", message: "Cost must be more than 0" }],
    ["a delete without the right", () => ExpenseFlows.delete("s1", "clerk", "any"), { code: "NO_PERMISSIONS" }],
  ])("refuses %s and writes nothing", async (_name, act, failure) => {
    await expect(act()).rejects.toMatchObject(failure);
    expect(outboxTables()).toEqual([]);
    expect(balance("cash")).toBe(1000);
  });

  it("an edit changes the reason and category, never the cost or the account", async () => {
    const made = await add("Fuel", 120);
    const fuel = await ExpenseCategoryFlows.add("s1", "boss", { name: "Fuel", color: "#EF4444" });
    await ExpenseFlows.update("s1", "boss", made.expenseId, "  Diesel ", fuel.id);
    const page = await ExpensesDbRepo.getExpenses("s1", filters(), 1, "boss");
    expect(page.data.map((e) => [e.reason, e.cost, e.paymentMethodName, e.categoryName])).toEqual([["Diesel", 120, "Cash drawer", "Fuel"]]);
    expect(balance("cash")).toBe(880);
    await expect(ExpenseFlows.update("s1", "boss", "nope", "x", null)).rejects.toMatchObject({ code: "NOT_FOUND", message: "Expense not found" });
    await expect(ExpenseFlows.update("s1", "boss", made.expenseId, "  ", null)).rejects.toMatchObject({ code: "VALIDATION_ERROR", message: "Reason is required" });
  });
});

describe("categories", () => {
  it("keeps names unique ignoring case, lists them by name, and a deleted one leaves its expenses uncategorised and last", async () => {
    const rent = await ExpenseCategoryFlows.add("s1", "boss", { name: "rent", color: "#3B82F6" });
    const fuel = await ExpenseCategoryFlows.add("s1", "boss", { name: "Fuel", color: "#EF4444" });
    await expect(ExpenseCategoryFlows.add("s1", "boss", { name: " RENT ", color: "#3B82F6" })).rejects.toMatchObject({
      code: "DUPLICATE_NAME", message: "A category with this name already exists.",
    });
    await expect(ExpenseCategoryFlows.update("s1", "boss", fuel.id, { name: "Rent", color: "#EF4444" })).rejects.toMatchObject({ code: "DUPLICATE_NAME" });
    await ExpenseCategoryFlows.update("s1", "boss", rent.id, { name: "Shop rent", color: "#A855F7" });
    expect(await ExpenseCategoryFlows.list("s1")).toEqual([
      { id: fuel.id, name: "Fuel", color: "#EF4444" },
      { id: rent.id, name: "Shop rent", color: "#A855F7" },
    ]);

    await add("Diesel", 300, "boss", "cash", fuel.id);
    await add("December", 500, "boss", "cash", rent.id);
    await add("Tea", 100);
    const shares = async () => (await ExpensesDbRepo.getCategoryBreakdown("s1", filters(), "boss")).map((b) => [b.name, b.total, b.count, Math.round(b.percent)]);
    expect(await shares()).toEqual([["Shop rent", 500, 1, 56], ["Fuel", 300, 1, 33], [null, 100, 1, 11]]);

    await expect(ExpenseCategoryFlows.delete("s1", "clerk", fuel.id)).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
    await ExpenseCategoryFlows.delete("s1", "boss", fuel.id);
    expect(await shares()).toEqual([["Shop rent", 500, 1, 56], [null, 400, 2, 44]]);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM expenses WHERE expense_category_id IS NOT NULL").get()).toEqual({ n: 1 });
    expect((await ExpenseCategoryFlows.list("s1")).map((c) => c.name)).toEqual(["Shop rent"]);
  });
});

describe("the list", () => {
  it("pages by 20 newest first, with the window's figures and names; filters and sorts through bound values", async () => {
    for (let i = 1; i <= 21; i++) await add(i === 7 ? "Promo 10% off" : i === 8 ? "Promo 100 off" : `Item ${i}`, i);
    ins("expenses", { id: "stranger", shop_id: "s1", reason: "By someone gone", cost: 4, created_by: "ghost" });
    ins("expenses", { id: "ancient", shop_id: "s1", reason: "Too old", cost: 9, created_by: "boss", created_at: new Date(Date.now() - 200 * 86_400_000).toISOString() });

    const first = await ExpensesDbRepo.getExpenses("s1", filters(), 1, "boss");
    expect([first.data.length, first.has_more, first.kpis.current]).toEqual([20, true, { count: 22, totalCost: 235, avgCost: 235 / 22 }]);
    const second = await ExpensesDbRepo.getExpenses("s1", filters(), 2, "boss");
    expect(second.data.map((e) => e.id).filter((id) => first.data.some((f) => f.id === id))).toEqual([]);
    expect([...first.data, ...second.data].find((e) => e.id === "stranger")).toMatchObject({ createdByName: "", paymentMethodName: null });

    const reasons = async (f: Partial<ExpenseFilters>, user = "boss") => (await ExpensesDbRepo.getExpenses("s1", filters(f), 1, user)).data.map((e) => e.reason);
    expect(await reasons({ search: "%" })).toEqual(["Promo 10% off"]);
    expect(await reasons({ search: "_" })).toEqual([]);
    expect(await reasons({ costMin: 19, costMax: 20, sort: "cost", sortDir: "asc" })).toEqual(["Item 19", "Item 20"]);
    expect((await reasons({ sort: "reason", sortDir: "asc" })).slice(0, 2)).toEqual(["By someone gone", "Item 1"]);
    expect(await reasons({ createdBy: "ghost" })).toEqual(["By someone gone"]);
    // The clerk's role shows only their own records, whatever creator is asked for.
    await add("Clerk's taxi", 3, "clerk");
    expect(await reasons({ createdBy: "boss" }, "clerk")).toEqual(["Clerk's taxi"]);
    await expect(ExpensesDbRepo.getExpenses("s1", filters(), 1, "nobody")).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
  });
});
