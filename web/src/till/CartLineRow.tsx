// One cart line at the till: its name, total and campaign tag, the quantity stepper (the minus is a
// bin at one unit, and the last unit off is a void), free units, the note, the price choice and the
// line menu. Page thread only.
import { memo, useEffect, useRef, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import { ProductSelectorPulls, type SelectorPlace } from "../selling/cartPulls";
import { LINE_NOTE_MAX, lineAsTyped } from "../selling/cartLine";
import type { CartLine, PricingTier } from "../selling/cartTypes";
import { ProductSelectorHelpers } from "../selling/linePricing";
import { CartVoids } from "../selling/voidApproval";
import { ASKS_COPY } from "../requests/askRules";
import { LineAsk } from "../requests/lineAsk";
import { TillItemDetails } from "./ItemDetails";
import { TillQtyTyping, useTillQtyTexts } from "./tillQtyTyping";
import { campaignTag } from "./tillText";
import { LineHolds } from "./TillHolds";
import { tillMay } from "./tillRights";
import { useShopRightsStore } from "../staff/shopRights";
import { shownFigure } from "../ui/typedNumbers";
import { NumberBoxScans } from "../selling/numberBoxScans";

type Money = (n: number) => string;

const REPEAT_DELAY_MS = 400;
const REPEAT_EVERY_MS = 120;
const NOTE_COUNTER_FROM = 60;

/** Holding + or − repeats the step until the pointer lets go. */
function useRepeat(step: () => void) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  return {
    onPointerDown: () => {
      step();
      const again = () => {
        step();
        timer.current = setTimeout(again, REPEAT_EVERY_MS);
      };
      timer.current = setTimeout(again, REPEAT_DELAY_MS);
    },
    onPointerUp: stop,
    onPointerLeave: stop,
    onKeyDown: (e: { key: string }) => (e.key === "Enter" || e.key === " ") && step(),
  };
}

