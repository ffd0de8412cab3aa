// A labelled choice among the shop's locations, with an optional first entry for none.
import type { TransferLocation } from "./transferLocations";

interface Props {
  label: string;
  locations: readonly TransferLocation[];
  value: string | null;
  onChange(id: string | null): void;
  /** The entry that stands for no location, when there is one. */
  none?: string;
}

export function LocationSelect({ label, locations, value, onChange, none }: Props) {
  return (
    <label>
      {label}
      <select aria-label={label} value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        {none !== undefined ? <option value="">{none}</option> : null}
        {locations.map((l) => (
          <option key={l.id} value={l.id}>
            {l.name}
          </option>
        ))}
      </select>
    </label>
  );
}
