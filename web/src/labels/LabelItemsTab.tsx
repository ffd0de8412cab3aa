// The Items tab: the queue of labels to print and the product search that fills it.
import { useEffect, useState } from "react";
import type { SelectorItem } from "../selling/cartTypes";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { copiesFromField, itemFromProduct, itemFromVariant, type QueueEntry } from "./labelItems";
import { LabelSearch } from "./labelSearch";

const SEARCH_PAUSE_MS = 300;

interface Props {
  shopId: string;
  symbol: string;
  queue: QueueEntry[];
  search: string;
  onSearch(text: string): void;
  onAdd(entries: QueueEntry[]): void;
  onCopies(key: string, copies: number): void;
  onRemove(key: string): void;
  onClear(): void;
}

function useDebounced(value: string): string {
  const [v, setV] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setV(value), SEARCH_PAUSE_MS);
    return () => clearTimeout(t);
  }, [value]);
  return v;
}

/** Digits only; the field may stand empty while typing, and shows the held count again once left. */
function CopiesField({ copies, onCopies }: { copies: number; onCopies(n: number): void }) {
  const [text, setText] = useState<string | null>(null);
  return (
    <input
      aria-label="Copies"
      inputMode="numeric"
      value={text ?? String(copies)}
      onChange={(e) => {
        const digits = e.target.value.replace(/\D/g, "");
        setText(digits);
        if (digits !== "") onCopies(copiesFromField(digits));
      }}
      onBlur={() => setText(null)}
    />
  );
}

function Variants({ shopId, product, onAdd }: { shopId: string; product: SelectorItem; onAdd(e: QueueEntry[]): void }) {
  const [rows, setRows] = useState<SelectorItem[] | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    LabelSearch.variants(shopId, product.id).then(
      (r) => live && setRows(r),
      () => live && setFailed(true),
    );
    return () => void (live = false);
  }, [shopId, product.id]);
  if (failed) return <p className="labels-muted">Couldn't load products</p>;
  if (!rows) return null;
  return (
    <div className="labels-variants">
      <h3>Variants</h3>
      {rows.length === 0 ? <p className="labels-muted">No variants</p> : null}
      {rows.length >= 2 ? (
        <Button variant="secondary" onClick={() => onAdd(rows.map((v) => itemFromVariant(product, v)))}>
          Add all {rows.length}
        </Button>
      ) : null}
      <ul className="labels-list">
        {rows.map((v) => (
          <li key={v.id}>
            <button type="button" onClick={() => onAdd([itemFromVariant(product, v)])}>
              {v.name}
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function LabelItemsTab(p: Props) {
  const debounced = useDebounced(p.search);
  const [results, setResults] = useState<SelectorItem[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setFailed(false);
    LabelSearch.products(p.shopId, debounced).then(
      (r) => live && setResults(r),
      () => live && (setFailed(true), setResults([])),
    );
    return () => void (live = false);
  }, [p.shopId, debounced]);

  const pick = (row: SelectorItem) => {
    if (row.hasVariants) setOpenId(openId === row.id ? null : row.id);
    else p.onAdd([itemFromProduct(row)]);
  };

  return (
    <div className="labels-items">
      <section className="labels-queue" aria-label="To print">
        <header className="labels-row">
          <h2>To print</h2>
          <Button variant="quiet" disabled={p.queue.length === 0} onClick={p.onClear}>
            Clear
          </Button>
        </header>
        {p.queue.length === 0 ? <p className="labels-muted">Add products to print their labels</p> : null}
        <ul className="labels-list">
          {p.queue.map((q) => (
            <li key={q.key} className="labels-entry" data-entry={q.item.name}>
              <div>
                <strong>{q.item.name}</strong>
                {q.item.variant ? <span className="labels-muted"> {q.item.variant}</span> : null}
                <div className="labels-muted">
                  {Helpers.symbolFormat(p.symbol, q.item.price)}
                  {q.item.sale ? " · Sale" : ""}
                </div>
              </div>
              <div className="labels-copies">
                <Button variant="secondary" disabled={q.copies <= 1} onClick={() => p.onCopies(q.key, q.copies - 1)}>
                  Fewer
                </Button>
                <CopiesField copies={q.copies} onCopies={(n) => p.onCopies(q.key, n)} />
                <Button variant="secondary" onClick={() => p.onCopies(q.key, copiesFromField(String(q.copies + 1)))}>
                  More
                </Button>
                <Button variant="quiet" onClick={() => p.onRemove(q.key)}>
                  Remove
                </Button>
              </div>
            </li>
          ))}
        </ul>
      </section>
      <section className="labels-search">
        <input type="search" placeholder="Search or scan a product" aria-label="Search or scan a product" value={p.search} onChange={(e) => p.onSearch(e.target.value)} />
        {failed ? <p className="labels-muted">Couldn't load products</p> : null}
        {!failed && results && results.length === 0 ? <p className="labels-muted">No products found</p> : null}
        <ul className="labels-list">
          {(results ?? []).map((r) => (
            <li key={r.id}>
              <button type="button" onClick={() => pick(r)}>
                <span>{r.name}</span>
                <span className="labels-muted">{r.hasVariants ? "Variants" : r.sku ?? ""}</span>
              </button>
              {openId === r.id ? <Variants shopId={p.shopId} product={r} onAdd={p.onAdd} /> : null}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
