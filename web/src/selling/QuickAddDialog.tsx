// "New product": quick add's four fields and "Add to sale". The view is pure; the host binds the store.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { QUICK_ADD_COPY, QuickAddActions, useQuickAddStore, type QuickAddFields, type QuickAddProducts, type QuickAddState } from "./quickAdd";

export interface QuickAddDialogViewProps {
  state: QuickAddState;
  onField(field: keyof QuickAddFields, value: string): void;
  onSave(): void;
  onClose(): void;
}

const FIELDS: Array<[keyof QuickAddFields, string, string]> = [
  ["name", QUICK_ADD_COPY.name, "text"],
  ["price", QUICK_ADD_COPY.price, "text"],
  ["stock", QUICK_ADD_COPY.stock, "text"],
  ["barcode", QUICK_ADD_COPY.barcode, "text"],
];

export function QuickAddDialogView({ state, onField, onSave, onClose }: QuickAddDialogViewProps) {
  if (!state.isOpen) return null;
  return (
    <Dialog
      title={QUICK_ADD_COPY.title}
      onDismiss={state.isSaving ? undefined : onClose}
      actions={
        <Button busy={state.isSaving} onClick={onSave}>
          {state.isSaving ? QUICK_ADD_COPY.saving : QUICK_ADD_COPY.save}
        </Button>
      }
    >
      <p>{QUICK_ADD_COPY.hint}</p>
      {FIELDS.map(([field, label, type]) => (
        // Each field's name on its own line above its box, as the other quick-add forms lay them out:
        // side by side, the names ran into one another and broke ("In" / "stock").
        <label key={field} className="party-field">
          {label}
          <input type={type} inputMode={field === "price" || field === "stock" ? "decimal" : undefined} value={state.fields[field]} disabled={state.isSaving} onChange={(e) => onField(field, e.target.value)} />
        </label>
      ))}
      {state.error ? <p role="alert">{state.error}</p> : null}
    </Dialog>
  );
}

export function QuickAddHost({ products }: { products: QuickAddProducts }) {
  const state = useQuickAddStore();
  return (
    <QuickAddDialogView
      state={state}
      onField={QuickAddActions.setField}
      onClose={QuickAddActions.close}
      onSave={() => void QuickAddActions.save(products).then((text) => text && showToast(text))}
    />
  );
}
