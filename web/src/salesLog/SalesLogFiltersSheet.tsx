// The sales log's filters sheet: the end date, seller, location, item and amount range. Each choice
// applies as it is made, as the filters over the list do; the sheet only holds what is being typed.
import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { NumberFilterBox } from "../ui/NumberFilterBox";
import { SalesLogChoices, type Choice } from "./salesLogChoices";
import { dayOf, endOfDay, type SalesLogFilters } from "./salesLogRules";
import { SalesLogFilterActions, SalesLogFiltersSheetActions } from "./salesLogStore";

const ITEM_SEARCH_MIN = 2;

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
      <label className="saleslog-field">
        Amount from
        <NumberFilterBox label="Amount from" value={f.amountMin} onValue={(n) => SalesLogFilterActions.set("amountMin", n)} />
      </label>
      <label className="saleslog-field">
        Amount to
        <NumberFilterBox label="Amount to" value={f.amountMax} onValue={(n) => SalesLogFilterActions.set("amountMax", n)} />
      </label>
      <Button variant="secondary" onClick={SalesLogFiltersSheetActions.close}>Done</Button>
    </section>
  );
}
