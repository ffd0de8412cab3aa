// The transfer screen (section `transfers`): pick where stock leaves and where it goes, find products
// at the source, hold whole quantities in the product selector's transfer cart, and send the transfer
// to the server. The cart is kept until the server has confirmed it.
import { useEffect, useState } from "react";
import { useStartupStore } from "../app/startupStore";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import type { SelectorItem } from "../selling/cartTypes";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { LocationSelect } from "./LocationSelect";
import { transferLocations, type TransferLocation } from "./transferLocations";
import { TRANSFER_KIND as KIND, TransferProducts } from "./transferProducts";
import { TransfersMutations } from "./transfersMutations";
import { TRANSFER_TEXTS, TransferCheckout, wholeQuantity } from "./transferRules";
import "./transfers.css";
import { PlainError } from "../api/errors";

function ProductRow({ row, onAdd, onOpen }: { row: SelectorItem; onAdd(row: SelectorItem): void; onOpen(row: SelectorItem): void }) {
  const label = row.productName && row.productName !== row.name ? `${row.productName} · ${row.name}` : row.name;
  return (
    <li className="transfer-product">
      <span className="transfer-line-name">
        <strong>{label}</strong>
        <small>{row.hasVariants ? "Has variants" : `${row.qty} in stock here`}</small>
      </span>
      {row.hasVariants ? (
        <Button variant="secondary" onClick={() => onOpen(row)}>
          Variants
        </Button>
      ) : (
        <Button variant="secondary" disabled={row.qty <= 0} aria-label={`Add ${label}`} onClick={() => onAdd(row)}>
          Add
        </Button>
      )}
    </li>
  );
}

