// The till's cart panel: the customer, the line count and the "More" menu, the lines, the sale
// discount, the totals and "Charge". Page thread only. A change of one line redraws that line's row
// alone (the rows are memoised on their line, and `place` and `money` stay the same objects). Taking the last unit off a line and clearing
// the cart are removals (voids) and go through the shop's approval rule.
import { useState } from "react";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { ProductSelectorPulls, type SelectorPlace } from "../selling/cartPulls";
import { useProductSelectorStore } from "../selling/cartStore";
import { SaleDiscountRules } from "../selling/cartDiscount";
import type { CartLine } from "../selling/cartTypes";
import { ADD_SALES_STORE_RESET, useAddSalesUiStore } from "../selling/checkoutStore";
import { DiscountApproval } from "../selling/approvalDiscount";
import { SuspendedCartFlows, type HeldPlace } from "../selling/heldSalesStore";
import { HELD_SALE_TEXTS } from "../selling/heldSalesRules";
import { CartVoids } from "../selling/voidApproval";
import { useShopStore } from "../identity/shopStore";
import { tillMay } from "./tillRights";
import { CartLineRow } from "./CartLineRow";
import { TillJoins } from "./tillJoins";
import { cartLinesOf, cartTotalsOf, type TillFacts } from "./tillFacts";
import { TILL_KEYS, chargeTooltip } from "./tillKeys";
import { itemsText } from "./tillText";
import { TillQtyTyping, useTillQtyTexts } from "./tillQtyTyping";
import { linesAsTyped } from "../selling/cartLine";
import { shownFigure } from "../ui/typedNumbers";

type Money = (n: number) => string;

function useCartLines(): CartLine[] {
  return cartLinesOf(useProductSelectorStore((s) => s.carts.SALES));
}

/**
 * The lines as their quantity boxes stand, for the totals: null while a box holds no quantity its
 * line takes, when no total is shown rather than one from the quantity the line held before.
 */
function useTypedLines(lines: readonly CartLine[]): CartLine[] | null {
  return linesAsTyped(lines, useTillQtyTexts((s) => s.texts), "SALES");
}

export interface CartPanelProps {
  place: SelectorPlace;
  held: HeldPlace;
  facts: TillFacts;
  money: Money;
  onCharge(): void;
}

export function CartPanel({ place, held, facts, money, onCharge }: CartPanelProps) {
  const lines = useCartLines();
  const st = useAddSalesUiStore();
  const typed = useTypedLines(lines);
  const totals = typed && cartTotalsOf(typed, facts.shop, st.discount);
  // Which rows the totals have: while a box holds no quantity they stand as the cart's own, each without its figure.
  const rows = totals ?? cartTotalsOf(lines, facts.shop, st.discount);
  const [menu, setMenu] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const say = (o: { ok: boolean; message: string | null }) => o.message && showToast(o.message, o.ok ? "info" : "error");
  // Charge is offered for the quantities the boxes show (a line at 0 with 3 typed over it can be charged).
  const counted = TillQtyTyping.shownLines(lines).filter((l) => l.selectedQty > 0);
  const freeUnits = lines.reduce((n, l) => n + (l.freeQty ?? 0), 0);

  const refresh = async () => {
    setRefreshing(true);
    try {
      await ProductSelectorPulls.refreshSelectedStock(place);
    } catch {
      showToast("Couldn't read products on this device", "error");
    } finally {
      setRefreshing(false);
    }
  };
  const clear = async () => {
    setMenu(false);
    // A cleared cart starts the sale again: payments, customer and discount go with the lines.
    if (await CartVoids.clear(money)) useAddSalesUiStore.setState({ ...ADD_SALES_STORE_RESET });
  };

  return (
    <div className="till-cart-panel">
      <div className="till-cart-head">
        <Button variant="secondary" className="till-customer" title={st.selectedCustomer?.name} onClick={() => TillJoins.openCustomer()}>
          <span className="till-customer-name">{st.selectedCustomer?.name ?? "Add customer"}</span>
        </Button>
        <span className="till-count">{itemsText(lines.length)}</span>
        <div className="till-cart-tools">
          {lines.length > 0 ? (
            <Button variant="quiet" busy={refreshing} onClick={() => void refresh()}>Refresh stock</Button>
          ) : null}
          <div className="till-more">
            <Button variant="quiet" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu(!menu)}>More</Button>
            {menu ? (
              <div className="till-menu" role="menu" onMouseLeave={() => setMenu(false)}>
                <MenuItem label={HELD_SALE_TEXTS.hold} hint={TILL_KEYS.hold} disabled={lines.length === 0} onPick={() => (setMenu(false), say(SuspendedCartFlows.suspend(held)))} />
                <MenuItem label={HELD_SALE_TEXTS.listTitle} onPick={() => (setMenu(false), SuspendedCartFlows.openList(held))} />
                <MenuItem label={st.selectedCustomer ? "Change customer" : "Add customer"} hint={TILL_KEYS.customer} onPick={() => (setMenu(false), TillJoins.openCustomer())} />
                <MenuItem label="Clear cart" disabled={lines.length === 0} onPick={() => void clear()} />
              </div>
            ) : null}
          </div>
        </div>
      </div>
      <div className="till-lines">
        {lines.length === 0 ? (
          <div className="till-empty">
            <h2>No items yet</h2>
            <p>Tap a product to add it</p>
          </div>
        ) : (
          lines.map((l) => <CartLineRow key={l.id} line={l} place={place} money={money} />)
        )}
      </div>
      {lines.length > 0 ? <DiscountRow subtotal={totals?.subtotal ?? null} money={money} /> : null}
      <dl className="till-totals">
        {st.discount || rows.tax > 0 || freeUnits > 0 ? (
          <>
            <dt>Subtotal</dt>
            <dd>{shownFigure(totals?.subtotal ?? null, money)}</dd>
            {freeUnits > 0 ? (<><dt>{`Free items (${freeUnits})`}</dt><dd>free</dd></>) : null}
            {rows.discount > 0 ? (
              <><dt>{st.discount?.type === "percent" ? `Discount (${st.discount.value}%)` : "Discount"}</dt><dd>{shownFigure(totals && -totals.discount, money)}</dd></>
            ) : null}
            {rows.tax > 0 ? (<><dt>Tax</dt><dd>{shownFigure(totals?.tax ?? null, money)}</dd></>) : null}
          </>
        ) : null}
        <dt className="till-total">Total</dt>
        <dd className="till-total">{shownFigure(totals?.grandTotal ?? null, money)}</dd>
      </dl>
      <Button className="till-charge" title={chargeTooltip()} disabled={counted.length === 0} onClick={onCharge}>
        {`Charge ${shownFigure(totals?.grandTotal ?? null, money)}`}
      </Button>
    </div>
  );
}

