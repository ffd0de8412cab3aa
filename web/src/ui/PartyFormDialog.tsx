// Adding or editing a party (a customer, a supplier): its typed fields, the rules' messages under
// each, and the save. Page thread only; the caller checks and saves the typed text.
import { useState, type ReactNode } from "react";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

export interface PartyField<K extends string> {
  key: K;
  label: string;
  type?: string;
  multiline?: boolean;
}

interface Props<K extends string> {
  title: string;
  fields: ReadonlyArray<PartyField<K>>;
  start: Record<K, string>;
  /** Checks and saves the typed text: the messages by field when refused, else whether it saved. */
  save(draft: Record<K, string>): Promise<Partial<Record<K, string>> | boolean>;
  onClose(): void;
  /** Further controls under the fields. */
  children?: ReactNode;
}

export function PartyFormDialog<K extends string>({ title, fields, start, save, onClose, children }: Props<K>) {
  const [draft, setDraft] = useState(start);
  const [errors, setErrors] = useState<Partial<Record<K, string>>>({});
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    try {
      const out = await save(draft);
      if (typeof out === "object") return setErrors(out);
      setErrors({});
      if (out) onClose();
    } finally {
      setSaving(false);
    }
  };
  const field = ({ key, label, type = "text", multiline = false }: PartyField<K>) => (
    <label key={key} className="party-field">
      {label}
      {multiline ? (
        <textarea value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} rows={2} aria-invalid={!!errors[key]} />
      ) : (
        <input
          // A number is typed as text, kept as typed: a number box's value is empty for "1,500", which once saved as no number at all.
          type={type === "number" ? "text" : type}
          value={draft[key]}
          onChange={(e) => setDraft({ ...draft, [key]: e.target.value })}
          inputMode={type === "number" ? "decimal" : undefined}
          aria-invalid={!!errors[key]}
        />
      )}
      {errors[key] ? <span className="party-error">{errors[key]}</span> : null}
    </label>
  );
  return (
    <Dialog
      title={title}
      onDismiss={onClose}
      actions={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button busy={saving} onClick={() => void submit()}>
            Save
          </Button>
        </>
      }
    >
      <form className="party-form" onSubmit={(e) => (e.preventDefault(), void submit())}>
        {fields.map(field)}
        {children}
      </form>
    </Dialog>
  );
}
