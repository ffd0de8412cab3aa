// "New sale": the product panel beside the cart, the till's keys and scanner, and every sheet of a
// sale hosted over them. Page thread only. What it joins (checkout, held sales, voids, the printer,
// the displays) is configured while the screen is mounted and put back when it goes.
import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { useAuthStore } from "../state/auth";
import { useSellingStore } from "../staff/sellingStore";
import { useShopStore } from "../identity/shopStore";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { ApprovalHost } from "../selling/ApprovalDialog";
import { PaySheet, type PaySource } from "../selling/PaySheet";
import { QuickAddHost } from "../selling/QuickAddDialog";
import { SaleDoneNote } from "../selling/SaleDoneNote";
import { CartDrafts } from "../selling/cartDrafts";
import { createScanListener, dialogOver, listenForScanKeys, scanKeyFeed, type ScanEnd } from "../selling/cartScan";
import { NumberBoxScans } from "../selling/numberBoxScans";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import { ProductSelectorPulls, type SelectorPlace } from "../selling/cartPulls";
import type { CartLine } from "../selling/cartTypes";
import { SalesPay, type PayCustomer } from "../selling/checkoutPay";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { submitSale } from "../selling/checkoutSubmit";
import { TillCheckout } from "../selling/checkoutTill";
import { DiscountApproval } from "../selling/approvalDiscount";
import { SuspendedCartFlows } from "../selling/heldSalesStore";
import { Helpers } from "../selling/money";
import { QUICK_ADD_SCAN_EVENTS } from "../selling/quickAdd";
import { VoidApproval } from "../selling/voidApproval";
import { CartPanel, CartDrawerButton } from "./CartPanel";
import { ProductPanel } from "./ProductPanel";
import { LocationPicker, TillCodeChoice, TillReceiptDialog, VariantSheet } from "./TillSheets";
import { ItemDetails } from "./ItemDetails";
import { TillHeldSales } from "./TillHeldSales";
import { tillKeyAction } from "./tillKeys";
import { TillQtyTyping, useTillQtyTexts } from "./tillQtyTyping";
import { TillDisplays } from "./tillDisplays";
import { TillPlace, useTillPlaceStore } from "./tillPlace";
import { tillReceiptPrinter } from "./tillPrinter";
import { TillJoins } from "./tillJoins";
import { receiptScan } from "./tillReceiptScan";
import { tillMay } from "./tillRights";
import { SalesByReceipt } from "../selling/recordLookup";
import { useTillFacts, cartLinesOf, cartTotalsOf, type TillFacts } from "./tillFacts";
import { SPLIT_DEFAULT, splitAt } from "./tillSplit";
import { useTillHolds } from "./TillHolds";
import "./till.css";

/** Below this width the cart is a drawer over the products. */
const NARROW_PX = 900;

export function TillScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const signedIn = useAuthStore((s) => s.session?.user.id ?? null);
  // A seller on a selling turn sells under their own name; otherwise the signed-in person does.
  const userId = useSellingStore((s) => s.seller?.userId ?? null) ?? signedIn;
  const locationId = useTillPlaceStore((s) => s.locationId);
  const facts = useTillFacts(shopId, userId);

  useEffect(() => {
    if (shopId) void TillPlace.load(shopId).catch(() => showToast("Couldn't read this shop's locations on this device", "error"));
  }, [shopId]);
  // The removal setting is read again for every seller who takes the till over.
  useEffect(() => void VoidApproval.refresh(), [shopId, userId]);

  if (!shopId || !userId) {
    return (
      <div className="screen center" role="status" aria-label="Loading">
        <span className="ui-spinner" aria-hidden="true" />
      </div>
    );
  }
  return <TillBody shopId={shopId} userId={userId} locationId={locationId} facts={facts} />;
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

const cartLines = (): CartLine[] => cartLinesOf(useProductSelectorStore.getState().carts.SALES);

// One function for the screen's life, so that rows memoised on it are not drawn again for nothing.
const money = (n: number) => Helpers.currencyFormat(n);

