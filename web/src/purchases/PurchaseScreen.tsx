// The purchase screen (section `purchases`): find products in the product selector's purchase mode,
// hold them in its purchase cart with quantities, free units, unit costs and expiry days, name the
// supplier and location, pay from the shop's accounts or leave it owing, and record the purchase.
// Page thread only. Costs and expiry days are kept here per cart line; the cart itself is the
// selector's, so it is shared with whatever else fills the purchase cart.
import { useEffect, useState } from "react";
import { useSearchParams } from "react-router";
import { useStartupStore } from "../app/startupStore";
import { localEventBus } from "../db/buses";
import { useShopStore } from "../identity/shopStore";
import { ProductSelectorRepo } from "../selling/cartProductsRemote";
import { CartDrafts } from "../selling/cartDrafts";
import { createScanListener, dialogOver, listenForScanKeys, scanKeyFeed } from "../selling/cartScan";
import { CodeChoices, useCodeChoiceStore } from "../selling/codeChoiceStore";
import { SharedCodeDialog } from "../selling/SharedCodeDialog";
import { NumberBoxScans } from "../selling/numberBoxScans";
import { ProductSelectorActions } from "../selling/cartStore";
import type { SelectorItem } from "../selling/cartTypes";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { LocationSelect } from "../transfers/LocationSelect";
import { transferLocations, type TransferLocation } from "../transfers/transferLocations";
import { listedAskSupplier, startPurchaseFromAsk } from "../buying/askPurchase";
import { CartLists } from "../buying/cartLists";
import { PurchaseCartImport } from "../buying/purchaseCartImport";
import { RestockListsPanel } from "../buying/RestockListsPanel";
import type { PickerSupplier } from "../suppliers/SupplierPicker";
import { PurchaseCart } from "./PurchaseCart";
import "./purchases.css";
import { PlainError } from "../api/errors";

export const KIND = "PURCHASES";
const NARROW_PX = 900;

