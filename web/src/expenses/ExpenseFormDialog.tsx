// Adding an expense (reason, cost, the account it is paid from, a category) or editing one, where only
// the reason and the category can change: the cost and account stay as the money rows recorded them.
import { useState } from "react";
import { showToast } from "../ui/toast";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import type { PayMethod } from "../selling/checkoutPay";
import type { ExpenseCategory } from "./expenseCategoriesRepo";
import { ExpenseFlows } from "./expenseFlows";
import type { Expense } from "./expensesRepo";
import { ExpenseErrors, expenseFormSchema, EXPENSE_TEXTS } from "./expenseRules";

export function ExpenseFormDialog({
  shopId,
  userId,
  editing,
  methods,
  categories,
  onDone,
}: {
  shopId: string;
  userId: string;
  /** The expense edited; null to add one. */
  editing: Expense | null;
  methods: readonly PayMethod[];
  categories: readonly ExpenseCategory[];
  onDone: (saved: boolean) => void;
}) {
  const [reason, setReason] = useState(editing?.reason ?? "");
  const [cost, setCost] = useState(editing ? String(editing.cost) : "");
  const [methodId, setMethodId] = useState<string>(editing?.paymentMethodId ?? methods.find((m) => m.is_default)?.id ?? methods[0]?.id ?? "");
  const [categoryId, setCategoryId] = useState(editing?.categoryId ?? "");
  const [tried, setTried] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const { errors } = expenseFormSchema({ reason, cost: editing ? editing.cost : cost, paymentMethodId: editing ? "kept" : methodId, categoryId });
  // A cost that is no amount is said at once, beside its box; what is missing is said once Save is tried.
  const costNoAmount = !editing && cost.trim() !== "" && errors.cost === EXPENSE_TEXTS.costInvalid ? errors.cost : undefined;
  const shown = tried ? errors : { cost: costNoAmount };

  const save = async () => {
    setTried(true);
    if (Object.keys(errors).length > 0) return;
    setBusy(true);
    setFailure(null);
    try {
      if (editing) await ExpenseFlows.update(shopId, userId, editing.id, reason, categoryId || null);
      else await ExpenseFlows.add(shopId, userId, { reason, cost, paymentMethodId: methodId, categoryId: categoryId || null });
      showToast(editing ? EXPENSE_TEXTS.updated : EXPENSE_TEXTS.added);
      onDone(true);
    } catch (e) {
      setFailure(editing ? EXPENSE_TEXTS.updateFormFailed : EXPENSE_TEXTS.addFormFailed);
      showToast(ExpenseErrors.message(e, EXPENSE_TEXTS.somethingWrong), "error");
      setBusy(false);
    }
  };

  return (
    <Dialog
      title={editing ? "Edit expense" : "Add expense"}
      onDismiss={() => onDone(false)}
      actions={
        <>
          <Button variant="secondary" onClick={() => onDone(false)}>
            Cancel
          </Button>
          <Button busy={busy} onClick={() => void save()}>
            {editing ? "Save" : "Add expense"}
          </Button>
        </>
      }
    >
      <div className="expenses-form">
        <label>
          Reason
          <input value={reason} maxLength={500} onChange={(e) => setReason(e.target.value)} aria-invalid={!!shown.reason} />
        </label>
        {shown.reason ? <small>{shown.reason}</small> : null}
        <label>
          Cost
          <input inputMode="decimal" value={cost} disabled={!!editing} onChange={(e) => setCost(e.target.value)} aria-invalid={!!shown.cost} />
        </label>
        {shown.cost ? <small>{shown.cost}</small> : null}
        <label>
          Payment method
          <select value={methodId} disabled={!!editing} onChange={(e) => setMethodId(e.target.value)} aria-invalid={!!shown.paymentMethodId}>
            {editing && !methods.some((m) => m.id === methodId) ? <option value={methodId}>{editing.paymentMethodName ?? ""}</option> : null}
            {editing ? null : <option value="">Select a payment method</option>}
            {methods.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </label>
        {shown.paymentMethodId ? <small>{shown.paymentMethodId}</small> : null}
        <label>
          Category
          <select value={categoryId} onChange={(e) => setCategoryId(e.target.value)}>
            <option value="">No category</option>
            {categories.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        {failure ? (
          <p className="expenses-error" role="alert">
            {failure}
          </p>
        ) : null}
      </div>
    </Dialog>
  );
}
