// The picker of a party a sale or purchase is with (a customer, a supplier): search, pages of ten,
// and a quick add from a name with an optional phone and e-mail. Those added here are listed first.
// Page thread only; the caller's source does the reading and adding.
import { useEffect, useState, type ReactNode } from "react";
import type { Page } from "../db/repo/conventions";
import { Button } from "./Button";
import { Dialog } from "./Dialog";
import { showToast } from "./toast";

export interface PartyRow {
  id: string;
  name: string;
}

export interface PartyDraft {
  name: string;
  phone: string;
  email: string;
}

export interface PartyQuery {
  shopId: string;
  search: string;
  page: number;
}

interface Props<T extends PartyRow> {
  shopId: string | null;
  title: string;
  searchLabel: string;
  searchPlaceholder: string;
  /** The add button's text, and the add form's name. */
  newLabel: string;
  /** A page of the list; keep it the same function across renders. */
  list(q: PartyQuery): Promise<Page<T>>;
  add(draft: PartyDraft): Promise<T>;
  failureText(e: unknown): string;
  /** What shows beside a row's name. */
  detail(row: T): ReactNode;
  /** Shown when the search finds nobody. */
  emptyText?: string;
  onPick(row: T): void;
  onClose(): void;
}

function QuickAdd<T>({ label, add, failureText, onAdded, onCancel }: {
  label: string;
  add(draft: PartyDraft): Promise<T>;
  failureText(e: unknown): string;
  onAdded(row: T): void;
  onCancel(): void;
}) {
  const [draft, setDraft] = useState<PartyDraft>({ name: "", phone: "", email: "" });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      onAdded(await add(draft));
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  const field = (key: keyof PartyDraft, text: string, optional = false) => (
    <label className="party-field">
      <span>
        {text}
        {optional ? <span className="party-muted"> · optional</span> : null}
      </span>
      <input value={draft[key]} onChange={(e) => setDraft({ ...draft, [key]: e.target.value })} />
    </label>
  );
  return (
    <form className="party-form" aria-label={label} onSubmit={(e) => (e.preventDefault(), void save())}>
      {field("name", "Name")}
      {field("phone", "Phone number", true)}
      {field("email", "Email address", true)}
      {error ? <p className="party-error">{error}</p> : null}
      <div className="party-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button busy={busy} onClick={() => void save()}>
          Add
        </Button>
      </div>
    </form>
  );
}

export function PartyPicker<T extends PartyRow>(p: Props<T>) {
  const { shopId, list, failureText } = p;
  const [search, setSearch] = useState("");
  const [rows, setRows] = useState<T[]>([]);
  const [page, setPage] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState<T[]>([]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const t = setTimeout(() => {
      void list({ shopId, search, page }).then(
        (got) => {
          if (!live) return;
          setRows((old) => (page === 1 ? got.data : [...old, ...got.data]));
          setHasMore(got.has_more);
        },
        (e) => live && showToast(failureText(e), "error"),
      );
    }, 150);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [shopId, search, page, list, failureText]);
  const shown = [...added, ...rows.filter((r) => !added.some((a) => a.id === r.id))];
  return (
    <Dialog title={p.title} onDismiss={p.onClose}>
      {adding ? (
        <QuickAdd
          label={p.newLabel}
          add={p.add}
          failureText={failureText}
          onCancel={() => setAdding(false)}
          onAdded={(row) => {
            setAdded([row, ...added]);
            setAdding(false);
            showToast(`"${row.name}" added`);
          }}
        />
      ) : (
        <>
          <div className="party-actions">
            <input
              type="search"
              placeholder={p.searchPlaceholder}
              aria-label={p.searchLabel}
              value={search}
              autoFocus
              onChange={(e) => (setSearch(e.target.value), setPage(1))}
            />
            <Button variant="secondary" onClick={() => setAdding(true)}>
              {p.newLabel}
            </Button>
          </div>
          <ul className="party-picker-list">
            {shown.map((row) => (
              <li key={row.id}>
                <button type="button" onClick={() => p.onPick(row)}>
                  <span>{row.name}</span>
                  <span className="party-muted">{p.detail(row)}</span>
                </button>
              </li>
            ))}
          </ul>
          {shown.length === 0 && p.emptyText ? <p className="party-muted">{p.emptyText}</p> : null}
          {hasMore ? (
            <Button variant="secondary" onClick={() => setPage(page + 1)}>
              Show more
            </Button>
          ) : null}
        </>
      )}
    </Dialog>
  );
}
