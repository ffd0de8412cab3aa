// The stock-received and please-buy lists: a product search over the shop database (Enter tries the
// text as a scanned code), the variant picker, the lines with their quantities (and expiry dates for
// stock received), the supplier, a note and who gets it.
import { useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { ASKS_COPY, AskFormat, ReceivedAskRules, askNumberRefusal, type ReceivedLine } from "./askRules";
import { Field, People } from "./AskFields";
import { ReceivedAskActions, type ReceivedDraft, type VariantPicker } from "./asksStore";

function Picker({ picker }: { picker: VariantPicker }) {
  return (
    <section className="asks-picker" aria-label={ASKS_COPY.which(picker.name)}>
      <p className="asks-row-title">{ASKS_COPY.which(picker.name)}</p>
      {picker.error ? (
        <p role="alert" className="asks-error">
          {picker.error}
        </p>
      ) : null}
      <ul className="asks-list asks-results">
        {picker.variants.map((v) => (
          <li key={v.optionId}>
            <button type="button" className="asks-result" onClick={() => ReceivedAskActions.chooseVariant(v)}>
              {v.name}
            </button>
          </li>
        ))}
      </ul>
      <Button variant="quiet" onClick={ReceivedAskActions.backToSearch}>
        {ASKS_COPY.backToSearch}
      </Button>
    </section>
  );
}

function Search({ draft }: { draft: ReceivedDraft }) {
  return (
    <section className="asks-search">
      <input
        type="search"
        aria-label={ASKS_COPY.search}
        placeholder={ASKS_COPY.search}
        value={draft.search}
        onChange={(e) => ReceivedAskActions.type(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void ReceivedAskActions.enter();
          }
        }}
      />
      {draft.searchError ? (
        <p role="alert" className="asks-error">
          {draft.searchError}
        </p>
      ) : null}
      <ul className="asks-list asks-results" aria-busy={draft.searching}>
        {draft.results.map((p) => (
          <li key={p.itemId}>
            <button type="button" className="asks-result" onClick={() => void ReceivedAskActions.pick(p)}>
              {p.name}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** A line's expiry date: added, changed or taken off; kept only as year-month-day. */
function Expiry({ line, lineKey }: { line: ReceivedLine; lineKey: string }) {
  const [editing, setEditing] = useState(false);
  if (editing) {
    return (
      <span className="asks-expiry">
        <input type="date" aria-label={ASKS_COPY.expiry} value={line.expiry ?? ""} onChange={(e) => ReceivedAskActions.edit(lineKey, { expiry: e.target.value || null })} />
        <Button variant="quiet" onClick={() => (ReceivedAskActions.edit(lineKey, { expiry: null }), setEditing(false))}>
          {ASKS_COPY.noExpiry}
        </Button>
        <Button variant="secondary" onClick={() => setEditing(false)}>
          {ASKS_COPY.done}
        </Button>
      </span>
    );
  }
  return (
    <Button variant="quiet" onClick={() => setEditing(true)}>
      {line.expiry ? ASKS_COPY.expires(AskFormat.date(line.expiry)) : ASKS_COPY.addExpiry}
    </Button>
  );
}

/** Why a line's typed quantity is no number, or null: it holds the list back, said beside the box. */
const qtyRefusal = (text: string): string | null => askNumberRefusal(text);

function Lines({ draft }: { draft: ReceivedDraft }) {
  const qtyLabel = draft.mode === "received" ? ASKS_COPY.quantity : ASKS_COPY.howMany;
  return (
    <ul className="asks-list asks-received-lines">
      {draft.lines.map((l) => {
        const key = ReceivedAskRules.key(l.itemId, l.optionId);
        return (
          <li key={key} className="asks-row">
            <span className="asks-row-title">{l.name}</span>
            <input className="asks-qty" inputMode="decimal" aria-label={`${qtyLabel}: ${l.name}`} aria-invalid={qtyRefusal(l.qty) ? true : undefined} value={l.qty} onChange={(e) => ReceivedAskActions.edit(key, { qty: e.target.value })} />
            {qtyRefusal(l.qty) ? <small role="alert" className="asks-error">{qtyRefusal(l.qty)}</small> : null}
            {draft.mode === "received" ? <Expiry line={l} lineKey={key} /> : null}
            <Button variant="quiet" aria-label={`${ASKS_COPY.remove}: ${l.name}`} onClick={() => ReceivedAskActions.remove(key)}>
              {ASKS_COPY.remove}
            </Button>
          </li>
        );
      })}
    </ul>
  );
}

export function ReceivedAskView({ draft }: { draft: ReceivedDraft }) {
  const received = draft.mode === "received";
  const ready = ReceivedAskRules.request({ ...draft, supplierId: draft.supplier?.id ?? null }) !== null;
  const preview = ReceivedAskRules.preview(draft.mode, draft.lines, draft.supplier?.name ?? null);
  const noOne = !draft.peopleLoading && !draft.peopleError && draft.people.length === 0;
  return (
    <Dialog
      title={received ? ASKS_COPY.received : ASKS_COPY.pleaseBuy}
      onDismiss={ReceivedAskActions.close}
      ignoreOutsideClick
      actions={
        <Button disabled={!ready} busy={draft.isSending} onClick={() => void ReceivedAskActions.send()}>
          {draft.isSending ? ASKS_COPY.sending : ASKS_COPY.send}
        </Button>
      }
    >
      <p className="asks-row-meta">{received ? ASKS_COPY.receivedSub : ASKS_COPY.pleaseBuySub}</p>
      {draft.picker ? <Picker picker={draft.picker} /> : <Search draft={draft} />}
      {draft.lines.length === 0 ? <p className="asks-empty">{received ? ASKS_COPY.receivedHint : ASKS_COPY.buyHint}</p> : <Lines draft={draft} />}
      <label className="asks-field">
        <span>{ASKS_COPY.supplier}</span>
        <select
          value={draft.supplier?.id ?? ""}
          onChange={(e) => ReceivedAskActions.set({ supplier: draft.suppliers.find((x) => x.id === e.target.value) ?? null })}
        >
          <option value="">{ASKS_COPY.notSure}</option>
          {draft.suppliers.map((x) => (
            <option key={x.id} value={x.id}>
              {x.name}
            </option>
          ))}
        </select>
      </label>
      <Field label={ASKS_COPY.anythingElse} value={draft.note} onChange={(note) => ReceivedAskActions.set({ note })} />
      <People people={draft.people} to={draft.to} error={draft.peopleError} onChoose={(to) => ReceivedAskActions.set({ to })} />
      {noOne ? <p className="asks-empty">{ASKS_COPY.nobody}</p> : null}
      {preview ? <p className="asks-row-meta">{preview}</p> : null}
      {draft.error ? (
        <p role="alert" className="asks-error">
          {draft.error}
        </p>
      ) : null}
    </Dialog>
  );
}
