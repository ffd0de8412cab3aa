// The fields the request dialogs share: who the request goes to, and a labelled text.
import type { AskPerson } from "./askRules";
import { ASKS_COPY } from "./askRules";

export function People({ people, to, error, onChoose }: { people: AskPerson[]; to: string | null; error: string | null; onChoose(id: string): void }) {
  if (error) return <p role="alert" className="asks-error">{error}</p>;
  return (
    <label className="asks-field">
      <span>{ASKS_COPY.sendTo}</span>
      <select value={to ?? ""} onChange={(e) => onChoose(e.target.value)}>
        {people.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
    </label>
  );
}

export function Field({ label, value, placeholder, onChange, error }: { label: string; value: string; placeholder?: string; onChange(v: string): void; error?: string | null }) {
  return (
    <label className="asks-field">
      <span>{label}</span>
      <input aria-label={label} placeholder={placeholder} aria-invalid={error ? true : undefined} value={value} onChange={(e) => onChange(e.target.value)} />
      {error ? <small role="alert" className="asks-error">{error}</small> : null}
    </label>
  );
}