/** Sheets and dialogs over the till take the scans; any open one is marked modal. */
const dialogOpen = dialogOver;
const DRAWER = "till-drawer";
/**
 * The till's own keys (F2, F8, F12, ...) wait while anything modal is open. The narrow window's cart
 * drawer is marked modal over the products, but it is the cart itself: `tillKeyAction` says which keys
 * act on it.
 */
const anyModalOpen = () => document.querySelector(`[aria-modal="true"]:not(.${DRAWER})`) !== null;
const cartDrawerOpen = () => document.querySelector(`.${DRAWER}`) !== null;

function TillBody({ shopId, userId, locationId, facts }: { shopId: string; userId: string; locationId: string | null; facts: TillFacts }) {
  const place: SelectorPlace = useMemo(() => ({ shopId, locationId, kind: "SALES" }), [shopId, locationId]);
  const held = useMemo(() => ({ userId, shopId, locationId }), [userId, shopId, locationId]);
  const searchRef = useRef<HTMLInputElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const [split, setSplit] = useState(SPLIT_DEFAULT);
  const narrow = useNarrow();
  const drawerOpen = useAddSalesUiStore((s) => s.mobileCartOpen);

  // The cart of this person and shop survives a restart. Leaving the till (or the person's turn at it)
  // takes the quantities its boxes read first, so that the cart kept is the one they showed.
  useEffect(() => {
    const stop = CartDrafts.watch({ userId, shopId, kind: "SALES" });
    return () => {
      for (const o of TillQtyTyping.leave()) sayOutcome(o);
      stop();
    };
  }, [userId, shopId]);
  // An action held back by a box of the narrow window's cart opens the drawer, where the box is.
  const asked = useTillQtyTexts((s) => s.asked !== null);
  useEffect(() => {
    if (asked && narrow && !drawerOpen) useAddSalesUiStore.setState({ mobileCartOpen: true });
  }, [asked, narrow, drawerOpen]);
  useTillHolds(shopId);

  // Held sales, the discount approval and the printer join the till's checkout state while it is open.
  useEffect(() => {
    SuspendedCartFlows.configure({
      checkout: {
        read: () => {
          const s = useAddSalesUiStore.getState();
          return { discount: s.discount, customer: s.selectedCustomer ? { ...s.selectedCustomer } : null };
        },
        reset: ({ discount, customer }) =>
          useAddSalesUiStore.setState({ discount, selectedCustomer: customer ? (customer as PayCustomer) : null }),
        settle: TillQtyTyping.settleForHold,
      },
    });
    SuspendedCartFlows.load(held);
    DiscountApproval.configure({
      typed: () => {
        const s = useAddSalesUiStore.getState();
        return s.value > 0 ? { type: s.discountType, value: s.value } : null;
      },
      apply: (discount) => useAddSalesUiStore.setState({ discount, expandedDiscount: false }),
      current: () => useAddSalesUiStore.getState().discount,
    });
    TillCheckout.usePrinter(tillReceiptPrinter);
    TillCheckout.useDisplays((total, change, name) => TillDisplays.saleDone(total, change, name));
    return () => {
      TillCheckout.usePrinter(null);
      TillCheckout.useDisplays(null);
    };
  }, [held]);

  // Every change of the cart's lines, of a quantity typed into a box or of the sale discount reaches
  // the displays, with the lines as the boxes show them.
  useEffect(() => {
    const tell = () => {
      const lines = TillQtyTyping.shownLines(cartLines());
      TillDisplays.cartChanged(lines, cartTotalsOf(lines, facts.shop, useAddSalesUiStore.getState().discount).grandTotal);
    };
    tell();
    const offCart = useProductSelectorStore.subscribe((now, before) => now.carts.SALES !== before.carts.SALES && tell());
    const offTyped = useTillQtyTexts.subscribe((now, before) => now.texts !== before.texts && tell());
    const offSale = useAddSalesUiStore.subscribe((now, before) => now.discount !== before.discount && tell());
    return () => {
      offCart();
      offTyped();
      offSale();
    };
  }, [facts.shop]);

  // The scanner and the till's keys listen on the whole window.
  useEffect(() => {
    const sell = (code: string, how: ScanEnd) => {
      // What the scanner typed into the search box goes, however it was spelt there.
      if (how.fromField && searchRef.current && document.activeElement === searchRef.current) ProductSelectorActions.clearSearch();
      if (dialogOpen()) return false;
      // A receipt number is read as scanned: the code's barcode form has its letters in capitals.
      void receiptScan(how.raw, {
        maySeeSales: tillMay(place.shopId, "sales", 1),
        find: (text) => SalesByReceipt.find(text, place.shopId),
        openSale: (saleId) => TillJoins.openSale(saleId),
      }).then(async (r) => {
        if (r !== "product") return "say" in r && showToast(r.say, "error");
        // Quick add is offered only to those who may create products. The scanned unit adds to what
        // its line's box reads, the focus often still in it.
        const events = { ...(tillMay(place.shopId, "inventory", 2) ? QUICK_ADD_SCAN_EVENTS : {}), adding: scannedOnto };
        const o = await ProductSelectorPulls.pullProductByBarcode(code, place, events, how.raw);
        if (o.message) showToast(o.message, o.ok ? "info" : "error");
      });
      return true;
    };
    // A scan into a line's quantity box is sold as any other, unless a dialog is open.
    const offBoxes = NumberBoxScans.take((code, raw) => sell(code, { byEnter: true, fromField: false, raw }));
    const scans = createScanListener({
      onScan: (code, how) => void sell(code, how),
      onScanQty: (n) => ProductSelectorActions.setScanQty(n),
      onClearQty: () => ProductSelectorActions.setScanQty(null),
    });
    // A scanner may type into the focused search box: what it typed is cleared there and sold. Its
    // Enter never presses the tile, line button or sheet button a tap left focused.
    const unlisten = listenForScanKeys(scanKeyFeed(scans, { fieldsTakeScans: true }));
    const onKey = (e: KeyboardEvent) => {
      const cart = TillQtyTyping.shownLines(cartLines());
      const action = tillKeyAction(e, {
        dialogOpen: anyModalOpen(),
        cartDrawerOpen: cartDrawerOpen(),
        lineCount: cart.length,
        chargeableLines: cart.filter((l) => l.selectedQty > 0).length,
      });
      if (!action) return;
      e.preventDefault();
      if (action.kind === "focusSearch") searchRef.current?.focus();
      else if (action.kind === "openCustomer") TillJoins.openCustomer();
      else if (action.kind === "hold") sayOutcome(SuspendedCartFlows.suspend(held));
      else if (action.kind === "say") showToast(action.text);
      else chargeSale();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      unlisten();
      scans.stop();
      offBoxes();
    };
  }, [place, held]);

  const onDivider = (e: ReactPointerEvent<HTMLDivElement>) => {
    const row = rowRef.current;
    if (!row) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    const move = (ev: PointerEvent) => {
      const r = row.getBoundingClientRect();
      setSplit(splitAt(ev.clientX, r.left, r.width));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const cart = (
    <CartPanel place={place} held={held} facts={facts} money={money} onCharge={chargeSale} />
  );

  return (
    <main className="till" data-page="New sale">
      <TillHeader />
      <div className="till-row" ref={rowRef}>
        <section className="till-products" style={{ flexBasis: narrow ? "100%" : `${split}%` }} aria-label="Products">
          <ProductPanel place={place} searchRef={searchRef} money={money} />
        </section>
        {narrow ? null : (
          <>
            <div className="till-divider" role="separator" aria-orientation="vertical" aria-valuenow={Math.round(split)} aria-valuemin={35} aria-valuemax={72} onPointerDown={onDivider} />
            <section className="till-cart" aria-label="Cart">
              {cart}
            </section>
          </>
        )}
      </div>
      {narrow ? (
        drawerOpen ? (
          <div className={DRAWER} role="dialog" aria-label="Cart" aria-modal="true" data-takes-scans>
            <Button variant="quiet" className="till-drawer-close" aria-label="Close cart" onClick={() => useAddSalesUiStore.setState({ mobileCartOpen: false })}>×</Button>
            {cart}
          </div>
        ) : (
          <CartDrawerButton facts={facts} money={money} />
        )
      ) : null}
      <TillPaySheet place={place} userId={userId} facts={facts} money={money} />
      <TillReceiptDialog />
      <SaleDoneNote />
      <TillHeldSales place={held} money={money} />
      <QuickAddHost products={TillJoins.quickAddProducts(place)} />
      <ApprovalHost />
      <VariantSheet place={place} money={money} />
      <TillCodeChoice />
      <ItemDetails money={money} shopTaxMode={(facts.shop?.settings?.tax_mode as string | undefined) ?? null} />
      <LocationPicker />
    </main>
  );
}

/**
 * "Charge" (the button or its key): quantities typed and not yet taken are taken first, and one a
 * line refuses holds the sale back with its sentence (the focus on its box), so the sale never goes
 * at a quantity other than the one its box shows. Holding the sale settles the boxes the same way,
 * and an emptied box holds it back too (`TillQtyTyping.settleForHold`).
 */
function chargeSale(): void {
  const said = TillQtyTyping.settleAll();
  if (said) return void showToast(said, "error");
  if (!cartLines().some((l) => l.selectedQty > 0)) return;
  useAddSalesUiStore.setState({ isPaymentOpen: true, mobileCartOpen: false });
}

/** A scanned unit about to go onto its line: the box's typed quantity is taken first. */
function scannedOnto(lineId: string): void {
  const o = TillQtyTyping.beforeScanAdds(lineId);
  if (o) sayOutcome(o);
}

function sayOutcome(o: { ok: boolean; message: string | null }): void {
  if (o.message) showToast(o.message, o.ok ? "info" : "error");
}

function TillHeader() {
  const { locations, locationId } = useTillPlaceStore();
  const name = locations.find((l) => l.id === locationId)?.name;
  return (
    <header className="till-header">
      <h1>New sale</h1>
      <button type="button" className="till-chip" onClick={TillPlace.openPicker}>
        {name ?? "Pick a location"}
      </button>
      {/* The till's toasts stand here, beside the title: wider than the frame's header has room for,
          and over none of the till's controls. */}
      <div className="ui-toast-place till-toasts" data-toast-place />
    </header>
  );
}

function TillPaySheet({ place, userId, facts, money }: { place: SelectorPlace; userId: string; facts: TillFacts; money: (n: number) => string }) {
  // The receipt names the person the sale is recorded under: the PIN holder on a selling turn, else
  // the signed-in person; the shop's people list first, so that a reprint reads the same name.
  const turnName = useSellingStore((s) => s.seller?.name ?? null);
  const sessionName = useAuthStore((s) => s.session?.user.user_metadata.full_name ?? null);
  const sellerName = facts.sellerName ?? (turnName || sessionName || null);
  const discount = useAddSalesUiStore((s) => s.discount);
  const lines = cartLinesOf(useProductSelectorStore((s) => s.carts.SALES));
  const totals = cartTotalsOf(lines, facts.shop, discount);
  const source: PaySource = {
    methods: facts.methods,
    total: totals.grandTotal,
    discount: totals.discount,
    lineCount: lines.filter((l) => l.selectedQty > 0).length,
    dueKey: SalesPay.dueDaysKey(userId, place.shopId),
    symbol: facts.shop?.currencySymbol ?? Helpers.currencySymbol(useShopStore.getState().currency),
    money,
    submit: () => {
      if (!facts.shop) return;
      const deps = TillCheckout.deps({
        shopId: place.shopId,
        userId,
        sellerName,
        locationId: place.locationId,
        shop: facts.shop,
        methods: facts.methods,
        cart: cartLines,
        onSaleMade: (saleId) => void DiscountApproval.onSale(saleId),
      });
      void submitSale(deps);
    },
    // The sale's checks are read while the sheet is open, so that "Complete sale" only writes.
    prepare: () => {
      if (facts.shop) void TillCheckout.prepare({ shopId: place.shopId, userId, locationId: place.locationId, shop: facts.shop, methods: facts.methods, cart: cartLines });
    },
    chooseCustomer: () => TillJoins.openCustomer(),
  };
  return <PaySheet source={source} />;
}
