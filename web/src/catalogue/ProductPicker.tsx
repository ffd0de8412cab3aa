// The products of one category or brand: those in it, to take out, and those not yet in it, to add;
// searched through the full-text index and paged. Rows leave the list at once and come back when
// the change fails; the owner screen moves its count the same way through `onMoved`.
import { useEffect, useState } from "react";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { CategoryProduct } from "./categoryRepo";
import { countText } from "./categoryRules";
import { failureText } from "./failureText";

export const PICKER_PAGE_SIZE = 20;
const SEARCH_WAIT_MS = 250;

export interface PickerSource {
  /** "category" or "brand", for the texts. */
  what: string;
  /** Whether products may be added and taken out; without it the picker only lists what is in it. */
  mayChange: boolean;
  list(inside: boolean, o: { search: string; limit: number; offset: number }): Promise<CategoryProduct[]>;
  add(ids: string[]): Promise<void>;
  remove(ids: string[]): Promise<void>;
}

type Tab = "inside" | "add";

export function ProductPicker({ title, source, onMoved, onClose }: { title: string; source: PickerSource; onMoved: (delta: number) => void; onClose: () => void }) {
  const [tab, setTab] = useState<Tab>("inside");
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<CategoryProduct[] | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [picked, setPicked] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [reload, setReload] = useState(0);

  useEffect(() => {
    const t = setTimeout(() => (setSearch(typed.trim()), setPage(1)), SEARCH_WAIT_MS);
    return () => clearTimeout(t);
  }, [typed]);
  useEffect(() => {
    let current = true;
    source.list(tab === "inside", { search, limit: PICKER_PAGE_SIZE + 1, offset: (page - 1) * PICKER_PAGE_SIZE }).then(
      (r) => current && (setRows(r.slice(0, PICKER_PAGE_SIZE)), setHasMore(r.length > PICKER_PAGE_SIZE)),
      (e) => current && (setRows([]), showToast(failureText(e), "error")),
    );
    return () => void (current = false);
  }, [tab, search, page, reload]);

  const choose = (t: Tab) => (setTab(t), setPage(1), setPicked(new Set()), setRows(null));
  const toggle = (id: string) => {
    const next = new Set(picked);
    if (!next.delete(id)) next.add(id);
    setPicked(next);
  };
  const move = async () => {
    const ids = [...picked];
    const adding = tab === "add";
    const before = rows;
    setBusy(true);
    setRows((rows ?? []).filter((r) => !picked.has(r.id)));
    setPicked(new Set());
    onMoved(adding ? ids.length : -ids.length);
    try {
      await (adding ? source.add(ids) : source.remove(ids));
      showToast(countText(ids.length, `${adding ? "added to" : "removed from"} ${source.what}`));
      setReload((n) => n + 1);
    } catch (e) {
      setRows(before);
      setPicked(new Set(ids));
      onMoved(adding ? -ids.length : ids.length);
      showToast(failureText(e), "error");
    } finally {
      setBusy(false);
    }
  };

  const empty = rows !== null && rows.length === 0 && page === 1;
  return (
    <Dialog title={title} onDismiss={busy ? undefined : onClose}
      actions={<>
        <Button variant="secondary" disabled={busy} onClick={onClose}>Done</Button>
        {source.mayChange ? (
          <Button variant={tab === "add" ? "primary" : "danger"} busy={busy} disabled={picked.size === 0} onClick={() => void move()}>
            {tab === "add" ? `Add ${picked.size || ""}`.trim() : `Remove ${picked.size || ""}`.trim()}
          </Button>
        ) : null}
      </>}>
      {source.mayChange ? (
        <div className="picker-tabs" role="tablist">
          <Button variant={tab === "inside" ? "primary" : "secondary"} role="tab" aria-selected={tab === "inside"} disabled={busy} onClick={() => choose("inside")}>In this {source.what}</Button>
          <Button variant={tab === "add" ? "primary" : "secondary"} role="tab" aria-selected={tab === "add"} disabled={busy} onClick={() => choose("add")}>Add products</Button>
        </div>
      ) : null}
      <input className="picker-search" type="search" aria-label="Search products" placeholder="Search products" value={typed} onChange={(e) => setTyped(e.target.value)} />
      {empty ? (
        <p className="picker-empty">{search ? "No products match" : tab === "add" ? "Every product is already in it" : `Nothing in this ${source.what} yet`}</p>
      ) : (
        <ul className="picker-list">
          {(rows ?? []).map((r) => (
            <li key={r.id} data-product-id={r.id}>
              <label>
                {source.mayChange ? <input type="checkbox" checked={picked.has(r.id)} disabled={busy} onChange={() => toggle(r.id)} /> : null}
                <span className="picker-name">{r.name}</span>
                <span className="picker-price">{r.price == null ? "" : Helpers.currencyFormat(r.price)}</span>
              </label>
            </li>
          ))}
        </ul>
      )}
      <div className="catalogue-pages">
        <Button variant="secondary" disabled={busy || page <= 1} onClick={() => setPage((p) => p - 1)}>Previous</Button>
        <span>Page {page}</span>
        <Button variant="secondary" disabled={busy || !hasMore} onClick={() => setPage((p) => p + 1)}>Next</Button>
      </div>
    </Dialog>
  );
}
