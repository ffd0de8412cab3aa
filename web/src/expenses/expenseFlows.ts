// `ExpenseFlows`: what the expense form and list ask for, checked by the form's rules before the
// repository is called. Page thread only; stateless.
import { AppError } from "../api/errors";
import { ExpensesDbRepo } from "./expensesRepo";
import { expenseFormSchema, type ExpenseFormInput } from "./expenseRules";

export const ExpenseFlows = {
  /** Records the expense and its money-out row; refuses a form with a problem before anything is read. */
  async add(shopId: string, userId: string, input: ExpenseFormInput): Promise<{ expenseId: string; transactionId: string }> {
    const { errors, value } = expenseFormSchema(input);
    if (!value) throw new AppError(Object.values(errors)[0] ?? "Invalid expense", "VALIDATION_ERROR");
    return ExpensesDbRepo.createExpense({ shopId, userId, ...value });
  },
  /** Only the reason and category; a reason the form would refuse is refused here too. */
  async update(shopId: string, userId: string, expenseId: string, reason: string, categoryId: string | null): Promise<void> {
    const issue = expenseFormSchema({ reason, cost: 1, paymentMethodId: "kept", categoryId }).errors.reason;
    if (issue) throw new AppError(issue, "VALIDATION_ERROR");
    await ExpensesDbRepo.updateExpense(shopId, userId, expenseId, { reason, categoryId });
  },
  delete: (shopId: string, userId: string, expenseId: string) => ExpensesDbRepo.deleteExpense(shopId, userId, expenseId),
};