function ProductRow({ row, money, onAdd, onOpen }: { row: SelectorItem; money(n: number): string; onAdd(row: SelectorItem): void; onOpen(row: SelectorItem): void }) {
  const label = row.productName && row.productName !== row.name ? `${row.productName} · ${row.name}` : row.name;
  return (
    <li className="purchase-product">
      <span className="purchase-line-name">
        <strong>{label}</strong>
        <small>{row.hasVariants ? "Has variants" : `${row.qty} in stock · cost ${money(row.cost)}`}</small>
      </span>
      <Button variant="secondary" aria-label={row.hasVariants ? `Variants of ${label}` : `Add ${label}`} onClick={() => (row.hasVariants ? onOpen(row) : onAdd(row))}>
        {row.hasVariants ? "Variants" : "Add"}
      </Button>
    </li>
  );
}

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.innerWidth < NARROW_PX);
  useEffect(() => {
    const on = () => setNarrow(window.innerWidth < NARROW_PX);
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return narrow;
}

export function PurchaseScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const startLocation = useStartupStore((s) => s.selectedLocationId);
  const [locations, setLocations] = useState<TransferLocation[]>([]);
  const [locationId, setLocationId] = useState<string | null>(null);
  const [supplier, setSupplier] = useState<PickerSupplier | null>(null);
  const [expiries, setExpiries] = useState<Record<string, string>>({});
  const [params, setParams] = useSearchParams();
  const [search, setSearch] = useState("");
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<SelectorItem[]>([]);
  const [more, setMore] = useState(false);
  const [variantsOf, setVariantsOf] = useState<{ id: string; rows: SelectorItem[] } | null>(null);
  const [seen, setSeen] = useState(0);
  const [cartOpen, setCartOpen] = useState(false);
  const narrow = useNarrow();
  const money = (n: number) => Helpers.currencyFormat(n);
  const codeChoice = useCodeChoiceStore((s) => (s.pending?.kind === KIND ? s.pending : null));

  useEffect(() => {
    if (!shopId) return;
    const read = () => {
      void transferLocations(shopId).then((ls) => {
        setLocations(ls);
        setLocationId((now) => (now && ls.some((l) => l.id === now) ? now : ls.some((l) => l.id === startLocation) ? startLocation : (ls[0]?.id ?? null)));
      });
    };
    read();
    const offs = [localEventBus.on("shop_locations", read)];
    return () => offs.forEach((off) => off());
  }, [shopId, startLocation]);

  useEffect(() => setPage(1), [search, locationId]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    ProductSelectorRepo.getSalesProducts({ shopId, locationId, kind: KIND, search: search.trim() || null, page }).then(
      (p) => {
        if (!live) return;
        setRows((now) => (page === 1 ? p.data : [...now, ...p.data]));
        setMore(p.has_more);
      },
      () => live && setRows([]),
    );
    return () => {
      live = false;
    };
  }, [shopId, locationId, search, page, seen]);
  // Stock bought here or elsewhere arrives as ledger rows: read the figures again.
  useEffect(() => localEventBus.on("stock_ledger", () => setSeen((n) => n + 1)), []);

  // The purchase cart of this person and shop survives a restart.
  const userId = actingUserId();
  useEffect(() => (shopId && userId ? CartDrafts.watch({ userId, shopId, kind: KIND }) : undefined), [shopId, userId]);

  // Goods are often scanned as they are unpacked: a scan adds the product, or opens its variants.
  useEffect(() => {
    if (!shopId) return;
    const add = (code: string, raw: string = code) => {
      if (dialogOver()) return false;
      void ProductSelectorRepo.getProductByBarcode(shopId, raw, locationId, KIND).then(
        (hit) => {
          if (hit.kind === "none" || hit.kind === "not_stocked") return showToast("No product with this barcode", "error");
          if (hit.kind === "shared") return CodeChoices.ask({ kind: KIND, code: hit.code, choices: hit.choices });
          addScanned(hit.row);
        },
        () => showToast("No product with this barcode", "error"),
      );
      return true;
    };
    // A scan into a line's quantity or cost box adds its product too, and changes no figure.
    const offBoxes = NumberBoxScans.take(add);
    const scans = createScanListener({
      onScan: (code, how) => {
        // A code scanned into the search box is taken out of it again, so the next one is not added to
        // it. Keys with no Enter stay typed there: a person's quick keys search.
        if (how.fromField) {
          if (!how.byEnter || dialogOver()) return;
          setSearch("");
        }
        void add(code, how.raw);
      },
      onScanQty: (n) => ProductSelectorActions.setScanQty(n),
      onClearQty: () => ProductSelectorActions.setScanQty(null),
    });
    // A scanner may type into the search box; any other field here is typing. A scan's Enter never
    // presses the product or line button a click left focused.
    const unlisten = listenForScanKeys(scanKeyFeed(scans, { fieldsTakeScans: false }));
    return () => {
      unlisten();
      scans.stop();
      offBoxes();
    };
  }, [shopId, locationId]);

  // The restock plan's "Open" sends a saved list, the requests screen an approved ask: fill the cart
  // from it once, then drop it from the address so that a reload does not import it again.
  const wishlistId = params.get("wishlist");
  const askId = params.get("ask");
  useEffect(() => {
    if (!shopId || !locationId || (!wishlistId && !askId)) return;
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        next.delete("wishlist");
        next.delete("ask");
        return next;
      },
      { replace: true },
    );
    const from = wishlistId
      ? CartLists.importList(shopId, wishlistId, locationId, "merge", expiries)
      : startPurchaseFromAsk(shopId, askId!, locationId, expiries).then(async (r) => {
          const found = await listedAskSupplier(shopId, r.supplier);
          if (found) setSupplier(found);
          return { ...r, message: PurchaseCartImport.addedText(r.added) };
        });
    from.then(
      (r) => {
        setExpiries(r.expiryDays);
        showToast(r.message);
      },
      (e) => showToast(PlainError.own(e, "Failed to get selected items"), "error"),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shopId, locationId, wishlistId, askId]);

  async function openVariantsOf(row: SelectorItem) {
    if (!shopId) return;
    setVariantsOf({ id: row.id, rows: await ProductSelectorRepo.getProductVariants(shopId, row.id, locationId).catch(() => []) });
  }

  /** A scanned product joins the purchase; one with variants shows them to pick from. */
  function addScanned(row: SelectorItem) {
    if (row.hasVariants) {
      setSearch(row.name);
      return void openVariantsOf(row);
    }
    ProductSelectorActions.addToCart(row, KIND);
  }

  if (!shopId) {
    return (
      <div className="screen center" role="status" aria-label="Loading">
        <span className="ui-spinner" aria-hidden="true" />
      </div>
    );
  }

  const openVariants = (row: SelectorItem) => (variantsOf?.id === row.id ? setVariantsOf(null) : openVariantsOf(row));
  const add = (row: SelectorItem) => {
    const o = ProductSelectorActions.addToCart(row, KIND);
    if (!o.ok && o.message) setVariantsOf(null);
  };

  const cart = (
    <PurchaseCart
      shopId={shopId}
      userId={userId}
      locationId={locationId}
      supplier={supplier}
      onSupplier={setSupplier}
      expiries={expiries}
      onExpiries={setExpiries}
      money={money}
    />
  );
  const lists =
    userId && locationId ? (
      <RestockListsPanel shopId={shopId} userId={userId} locationId={locationId} expiryDays={expiries} onExpiryDays={setExpiries} />
    ) : null;

  return (
    <main className="screen purchases-screen" data-page="Purchases">
      <header className="purchases-head">
        <h1>Purchases</h1>
        {/* The screen's toasts stand here while it is scrolled to the top, over none of its controls. */}
        <div className="ui-toast-place" data-toast-place />
        <LocationSelect label="Location" locations={locations} value={locationId} onChange={(id) => id && setLocationId(id)} />
      </header>
      <div className="purchase-columns">
        <section className="purchase-pick" aria-label="Products">
          <input type="search" aria-label="Search products" placeholder="Search products" value={search} onChange={(e) => setSearch(e.target.value)} data-takes-scans />
          <ul className="purchase-lines">
            {rows.map((r) => (
              <li key={r.id} className="purchase-product-group">
                <ul className="purchase-lines">
                  <ProductRow row={r} money={money} onAdd={add} onOpen={(row) => void openVariants(row)} />
                  {variantsOf?.id === r.id ? variantsOf.rows.map((v) => <ProductRow key={v.id} row={v} money={money} onAdd={add} onOpen={() => undefined} />) : null}
                </ul>
              </li>
            ))}
          </ul>
          {more ? (
            <Button variant="secondary" onClick={() => setPage((p) => p + 1)}>
              Show more
            </Button>
          ) : null}
        </section>
        {narrow ? null : (
          <section className="purchase-cart" aria-label="Purchase">
            {cart}
            {lists}
          </section>
        )}
      </div>
      {narrow && !cartOpen ? (
        <div className="purchase-drawer-button">
          <Button onClick={() => setCartOpen(true)}>View purchase</Button>
        </div>
      ) : null}
      {narrow && cartOpen ? (
        <div className="purchase-drawer" role="dialog" aria-label="Purchase" aria-modal="true" data-takes-scans>
          <Button variant="quiet" aria-label="Close purchase" onClick={() => setCartOpen(false)}>
            ×
          </Button>
          {cart}
          {lists}
        </div>
      ) : null}
      {codeChoice ? (
        <SharedCodeDialog
          code={codeChoice.code}
          choices={codeChoice.choices}
          onPick={(c) => (CodeChoices.close(), addScanned(c.row))}
          onClose={CodeChoices.close}
        />
      ) : null}
    </main>
  );
}
