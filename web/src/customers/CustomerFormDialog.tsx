// Adding or editing a customer: the form's fields, its rules shown under each field, and the save.
import { PartyFormDialog, type PartyField } from "../ui/PartyFormDialog";
import { checkCustomerForm, type CustomerFields } from "./customerRules";

const EMPTY: CustomerFields = { name: "", phone: null, email: null, address_details: null, default_discount: 0, owing_cap: null };

type Typed = "name" | "phone" | "email" | "address_details" | "default_discount" | "owing_cap";
const FIELDS: ReadonlyArray<PartyField<Typed>> = [
  { key: "name", label: "Full name" },
  { key: "phone", label: "Phone" },
  { key: "email", label: "Email", type: "email" },
  { key: "address_details", label: "Address", multiline: true },
  { key: "default_discount", label: "Default discount (%)", type: "number" },
  { key: "owing_cap", label: "Owing cap (blank for no limit)", type: "number" },
];

interface Props {
  /** The customer being edited; none to add one. */
  start?: CustomerFields;
  onSave(fields: CustomerFields): Promise<boolean>;
  onClose(): void;
}

export function CustomerFormDialog({ start, onSave, onClose }: Props) {
  const s = start ?? EMPTY;
  const save = async (draft: Record<Typed, string>) => {
    const checked = checkCustomerForm(draft);
    return checked.ok ? onSave(checked.value) : checked.errors;
  };
  return (
    <PartyFormDialog
      title={start ? "Edit customer" : "Add customer"}
      fields={FIELDS}
      start={{
        name: s.name, phone: s.phone ?? "", email: s.email ?? "", address_details: s.address_details ?? "",
        default_discount: s.default_discount ? String(s.default_discount) : "", owing_cap: s.owing_cap == null ? "" : String(s.owing_cap),
      }}
      save={save}
      onClose={onClose}
    />
  );
}
