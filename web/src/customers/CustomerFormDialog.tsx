// Adding or editing a customer: the form's fields, its rules shown under each field, and the save.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { checkCustomerForm, type CustomerFieldName, type CustomerFields } from "./customerRules";

const EMPTY: CustomerFields = { name: "", phone: null, email: null, address_details: null, default_discount: 0, owing_cap: null };

interface Props {
  /** The customer being edited; none to add one. */
  start?: CustomerFields;
  onSave(fields: CustomerFields): Promise<boolean>;
  onClose(): void;
}

export function CustomerFormDialog({ start, onSave, onClose }: Props) {
  const s = start ?? EMPTY;
  const [draft, setDraft] = useState({
    name: s.name, phone: s.phone ?? "", email: s.email ?? "", address_details: s.address_details ?? "",
    default_discount: s.default_discount ? String(s.default_discount) : "", owing_cap: s.owing_cap == null ? "" : String(s.owing_cap),
  });
  const [errors, setErrors] = useState<Partial<Record<CustomerFieldName, string>>>({});
  const [saving, setSaving] = useState(false);
  const field = (key: keyof typeof draft, label: string, type = "text", multiline = false) => (
    <label className="customers-field">
      {label}
      {multiline ? (
        <textarea value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} rows={2} />
      ) : (
        <input type={type} value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} inputMode={type === "number" ? "decimal" : undefined} />
      )}
      {errors[key] ? <span className="customers-error">{errors[key]}</span> : null}
    </label>
  );
  const save = async () => {
    const checked = checkCustomerForm(draft);
    if (!checked.ok) return setErrors(checked.errors);
    setErrors({});
    setSaving(true);
    const ok = await onSave(checked.value);
    setSaving(false);
    if (ok) onClose();
  };
  return (
    <Dialog
      title={start ? "Edit customer" : "Add customer"}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button busy={saving} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <form className="customers-form" onSubmit={(e) => (e.preventDefault(), void save())}>
        {field("name", "Full name")}
        {field("phone", "Phone")}
        {field("email", "Email", "email")}
        {field("address_details", "Address", "text", true)}
        {field("default_discount", "Default discount (%)", "number")}
        {field("owing_cap", "Owing cap (blank for no limit)", "number")}
      </form>
    </Dialog>
  );
}