export function TransferScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const startLocation = useStartupStore((s) => s.selectedLocationId);
  const cart = useProductSelectorStore((s) => s.carts.TRANSFERS);
  const [locations, setLocations] = useState<TransferLocation[]>([]);
  const [from, setFrom] = useState<string | null>(null);
  const [to, setTo] = useState<string>("");
  const [search, setSearch] = useState("");
  const [rows, setRows] = useState<SelectorItem[]>([]);
  const [variantsOf, setVariantsOf] = useState<{ id: string; rows: SelectorItem[] } | null>(null);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [stockSeen, setStockSeen] = useState(0);

  useEffect(() => {
    if (!shopId) return;
    const read = () =>
      void transferLocations(shopId).then((ls) => {
        setLocations(ls);
        setFrom((now) => (now && ls.some((l) => l.id === now) ? now : ls.some((l) => l.id === startLocation) ? startLocation : (ls[0]?.id ?? null)));
      });
    read();
    // A location added elsewhere arrives through sync.
    return localEventBus.on("shop_locations", read);
  }, [shopId, startLocation]);

  useEffect(() => {
    if (!shopId || !from) return;
    let live = true;
    TransferProducts.list(shopId, from, search).then(
      (data) => live && setRows(data),
      () => live && setRows([]),
    );
    return () => {
      live = false;
    };
  }, [shopId, from, search, stockSeen]);

  // Stock moved by the server arrives through sync: read the source's figures again.
  useEffect(() => localEventBus.on("stock_ledger", () => setStockSeen((n) => n + 1)), []);

  const lines = cart.selectedProductIds.map((id) => cart.selectedProductMap[id]!).filter(Boolean);

  const openVariants = async (row: SelectorItem) => {
    if (!shopId) return;
    if (variantsOf?.id === row.id) return setVariantsOf(null);
    setVariantsOf({ id: row.id, rows: await TransferProducts.variants(shopId, row.id, from).catch(() => []) });
  };

  const changeSource = (id: string) => {
    // Stock and costs were read at the old source: the lines start again.
    ProductSelectorActions.clearCart(KIND);
    setVariantsOf(null);
    setFrom(id);
    if (to === id) setTo("");
  };

  // A quantity box keeps what was typed: text that is no whole number is said beside it and stays
  // when the box is left, and the transfer waits for it, rather than go at the quantity of its first keys.
  const qtySaid = (id: string): string | null => {
    const text = typed[id];
    // An emptied box shows the line's quantity again when it is left.
    if (text === undefined || text.trim() === "") return null;
    const q = wholeQuantity(text);
    return "refusal" in q ? q.refusal : null;
  };
  const typeQty = (id: string, text: string) => {
    setTyped((t) => ({ ...t, [id]: text }));
    const q = wholeQuantity(text);
    if ("qty" in q) ProductSelectorActions.typeSafeUpdateProductQty(id, q.qty, KIND);
  };
  /** A step is the person's own choice of quantity: what was typed gives way to it. */
  const step = (id: string, by: number) => {
    setTyped(({ [id]: _gone, ...rest }) => rest);
    ProductSelectorActions.updateProductQty(id, by, KIND);
  };

  const submit = async () => {
    if (!shopId || !from) return;
    const refused = lines.map((l) => qtySaid(l.id)).find((t) => t !== null);
    if (refused) return setError(refused);
    if (!to) return setError(TRANSFER_TEXTS.needDestination);
    if (!lines.some((l) => l.selectedQty > 0)) return setError(TRANSFER_TEXTS.needLine);
    setError(null);
    setNotice(null);
    setBusy(true);
    try {
      const params = TransferCheckout.buildParams({
        shopId, userId: actingUserId() ?? "", fromLocationId: from, toLocationId: to,
        lines: lines.map((l) => ({ productId: l.productId, optionId: l.type === "variant" ? l.id : null, selectedQty: l.selectedQty, cost: l.cost })),
      });
      const answer = await TransfersMutations.add(params);
      // After an earlier transfer turned out made, these lines are not sent: sending them again would
      // move the stock a second time, and the earlier one is changed in the log instead.
      ProductSelectorActions.clearCart(KIND);
      setTyped({});
      if (answer.earlierMade) setNotice(TRANSFER_TEXTS.earlierMade);
      else showToast(TRANSFER_TEXTS.submitted);
    } catch (e) {
      setError(PlainError.own(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className="screen transfers-screen" data-page="Transfers">
      <header className="transfers-head">
        <h1>Transfers</h1>
        <p>Move stock from one location to another</p>
      </header>
      <section className="transfers-filters">
        <LocationSelect label="From" locations={locations} value={from} onChange={(id) => id && changeSource(id)} />
        <LocationSelect label="To" none={TRANSFER_TEXTS.needDestination} locations={locations.filter((l) => l.id !== from)} value={to} onChange={(id) => setTo(id ?? "")} />
      </section>
      <div className="transfer-columns">
        <section className="transfer-pick">
          <input type="search" placeholder="Search products" value={search} onChange={(e) => setSearch(e.target.value)} />
          <ul className="transfer-lines">
            {rows.map((r) => (
              <li key={r.id} className="transfer-product-group">
                <ul className="transfer-lines">
                  <ProductRow row={r} onAdd={(row) => ProductSelectorActions.addToCart(row, KIND)} onOpen={(row) => void openVariants(row)} />
                  {variantsOf?.id === r.id
                    ? variantsOf.rows.map((v) => <ProductRow key={v.id} row={v} onAdd={(row) => ProductSelectorActions.addToCart(row, KIND)} onOpen={() => undefined} />)
                    : null}
                </ul>
              </li>
            ))}
          </ul>
        </section>
        <section className="transfer-cart" aria-label="Items to move">
          <h2>{`Items to move (${lines.length})`}</h2>
          {lines.length === 0 ? <p className="transfers-empty">{TRANSFER_TEXTS.needLine}</p> : null}
          <ul className="transfer-lines">
            {lines.map((l) => (
              <li key={l.id} className="transfer-line">
                <span className="transfer-line-name">
                  <strong>{l.productName}</strong>
                  {l.type === "variant" ? <small>{l.name}</small> : null}
                  <small>{`${l.availableQty} at the source`}</small>
                </span>
                <span className="transfer-qty">
                  <button type="button" aria-label={`Fewer ${l.name}`} onClick={() => step(l.id, -1)}>
                    −
                  </button>
                  <input
                    aria-label={`Quantity of ${l.name}`}
                    inputMode="numeric"
                    aria-invalid={qtySaid(l.id) ? true : undefined}
                    value={typed[l.id] ?? String(l.selectedQty)}
                    onFocus={(e) => e.target.select()}
                    onChange={(e) => typeQty(l.id, e.target.value)}
                    onBlur={() => qtySaid(l.id) === null && setTyped(({ [l.id]: _gone, ...rest }) => rest)}
                  />
                  <button type="button" aria-label={`More ${l.name}`} onClick={() => step(l.id, 1)}>
                    +
                  </button>
                </span>
                {qtySaid(l.id) ? <p className="transfer-error" role="alert">{qtySaid(l.id)}</p> : null}
              </li>
            ))}
          </ul>
          {notice ? (
            <p className="transfer-notice" role="status">
              {notice}
            </p>
          ) : null}
          {error ? (
            <p className="transfer-error" role="alert">
              {error}
            </p>
          ) : null}
          <Button busy={busy} onClick={() => void submit()}>
            Submit transfer
          </Button>
        </section>
      </div>
    </main>
  );
}
