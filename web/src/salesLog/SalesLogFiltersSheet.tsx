// The sales log's filters sheet: the end date, seller, location, item and amount range. Each choice
// applies as it is made, as the filters over the list do; the sheet only holds what is being typed.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { SalesLogChoices, type Choice } from "./salesLogChoices";
import { dayOf, endOfDay, type SalesLogFilters } from "./salesLogRules";
import { SalesLogFilterActions, SalesLogFiltersSheetActions } from "./salesLogStore";

const ITEM_SEARCH_MIN = 2;

/** A number field that keeps what is typed ("1." stays) and follows the filter when it changes elsewhere. */
function AmountField({ label, value, onText }: { label: string; value: number | null; onText(text: string): void }) {
  const [text, setText] = useState(value === null ? "" : String(value));
  useEffect(() => {
    if ((text.trim() === "" ? null : Number(text)) !== value) setText(value === null ? "" : String(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);
  return (
    <label className="saleslog-field">
      {label}
      <input type="number" min="0" inputMode="decimal" value={text} onChange={(e) => (setText(e.target.value), onText(e.target.value))} />
    </label>
  );
}

function ItemField({ shopId, f }: { shopId: string; f: SalesLogFilters }) {
  const [text, setText] = useState("");
  const [found, setFound] = useState<Choice[]>([]);
  useEffect(() => {
    if (text.trim().length < ITEM_SEARCH_MIN) return setFound([]);
    let live = true;
    void SalesLogChoices.items(shopId, text).then((c) => live && setFound(c));
    return () => {
      live = false;
    };
  }, [shopId, text]);
  if (f.itemId) {
    return (
      <div className="saleslog-field">
        Item
        <span className="saleslog-chip">
          {f.itemName ?? f.itemId}
          <button type="button" aria-label="Clear item" onClick={() => SalesLogFilterActions.forItem(null)}>×</button>
        </span>
      </div>
    );
  }
  return (
    <div className="saleslog-field saleslog-item-field">
      <label>
        Item
        <input type="search" placeholder="Search items" value={text} onChange={(e) => setText(e.target.value)} />
      </label>
      {found.length ? (
        <ul className="saleslog-found" role="listbox" aria-label="Items">
          {found.map((c) => (
            <li key={c.id}>
              <button type="button" role="option" aria-selected={false} onClick={() => (SalesLogFilterActions.forItem(c), setText(""))}>
                {c.label}
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function SalesLogFiltersSheet({ shopId, f }: { shopId: string; f: SalesLogFilters }) {
  const [sellers, setSellers] = useState<Choice[]>([]);
  const [locations, setLocations] = useState<Choice[]>([]);
  useEffect(() => {
    void SalesLogChoices.sellers(shopId).then(setSellers);
    void SalesLogChoices.locations(shopId).then(setLocations);
  }, [shopId]);
  return (
    <section className="saleslog-sheet" aria-label="Filters">
      <label className="saleslog-field">
        To
        <input
          type="date"
          value={f.dateTo ? dayOf(f.dateTo) : ""}
          // The chosen day is included to its last instant.
          min={f.dateFrom ? dayOf(f.dateFrom) : undefined}
          onChange={(e) => SalesLogFilterActions.range(f.dateFrom, e.target.value ? endOfDay(e.target.value) : null)}
        />
      </label>
      <label className="saleslog-field">
        Sold by
        <select value={f.soldBy ?? ""} onChange={(e) => SalesLogFilterActions.set("soldBy", e.target.value || null)}>
          <option value="">Everyone</option>
          {sellers.map((c) => (
            <option key={c.id} value={c.id}>{c.label}</option>
          ))}
        </select>
      </label>
      <label className="saleslog-field">
        Location
        <select value={f.locationId ?? ""} onChange={(e) => SalesLogFilterActions.set("locationId", e.target.value || null)}>
          <option value="">All locations</option>
          {locations.map((c) => (
            <option key={c.id} value={c.id}>{c.label}</option>
          ))}
        </select>
      </label>
      <ItemField shopId={shopId} f={f} />
      <AmountField label="Amount from" value={f.amountMin} onText={(t) => SalesLogFilterActions.amount("amountMin", t)} />
      <AmountField label="Amount to" value={f.amountMax} onText={(t) => SalesLogFilterActions.amount("amountMax", t)} />
      <Button variant="secondary" onClick={SalesLogFiltersSheetActions.close}>Done</Button>
    </section>
  );
}
