// The "Past requests" section: every finished request of mine (or, for those the server lets, the
// whole shop's), filtered by person, kind, outcome and period, grouped by the shop's day it ended.
import { useEffect } from "react";
import { Button } from "../ui/Button";
import { ASK_HISTORY_KINDS } from "./askRules";
import {
  ASK_CUSTOM_PERIOD,
  ASK_HISTORY_COPY as T,
  ASK_OUTCOMES,
  ASK_PERIODS,
  AskHistoryActions,
  AskHistoryPulls,
  AskHistoryRules,
  useAskHistoryStore,
  type AskHistoryFilters,
  type AskHistoryState,
  type AskPeriod,
} from "./askHistory";
import "./asks.css";

/** Words of the screen's own controls; the rest are the requests' texts. */
const CONTROLS = { clear: "Clear filters", retry: "Try again", back: "Back", from: "From", to: "To", removeRange: "Remove the dates" };

const isFiltered = (f: AskHistoryFilters) => Boolean(f.person || f.kind || f.outcome || f.period !== "all");

/** A menu of one filter: its "any" entry first, which picks none. */
function OneOf({ name, any, value, options, onPick }: { name: string; any: string; value: string | null; options: Array<[string, string]>; onPick: (v: string | null) => Promise<void> }) {
  return (
    <select aria-label={name} value={value ?? ""} onChange={(e) => void onPick(e.target.value || null)}>
      <option value="">{any}</option>
      {options.map(([id, label]) => (
        <option key={id} value={id}>
          {label}
        </option>
      ))}
    </select>
  );
}

function Filters({ filters: f, people, canSeeShop }: { filters: AskHistoryFilters; people: Array<{ id: string; name: string }>; canSeeShop: boolean }) {
  return (
    <div className="asks-filters" role="group" aria-label="Filters">
      {canSeeShop ? (
        <select aria-label="Scope" value={f.scope} onChange={(e) => void AskHistoryActions.scope(e.target.value as "mine" | "shop")}>
          <option value="mine">{T.mine}</option>
          <option value="shop">{T.everyone}</option>
        </select>
      ) : null}
      {people.length > 1 ? (
        <OneOf name="Person" any={T.anyone} value={f.person} options={people.map((p) => [p.id, p.name])} onPick={(person) => AskHistoryActions.filter({ person })} />
      ) : null}
      <OneOf name="Kind" any={T.allKinds} value={f.kind} options={Object.entries(ASK_HISTORY_KINDS)} onPick={(kind) => AskHistoryActions.filter({ kind })} />
      <OneOf name="Outcome" any={T.anyOutcome} value={f.outcome} options={Object.entries(ASK_OUTCOMES)} onPick={(outcome) => AskHistoryActions.filter({ outcome })} />
      <select aria-label="Period" value={f.period} onChange={(e) => void AskHistoryActions.filter({ period: e.target.value as AskPeriod })}>
        {Object.entries(ASK_PERIODS).map(([k, label]) => (
          <option key={k} value={k}>
            {label}
          </option>
        ))}
        <option value="custom">{ASK_CUSTOM_PERIOD}</option>
      </select>
      {f.period === "custom" ? (
        <span className="asks-range">
          <input type="date" aria-label={CONTROLS.from} value={f.custom?.from ?? ""} onChange={(e) => void AskHistoryActions.custom(e.target.value, f.custom?.to ?? null)} />
          –
          <input type="date" aria-label={CONTROLS.to} value={f.custom?.to ?? ""} onChange={(e) => void AskHistoryActions.custom(f.custom?.from ?? "", e.target.value || null)} />
          <Button variant="quiet" aria-label={CONTROLS.removeRange} onClick={() => void AskHistoryActions.removeCustom()}>
            ×
          </Button>
        </span>
      ) : null}
      {isFiltered(f) ? (
        <Button variant="quiet" onClick={() => void AskHistoryActions.clear()}>
          {CONTROLS.clear}
        </Button>
      ) : null}
    </div>
  );
}

export function AskHistoryScreen({ onBack }: { onBack?: () => void }) {
  const h = useAskHistoryStore();
  // Opening the section, or another shop or person, reads the first page again.
  useEffect(() => {
    void AskHistoryPulls.load();
  }, [h.shopId, h.personId]);
  return <AskHistoryView h={h} onBack={onBack} />;
}

/** The screen for a given state of the history. */
export function AskHistoryView({ h, onBack }: { h: AskHistoryState; onBack?: () => void }) {
  const head = (
    <header className="asks-history-head">
      <div>
        <h1>{T.title}</h1>
        <p className="asks-row-meta">{T.sub}</p>
      </div>
      {onBack ? (
        <Button variant="quiet" onClick={onBack}>
          {CONTROLS.back}
        </Button>
      ) : null}
    </header>
  );
  if (!h.personId) {
    return (
      <main className="screen asks-screen asks-history-screen" data-page={T.title}>
        {head}
      </main>
    );
  }
  const groups = AskHistoryRules.groups(h.asks, AskHistoryActions.now());
  return (
    <main className="screen asks-screen asks-history-screen" data-page={T.title}>
      {head}
      <Filters filters={h.filters} people={h.people} canSeeShop={h.canSeeShop} />
      {h.error ? (
        <div className="asks-actions">
          <p role="alert" className="asks-error">
            {h.error}
          </p>
          <Button variant="secondary" busy={h.isLoading} onClick={() => void AskHistoryPulls.load()}>
            {CONTROLS.retry}
          </Button>
        </div>
      ) : null}
      {h.isLoading && h.asks.length === 0 ? <span className="ui-spinner" role="status" aria-label="Loading" /> : null}
      {!h.isLoading && !h.error && h.asks.length === 0 ? (
        isFiltered(h.filters) ? (
          <p className="asks-empty">{T.noMatch}</p>
        ) : (
          <div className="asks-empty">
            <p>{T.emptyTitle}</p>
            <p className="asks-row-meta">{T.emptySub}</p>
          </div>
        )
      ) : null}
      <section className="asks-history" aria-label={T.title}>
        {groups.map((g) => (
          <div key={g.label} className="asks-history-day">
            <h3>{g.label}</h3>
            <ul className="asks-list">
              {g.asks.map((a) => (
                <li key={a.id} className="asks-history-entry">
                  <button type="button" className="asks-history-row" aria-expanded={a.id === h.selection} onClick={() => AskHistoryActions.select(a.id === h.selection ? null : a.id)}>
                    {AskHistoryRules.row(a)}
                  </button>
                  {a.id === h.selection ? (
                    <dl className="asks-details" aria-label={AskHistoryRules.row(a)}>
                      {AskHistoryRules.details(a).map(([k, v]) => (
                        <div key={k}>
                          <dt>{k}</dt>
                          <dd>{v}</dd>
                        </div>
                      ))}
                    </dl>
                  ) : null}
                </li>
              ))}
            </ul>
          </div>
        ))}
      </section>
      {h.next ? (
        <Button variant="secondary" busy={h.isLoadingMore} onClick={() => void AskHistoryActions.more()}>
          {T.more}
        </Button>
      ) : null}
    </main>
  );
}
