// Small pieces both stock-removal lists show: the location picker and a failed read with its retry.
import { useStartupStore } from "../app/startupStore";
import { Button } from "../ui/Button";
import { EXPIRY_TEXTS } from "./expiryRules";
import { NO_LOCATIONS } from "./removedItemsRules";

/** The person's locations, "All Locations" first. */
export function LocationSelect({ value, onChange }: { value: string | null; onChange: (id: string | null) => void }) {
  const locations = useStartupStore((s) => s.data?.locations ?? NO_LOCATIONS);
  return (
    <label>
      Location
      <select value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{EXPIRY_TEXTS.allLocations}</option>
        {locations.map((l) => (
          <option key={l.id} value={l.id}>
            {l.name}
          </option>
        ))}
      </select>
    </label>
  );
}

export function ReadFailure({ text, onRetry }: { text: string | null; onRetry: () => void }) {
  if (!text) return null;
  return (
    <p className="removals-error" role="alert">
      {text}
      <Button variant="secondary" onClick={onRetry}>
        Try again
      </Button>
    </p>
  );
}
