// Adding or editing a supplier: name, phone, e-mail and address, and for a supplier other than the
// default one the "Offer when restocking" switch (its active flag).
import { useState } from "react";
import { PartyFormDialog, type PartyField } from "../ui/PartyFormDialog";
import { validateSupplier, type SupplierDraft, type SupplierFields } from "./supplierRules";

const FIELDS: ReadonlyArray<PartyField<keyof SupplierDraft>> = [
  { key: "name", label: "Name" },
  { key: "phone", label: "Phone", type: "tel" },
  { key: "email", label: "Email", type: "email" },
  { key: "address", label: "Address" },
];

interface Props {
  /** The supplier being edited; none to add one. */
  start?: SupplierFields & { isActive: boolean; isDefault: boolean };
  onSave(fields: SupplierFields, active: boolean): Promise<boolean>;
  onClose(): void;
}

export function SupplierFormDialog({ start, onSave, onClose }: Props) {
  const [active, setActive] = useState(start?.isActive ?? true);
  const save = async (draft: SupplierDraft) => {
    const checked = validateSupplier(draft);
    if ("error" in checked) return { [checked.field]: checked.error };
    return onSave(checked.fields, active);
  };
  return (
    <PartyFormDialog
      title={start ? "Edit supplier" : "New supplier"}
      fields={FIELDS}
      start={{ name: start?.name ?? "", phone: start?.phone ?? "", email: start?.email ?? "", address: start?.address ?? "" }}
      save={save}
      onClose={onClose}
    >
      {start && !start.isDefault ? (
        <label className="suppliers-switch">
          <input type="checkbox" role="switch" checked={active} onChange={(e) => setActive(e.target.checked)} /> Offer when restocking
        </label>
      ) : null}
    </PartyFormDialog>
  );
}