/** One line's row; drawn again only when its own line (or the place or money format) changes. */
export const CartLineRow = memo(function CartLineRow({ line, place, money }: { line: CartLine; place: SelectorPlace; money: Money }) {
  const freeOpen = useProductSelectorStore((s) => s.freeEditorIds.includes(line.id));
  // Read so that the row is drawn again when the person's rights arrive or change (tillMay below).
  useShopRightsStore((s) => s.byShop[place.shopId]);
  const [menu, setMenu] = useState(false);
  const [noteOpen, setNoteOpen] = useState(false);
  const [pricesOpen, setPricesOpen] = useState(false);
  const qtyText = useTillQtyTexts((s) => s.texts[line.id]);
  // Read on every drawing: the sentence follows the line's stock as well as the text.
  const qtySaid = qtyText === undefined ? null : TillQtyTyping.refusal(line.id);
  // The total follows the box: the quantity typed while it reads, none while it is emptied or refused.
  const asTyped = lineAsTyped(line, qtyText, "SALES");
  // A row that goes (the cart drawer closing, the till left) takes what its box reads, as a blur
  // would; a line gone from the cart takes its text with it.
  useEffect(() => () => void sayOutcome(TillQtyTyping.settle(line.id)), [line.id]);
  const box = useRef<HTMLInputElement>(null);
  // An action held back by this box puts the person here, beside its sentence.
  const asked = useTillQtyTexts((s) => s.asked === line.id);
  useEffect(() => {
    if (!asked) return;
    box.current?.focus();
    TillQtyTyping.answered(line.id);
  }, [asked, line.id]);
  const tag = campaignTag(line, money);
  // Giving units away needs the right to add discounts and freebies.
  const mayGive = tillMay(place.shopId, "discounts_and_freebies", 2);
  const say = sayOutcome;
  const atOne = line.selectedQty <= 1;
  // A step is the person's own choice of quantity: text refused in the box gives way to it.
  const plus = useRepeat(() => (TillQtyTyping.drop(line.id), say(ProductSelectorActions.updateProductQty(line.id, 1, "SALES"))));
  const minus = useRepeat(() => {
    TillQtyTyping.drop(line.id);
    const now = useProductSelectorStore.getState().carts.SALES.selectedProductMap[line.id];
    if (now && now.selectedQty > 1) say(ProductSelectorActions.updateProductQty(line.id, -1, "SALES"));
  });
  const remove = () => void CartVoids.remove(line, money);
  const copy = async () => {
    if (!line.sku) return;
    try {
      await navigator.clipboard.writeText(line.sku);
      showToast(`Copied ${line.sku}`);
    } catch {
      showToast("Couldn't copy the barcode.", "error");
    }
  };

  return (
    <div className="till-line" role="group" aria-label={line.name}>
      <div className="till-line-top">
        <span className="till-line-name ui-clip-2">{line.name}</span>
        {tag ? <span className="till-tag">{tag}</span> : null}
        <strong className="till-line-total">{shownFigure(asTyped && ProductSelectorHelpers.calcLineTotal(asTyped), money)}</strong>
      </div>
      <LineHolds line={line} locationId={place.locationId} />
      <div className="till-line-controls">
        {atOne ? (
          <button type="button" className="till-step till-bin" aria-label="Remove" onClick={remove}><BinIcon /></button>
        ) : (
          <button type="button" className="till-step" aria-label="Take one off" {...minus}>−</button>
        )}
        <input
          ref={box}
          className="till-qty"
          aria-label="Quantity"
          inputMode="numeric"
          aria-invalid={qtySaid ? true : undefined}
          value={qtyText ?? String(line.selectedQty)}
          onChange={(e) => (NumberBoxScans.isPutBack(e) ? TillQtyTyping.putBack : TillQtyTyping.type)(line.id, e.target.value)}
          onBlur={() => sayOutcome(TillQtyTyping.settle(line.id))}
        />
        <button type="button" className="till-step" aria-label="Add one" {...plus}>+</button>
        {mayGive ? (
          <Button variant="quiet" onClick={() => ProductSelectorActions.toggleFreeEditor(line.id)}>{line.freeQty > 0 ? `${line.freeQty} free` : "Free"}</Button>
        ) : line.freeQty > 0 ? <span className="till-line-note">{`${line.freeQty} free`}</span> : null}
        <Button variant="quiet" onClick={() => setNoteOpen(true)}>Note</Button>
        {line.hasOtherPrices ? <Button variant="quiet" onClick={() => setPricesOpen(true)}>Prices</Button> : null}
        <div className="till-more">
          <Button variant="quiet" aria-label="Line menu" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu(!menu)}>⋯</Button>
          {menu ? (
            <div className="till-menu" role="menu" onMouseLeave={() => setMenu(false)}>
              <button type="button" role="menuitem" onClick={() => (setMenu(false), TillItemDetails.open(line.id))}>View item details</button>
              <button type="button" role="menuitem" onClick={() => (setMenu(false), say(ProductSelectorActions.updateProductQty(line.id, 1, "SALES")))}>Add one</button>
              {line.selectedQty > 1 ? (
                <button type="button" role="menuitem" onClick={() => (setMenu(false), say(ProductSelectorActions.updateProductQty(line.id, -1, "SALES")))}>Take one off</button>
              ) : null}
              {line.sku ? <button type="button" role="menuitem" onClick={() => (setMenu(false), void copy())}>Copy barcode</button> : null}
              {LineAsk.available() ? <button type="button" role="menuitem" onClick={() => (setMenu(false), LineAsk.open(line))}>{ASKS_COPY.requestMenu}</button> : null}
              <button type="button" role="menuitem" onClick={() => (setMenu(false), remove())}>Remove</button>
            </div>
          ) : null}
        </div>
      </div>
      {line.lineNote ? <p className="till-line-note">{line.lineNote}</p> : null}
      {qtySaid ? <p className="till-warning" role="alert">{qtySaid}</p> : null}
      {freeOpen && mayGive ? <FreeEditor line={line} /> : null}
      {noteOpen ? <NoteEditor line={line} onClose={() => setNoteOpen(false)} /> : null}
      {pricesOpen ? <PricesSheet line={line} place={place} money={money} onClose={() => setPricesOpen(false)} /> : null}
    </div>
  );
});