function MenuItem({ label, hint, disabled, onPick }: { label: string; hint?: string; disabled?: boolean; onPick(): void }) {
  return (
    <button type="button" role="menuitem" disabled={disabled} onClick={onPick}>
      <span>{label}</span>
      {hint ? <kbd>{hint}</kbd> : null}
    </button>
  );
}

/** A keystroke in the discount field: the text is kept as typed until the discount is applied. */
export function typeDiscount(typedText: string): void {
  const { text, value } = SaleDiscountRules.entry(typedText, useAddSalesUiStore.getState().discountType);
  useAddSalesUiStore.setState({ discountText: text, value });
}

/** The discount's type changed: the same text reads again as the new type. */
function chooseDiscountType(type: "percent" | "fixed"): void {
  const { value } = SaleDiscountRules.entry(useAddSalesUiStore.getState().discountText, type);
  useAddSalesUiStore.setState({ discountType: type, value });
}

/** "Add discount" and its editor; without the discount right a manager approves it. */
export function DiscountRow({ subtotal, money }: { subtotal: number | null; money: Money }) {
  const st = useAddSalesUiStore();
  const set = useAddSalesUiStore.setState;
  const shopId = useShopStore((s) => s.shopId);
  const mayDiscount = tillMay(shopId, "discounts_and_freebies", 2);
  // Set by "Apply" until the text changes: only then are an empty field, 0 or too much refused too.
  const [applying, setApplying] = useState(false);
  if (st.discount && !st.expandedDiscount) {
    const label = SaleDiscountRules.label(st.discount);
    return (
      <div className="till-discount">
        <button type="button" className="till-chip" onClick={() => set({ expandedDiscount: true })}>{SaleDiscountRules.chip(st.discount, money)}</button>
        {label ? <small>{label}</small> : null}
        <Button variant="quiet" aria-label="Remove discount" onClick={() => set({ discount: null, value: 0, discountText: "" })}>×</Button>
      </div>
    );
  }
  if (!st.expandedDiscount) {
    return (
      <div className="till-discount">
        <Button variant="quiet" onClick={() => set({ expandedDiscount: true })}>Add discount</Button>
      </div>
    );
  }
  // A line's box holding no quantity leaves the sale with no subtotal to check a discount against: Apply waits.
  const said = subtotal === null ? null : SaleDiscountRules.refusal(st.discountType, st.discountText, subtotal, money, applying);
  const apply = async () => {
    if (subtotal === null) return;
    setApplying(true);
    if (SaleDiscountRules.refusal(st.discountType, st.discountText, subtotal, money, true) !== null) return;
    if (!SaleDiscountRules.canApply(st.discountType, st.value)) return;
    if (mayDiscount) set({ discount: SaleDiscountRules.typed(st.discountType, st.value), expandedDiscount: false });
    else await DiscountApproval.ask(subtotal, money);
    setApplying(false);
  };
  return (
    <div className="till-discount till-discount-edit">
      <select aria-label="Discount type" value={st.discountType} onChange={(e) => (chooseDiscountType(e.target.value as "percent" | "fixed"), setApplying(false))}>
        <option value="percent">%</option>
        <option value="fixed">{money(0).replace(/[\d.,\s]/g, "") || "Amount"}</option>
      </select>
      <input aria-label="Discount" inputMode="decimal" aria-invalid={said ? true : undefined} value={st.discountText} onChange={(e) => (typeDiscount(e.target.value), setApplying(false))} />
      <Button disabled={subtotal === null} onClick={() => void apply()}>{mayDiscount ? "Apply" : "Manager approval"}</Button>
      <Button variant="quiet" onClick={() => (set({ expandedDiscount: false }), setApplying(false))}>Cancel</Button>
      {said ? <p className="till-warning" role="alert">{said}</p> : null}
    </div>
  );
}

/** The floating "View cart" button of a narrow window, with the line count and total. */
export function CartDrawerButton({ facts, money }: { facts: TillFacts; money: Money }) {
  const lines = useCartLines();
  const discount = useAddSalesUiStore((s) => s.discount);
  const typed = useTypedLines(lines);
  const total = typed && cartTotalsOf(typed, facts.shop, discount).grandTotal;
  return (
    <button type="button" className="till-drawer-button" onClick={() => useAddSalesUiStore.setState({ mobileCartOpen: true })}>
      <span>View cart</span>
      <span>{itemsText(lines.length)}</span>
      <strong>{shownFigure(total, money)}</strong>
    </button>
  );
}
