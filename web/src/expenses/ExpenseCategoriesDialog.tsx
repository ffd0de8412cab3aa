// The shop's expense categories: add one, rename or recolour one, and delete one with a second press
// (offered only to roles that may delete expenses). Its expenses stay, uncategorised.
import { useState } from "react";
import { showToast } from "../ui/toast";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { ExpenseCategoryFlows, type ExpenseCategory } from "./expenseCategoriesRepo";
import { checkCategory, DEFAULT_CATEGORY_COLOR, EXPENSE_CATEGORY_COLORS, EXPENSE_TEXTS } from "./expenseRules";
import { cutToCharacters } from "../ui/characters";

/** The duplicate-name message itself; any other failure the plain retry text. */
const failureText = (e: unknown, fallback: string) => ((e as { code?: unknown } | null)?.code === "DUPLICATE_NAME" ? EXPENSE_TEXTS.duplicateName : fallback);

export function ExpenseCategoriesDialog({
  shopId,
  userId,
  categories,
  canAdd,
  canEdit,
  canDelete,
  onChanged,
  onClose,
}: {
  shopId: string;
  userId: string;
  categories: readonly ExpenseCategory[];
  canAdd: boolean;
  canEdit: boolean;
  canDelete: boolean;
  onChanged: () => void;
  onClose: () => void;
}) {
  const [editing, setEditing] = useState<ExpenseCategory | "new" | null>(null);
  const [name, setName] = useState("");
  const [color, setColor] = useState<string>(DEFAULT_CATEGORY_COLOR);
  const [armed, setArmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const issue = checkCategory(name, color).issue;

  const open = (c: ExpenseCategory | "new") => {
    setEditing(c);
    setName(c === "new" ? "" : c.name);
    setColor(c === "new" ? DEFAULT_CATEGORY_COLOR : c.color);
    setArmed(false);
    setFailure(null);
  };

  const run = async (work: () => Promise<unknown>, done: string, fallback: string) => {
    setBusy(true);
    setFailure(null);
    try {
      await work();
      showToast(done);
      setEditing(null);
      onChanged();
    } catch (e) {
      setFailure(failureText(e, fallback));
    } finally {
      setBusy(false);
      setArmed(false);
    }
  };

  const save = () =>
    editing === "new"
      ? run(() => ExpenseCategoryFlows.add(shopId, userId, { name, color }), EXPENSE_TEXTS.categoryAdded, EXPENSE_TEXTS.categoryAddFailed)
      : editing
        ? run(() => ExpenseCategoryFlows.update(shopId, userId, editing.id, { name, color }), EXPENSE_TEXTS.categoryUpdated, EXPENSE_TEXTS.categoryUpdateFailedShown)
        : Promise.resolve();

  const remove = () => {
    if (!editing || editing === "new") return;
    if (!armed) return setArmed(true);
    void run(() => ExpenseCategoryFlows.delete(shopId, userId, editing.id), EXPENSE_TEXTS.categoryDeleted, EXPENSE_TEXTS.categoryDeleteFailedShown);
  };

  return (
    <Dialog
      title={editing === "new" ? "Add category" : editing ? "Edit category" : "Expense categories"}
      onDismiss={onClose}
      actions={
        editing ? (
          <>
            {editing !== "new" && canDelete ? (
              <Button variant="secondary" busy={busy && armed} onClick={remove}>
                {armed ? "Confirm delete" : "Delete category"}
              </Button>
            ) : null}
            <Button variant="secondary" onClick={() => setEditing(null)}>
              Cancel
            </Button>
            <Button busy={busy && !armed} disabled={issue !== null} onClick={() => void save()}>
              {editing === "new" ? "Add" : "Save"}
            </Button>
          </>
        ) : (
          <>
            {canAdd ? (
              <Button variant="secondary" onClick={() => open("new")}>
                Add category
              </Button>
            ) : null}
            <Button onClick={onClose}>Done</Button>
          </>
        )
      }
    >
      {editing ? (
        <div className="expenses-form">
          <label>
            Name
            <input value={name} onChange={(e) => setName(cutToCharacters(e.target.value, 80))} aria-invalid={issue !== null && name !== ""} />
          </label>
          {issue && name !== "" ? <small>{issue}</small> : null}
          <div className="expenses-colors" role="group" aria-label="Colour">
            {EXPENSE_CATEGORY_COLORS.map((c) => (
              <button key={c.value} type="button" title={c.name} aria-label={c.name} aria-pressed={color === c.value} style={{ background: c.value }} onClick={() => setColor(c.value)} />
            ))}
          </div>
          {failure ? (
            <p className="expenses-error" role="alert">
              {failure}
            </p>
          ) : null}
        </div>
      ) : categories.length === 0 ? (
        <p className="expenses-muted">No categories yet.</p>
      ) : (
        <ul className="expenses-categories">
          {categories.map((c) => (
            <li key={c.id}>
              <span className="expenses-dot" style={{ background: c.color }} />
              <span className="expenses-grow">{c.name}</span>
              {canEdit || canDelete ? (
                <button type="button" className="expenses-link" onClick={() => open(c)}>
                  Edit
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
