// Adding or editing a supplier: name, phone, e-mail and address, and for a supplier other than the
// default one the "Offer when restocking" switch (its active flag).
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { validateSupplier, type SupplierDraft, type SupplierFields } from "./supplierRules";

interface Props {
  /** The supplier being edited; none to add one. */
  start?: SupplierFields & { isActive: boolean; isDefault: boolean };
  onSave(fields: SupplierFields, active: boolean): Promise<boolean>;
  onClose(): void;
}

export function SupplierFormDialog({ start, onSave, onClose }: Props) {
  const [draft, setDraft] = useState<SupplierDraft>({
    name: start?.name ?? "", phone: start?.phone ?? "", email: start?.email ?? "", address: start?.address ?? "",
  });
  const [active, setActive] = useState(start?.isActive ?? true);
  const [error, setError] = useState<{ field: keyof SupplierDraft; text: string } | null>(null);
  const [saving, setSaving] = useState(false);
  const field = (key: keyof SupplierDraft, label: string, type = "text") => (
    <label className="suppliers-field">
      {label}
      <input type={type} value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} aria-invalid={error?.field === key} />
      {error?.field === key ? <span className="suppliers-error">{error.text}</span> : null}
    </label>
  );
  const save = async () => {
    const checked = validateSupplier(draft);
    if ("error" in checked) return setError({ field: checked.field, text: checked.error });
    setError(null);
    setSaving(true);
    const ok = await onSave(checked.fields, active);
    setSaving(false);
    if (ok) onClose();
  };
  return (
    <Dialog
      title={start ? "Edit supplier" : "New supplier"}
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
      <form className="suppliers-form" onSubmit={(e) => (e.preventDefault(), void save())}>
        {field("name", "Name")}
        {field("phone", "Phone", "tel")}
        {field("email", "Email", "email")}
        {field("address", "Address")}
        {start && !start.isDefault ? (
          <label className="suppliers-switch">
            <input type="checkbox" role="switch" checked={active} onChange={(e) => setActive(e.target.checked)} /> Offer when restocking
          </label>
        ) : null}
      </form>
    </Dialog>
  );
}
