// The products screen's location picker, typed price range and "Toggle columns".
import { numberFilterRefusal } from "../ui/NumberFilterBox";
import { useEffect, useMemo, useState } from "react";
import { ProductPagePickers, type Choice } from "../productPage/pagePickers";
import type { ProductColumn, ProductListFilters } from "./productListRepo";
import { priceRangeInput } from "./productsScreenRules";
import { NumberBoxScans } from "../selling/numberBoxScans";

/** "All locations" and the shop's locations (none offered when they cannot be read). */
export function LocationPicker({ shopId, value, onChange }: { shopId: string; value: string | null; onChange(id: string | null): void }) {
  const [locations, setLocations] = useState<Choice[]>([]);
  useEffect(() => {
    let live = true;
    ProductPagePickers.locations(shopId).then(
      (l) => live && setLocations(l),
      () => live && setLocations([]),
    );
    return () => {
      live = false;
    };
  }, [shopId]);
  return (
    <select aria-label="Location" value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
      <option value="">All locations</option>
      {locations.map((l) => (
        <option key={l.id} value={l.id}>{l.name}</option>
      ))}
    </select>
  );
}

const realTimers = { set: (fn: () => void, ms: number) => setTimeout(fn, ms), clear: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>) };

/** "Price range": the typed bounds take effect 2 seconds after the last change. */
export function PriceRangeFilter({ onChange }: { onChange(range: ProductListFilters["priceRange"]): void }) {
  const [min, setMin] = useState("");
  const [max, setMax] = useState("");
  const input = useMemo(() => priceRangeInput((r) => onChange(r), realTimers), [onChange]);
  useEffect(() => () => input.stop(), [input]);
  return (
    <fieldset className="catalogue-range">
      <legend>Price range</legend>
      <input inputMode="decimal" aria-label="Minimum price" placeholder="Min" aria-invalid={numberFilterRefusal(min) ? true : undefined} value={min} onChange={(e) => (setMin(e.target.value), (NumberBoxScans.isPutBack(e) ? input.putBack : input.typed)(e.target.value, max))} />
      <input inputMode="decimal" aria-label="Maximum price" placeholder="Max" aria-invalid={numberFilterRefusal(max) ? true : undefined} value={max} onChange={(e) => (setMax(e.target.value), (NumberBoxScans.isPutBack(e) ? input.putBack : input.typed)(min, e.target.value))} />
      {numberFilterRefusal(min) ?? numberFilterRefusal(max) ? <small className="ui-refusal" role="alert">{numberFilterRefusal(min) ?? numberFilterRefusal(max)}</small> : null}
    </fieldset>
  );
}

/** "Toggle columns": one tick per optional column offered. */
export function ColumnToggle({ offered, columns, onToggle }: {
  offered: ReadonlyArray<[ProductColumn, string]>;
  columns: Record<ProductColumn, boolean>;
  onToggle(c: ProductColumn): void;
}) {
  return (
    <details className="catalogue-columns">
      <summary>Toggle columns</summary>
      <div className="catalogue-columns-menu">
        {offered.map(([key, label]) => (
          <label key={key}>
            <input type="checkbox" checked={columns[key]} onChange={() => onToggle(key)} /> {label}
          </label>
        ))}
      </div>
    </details>
  );
}
