// The restock lists beside the purchase cart: save the cart as a list or add it to one, open a list,
// edit or delete it, and import it into the cart. The purchase screen mounts it and owns the cart's
// expiry days, which an import hands back through `onExpiryDays`.
import { useEffect, useState } from "react";
import { AppError, PlainError } from "../api/errors";
import { useProductSelectorStore } from "../selling/cartStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CART_LIST_TEXTS, CartLists, daysAhead, type ListOutcome } from "./cartLists";
import { IMPORT_CHOICES, IMPORT_QUESTION, type CartImportMode } from "./purchaseCartImport";
import { WishlistPullRepo, type RestockList, type RestockListDetail } from "./WishlistPullRepo";
import "../restock/restock.css";

interface Props {
  shopId: string;
  userId: string;
  locationId: string;
  expiryDays: Record<string, string>;
  onExpiryDays: (days: Record<string, string>) => void;
  /** A list to open at once, e.g. one just saved from the restock plan. */
  openListId?: string | null;
}

const tell = (o: ListOutcome) => showToast(o.message, o.ok ? "info" : "error");
const failText = (e: unknown, fallback: string) => (e instanceof AppError ? PlainError.own(e, fallback) : fallback);

export function RestockListsPanel({ shopId, userId, locationId, expiryDays, onExpiryDays, openListId = null }: Props) {
  const who = { shopId, userId };
  const cart = useProductSelectorStore((s) => s.carts.PURCHASES);
  const [lists, setLists] = useState<RestockList[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [openId, setOpenId] = useState<string | null>(openListId);
  const [detail, setDetail] = useState<RestockListDetail | null>(null);
  const [asking, setAsking] = useState(false);
  const [editing, setEditing] = useState<{ id: string | null; title: string; date: string } | null>(null);
  const [busy, setBusy] = useState(false);

  const reload = async () => {
    try {
      setLists(await WishlistPullRepo.getLists(shopId));
      setError(null);
    } catch (e) {
      setError(failText(e, "Failed to load restock lists"));
    }
  };
  useEffect(() => void reload(), [shopId]);
  useEffect(() => {
    if (!openId) return setDetail(null);
    WishlistPullRepo.getDetail(shopId, openId)
      .then(setDetail)
      .catch((e) => (showToast(failText(e, "Failed to load list details"), "error"), setOpenId(null)));
  }, [shopId, openId, lists]);

  const run = async (work: () => Promise<ListOutcome>) => {
    setBusy(true);
    try {
      const o = await work();
      tell(o);
      if (o.ok) await reload();
      return o;
    } finally {
      setBusy(false);
    }
  };

  const importList = async (listId: string, mode: CartImportMode) => {
    setAsking(false);
    try {
      const r = await CartLists.importList(shopId, listId, locationId, mode, expiryDays);
      onExpiryDays(r.expiryDays);
      showToast(r.message);
    } catch (e) {
      showToast(failText(e, "Failed to get selected items"), "error");
    }
  };
  const cartHasItems = cart.selectedProductIds.length > 0;

  return (
    <section className="restock-group" aria-label="Restock lists">
      <header>
        <h2>Restock lists</h2>
        <span className="restock-muted" />
        <Button variant="secondary" busy={busy} onClick={() => void run(() => CartLists.saveAsNew(who, cart, expiryDays, ""))}>
          Save cart as list
        </Button>
        <Button variant="quiet" onClick={() => setEditing({ id: null, title: "", date: daysAhead(7) })}>
          New list
        </Button>
      </header>
      {error ? <p role="alert">{error}</p> : null}
      <ul className="restock-list-items">
        {lists.map((l) => (
          <li key={l.id}>
            <span>
              <button type="button" className="restock-name" onClick={() => setOpenId(openId === l.id ? null : l.id)}>
                {l.title}
              </button>
              <span className="restock-muted"> · {l.itemCount} · {l.expectedDate ?? ""}</span>
            </span>
            <Button variant="quiet" onClick={() => void importList(l.id, "merge")}>
              Import
            </Button>
            <Button variant="quiet" disabled={!cartHasItems || busy} onClick={() => void run(() => CartLists.addToList(who, l.id, cart, expiryDays))}>
              Add cart
            </Button>
          </li>
        ))}
      </ul>
      {detail ? (
        <div className="restock-detail" aria-label={detail.title}>
          <section>
            <h3>{detail.title}</h3>
            <ul className="restock-list-items">
              {detail.items.map((i) => (
                <li key={i.id}>
                  <span>{i.variantName ? `${i.name ?? ""} · ${i.variantName}` : (i.name ?? i.itemId)}</span>
                  <span>{i.quantity}</span>
                  <span className="restock-muted">{i.expiryDate ?? ""}</span>
                </li>
              ))}
            </ul>
            <Button onClick={() => (cartHasItems ? setAsking(true) : void importList(detail.id, "replace"))}>Import into cart</Button>
            <Button variant="secondary" onClick={() => setEditing({ id: detail.id, title: detail.title, date: detail.expectedDate ?? "" })}>
              Edit
            </Button>
            <Button variant="danger" busy={busy} onClick={() => void run(() => CartLists.remove(who, detail.id)).then((o) => o.ok && setOpenId(null))}>
              Delete
            </Button>
          </section>
        </div>
      ) : null}
      {asking && detail ? (
        <Dialog title={IMPORT_QUESTION} onDismiss={() => setAsking(false)}>
          <div className="restock-settings">
            {IMPORT_CHOICES.map((c) => (
              <Button key={c.mode} variant="secondary" onClick={() => void importList(detail.id, c.mode)}>
                {c.label}
                <br />
                <span className="restock-muted">{c.note}</span>
              </Button>
            ))}
          </div>
        </Dialog>
      ) : null}
      {editing ? (
        <Dialog
          title={editing.id ? "Edit list" : "New list"}
          onDismiss={() => setEditing(null)}
          actions={
            <Button
              busy={busy}
              onClick={() =>
                void run(() => CartLists.edit(who, editing.id, editing.title, editing.date || null)).then((o) => o.ok && setEditing(null))
              }
            >
              Save
            </Button>
          }
        >
          <label className="restock-field">
            <span>Name</span>
            <input value={editing.title} placeholder={CART_LIST_TEXTS.defaultTitle} onChange={(e) => setEditing({ ...editing, title: e.target.value })} />
          </label>
          <label className="restock-field">
            <span>Expected purchase date</span>
            <input type="date" value={editing.date} onChange={(e) => setEditing({ ...editing, date: e.target.value })} />
          </label>
        </Dialog>
      ) : null}
    </section>
  );
}
