// The Items tab: the queue of labels to print and the product search that fills it.
import { useEffect, useState } from "react";
import type { SelectorItem } from "../selling/cartTypes";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { LABEL_COPIES_MAX, copiesRefusal } from "./labelDesign";
import { itemFromProduct, itemFromVariant, type QueueEntry } from "./labelItems";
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
  /** The copies box's text as typed. */
  onTypeCopies(key: string, text: string): void;
  /** The copies box was left: text that reads (or none) gives way to the copies held. */
  onLeaveCopies(key: string): void;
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

/**
 * The copies as typed; the box may stand empty while typing and shows the held number again once
 * left. Text that is no number of copies from 1 to 500 stays, with its sentence beneath.
 */
function CopiesField({ entry, onType, onLeave }: { entry: QueueEntry; onType(text: string): void; onLeave(): void }) {
  const text = entry.typed ?? String(entry.copies);
  const refusal = copiesRefusal(text);
  return (
    <span className="labels-number">
      <input aria-label="Copies" inputMode="numeric" aria-invalid={refusal ? true : undefined} value={text} onChange={(e) => onType(e.target.value)} onBlur={onLeave} />
      {refusal ? <small className="labels-refusal" role="alert">{refusal}</small> : null}
    </span>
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
                <CopiesField entry={q} onType={(text) => p.onTypeCopies(q.key, text)} onLeave={() => p.onLeaveCopies(q.key)} />
                <Button variant="secondary" disabled={q.copies >= LABEL_COPIES_MAX} onClick={() => p.onCopies(q.key, q.copies + 1)}>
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
        <input type="search" placeholder="Search or scan a product" aria-label="Search or scan a product" value={p.search} onChange={(e) => p.onSearch(e.target.value)} data-takes-scans />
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