function sayOutcome(o: { ok: boolean; message: string | null } | null): void {
  if (o?.message) showToast(o.message, o.ok ? "info" : "error");
}

function BinIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round">
      <path d="M2.5 4h11M6 4V2.5h4V4M4 4l.7 9.5h6.6L12 4M6.7 6.5v5M9.3 6.5v5" />
    </svg>
  );
}

function FreeEditor({ line }: { line: CartLine }) {
  const setFree = (n: number) => ProductSelectorActions.setFreeQty(line.id, Math.max(0, Math.min(line.selectedQty, n)), "SALES");
  return (
    <div className="till-free" aria-label="Free items">
      <strong>Free items</strong>
      <small>{line.freeQty > 0 ? `${line.freeQty} of ${line.selectedQty} at no charge` : "Give some of this line away at no charge."}</small>
      <Button variant="quiet" aria-label="One less free" disabled={line.freeQty <= 0} onClick={() => setFree(line.freeQty - 1)}>−</Button>
      <span>{line.freeQty}</span>
      <Button variant="quiet" aria-label="One more free" disabled={line.freeQty >= line.selectedQty} onClick={() => setFree(line.freeQty + 1)}>+</Button>
      <Button variant="quiet" onClick={() => setFree(0)}>Clear</Button>
      <Button variant="secondary" onClick={() => ProductSelectorActions.toggleFreeEditor(line.id)}>Done</Button>
    </div>
  );
}

function NoteEditor({ line, onClose }: { line: CartLine; onClose(): void }) {
  const [text, setText] = useState(line.lineNote ?? "");
  const left = LINE_NOTE_MAX - [...text].length;
  return (
    <Dialog
      title={line.lineNote ? "Edit note" : "Add a note"}
      onDismiss={onClose}
      actions={<Button onClick={() => (ProductSelectorActions.setLineNote(line.id, text, "SALES"), onClose())}>Done</Button>}
    >
      <label>
        Note
        <textarea value={text} placeholder="Serial, IMEI, colour…" onChange={(e) => setText([...e.target.value].slice(0, LINE_NOTE_MAX).join(""))} />
      </label>
      <small>{line.selectedQty > 1 ? `Selling ${line.selectedQty}? One serial or IMEI per line.` : "Prints under this item on the receipt."}</small>
      {left <= NOTE_COUNTER_FROM ? <small>{left}</small> : null}
    </Dialog>
  );
}

function PricesSheet({ line, place, money, onClose }: { line: CartLine; place: SelectorPlace; money: Money; onClose(): void }) {
  const [tiers, setTiers] = useState<PricingTier[] | null>(null);
  useEffect(() => {
    void ProductSelectorPulls.fetchPricesForItem(place.shopId, line.id, line.type === "variant").then(setTiers, () => setTiers([]));
  }, [line.id]);
  const base: PricingTier | undefined = line.pricingTiers.find((t) => t.is_base);
  const choose = (t: PricingTier) => {
    const o = ProductSelectorActions.setSelectedPriceItemData(line.id, t, "SALES");
    if (o.message) showToast(o.message, o.ok ? "info" : "error");
    if (o.ok) onClose();
  };
  return (
    <Dialog title="Choose price" onDismiss={onClose}>
      <p>Pick a price for this item</p>
      {tiers === null ? <span className="ui-spinner" aria-hidden="true" /> : null}
      {tiers !== null && tiers.length === 0 ? <p>No other prices</p> : null}
      <ul className="till-prices">
        {base ? (
          <li><Button variant="secondary" onClick={() => choose(base)}>{`${base.name || "Unit"} · ${money(line.basePrice)}`}</Button></li>
        ) : null}
        {(tiers ?? []).map((t) => (
          <li key={t.id}><Button variant="secondary" onClick={() => choose(t)}>{`${t.name || `Pack of ${t.multiplier}`} · ${money(t.selling_price)}`}</Button></li>
        ))}
      </ul>
    </Dialog>
  );
}
