// The text typed into the till's quantity boxes while it is not the line's quantity. It is kept here,
// not in the box, so that charging the sale can see it: a quantity typed and not yet taken is taken
// first, and one the line refuses (letters, more than the stock) holds the charge back with its
// sentence instead of the sale going through at a quantity the box does not show. Page thread only.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { readTypedQty } from "../selling/cartLine";
import { ProductSelectorActions, useProductSelectorStore, type Outcome } from "../selling/cartStore";

interface TillQtyTexts {
  /** Per line id, the box's text as typed. */
  texts: Readonly<Record<string, string>>;
}

export const useTillQtyTexts = create<TillQtyTexts>(() => ({ texts: {} }));
registerStoreReset(() => useTillQtyTexts.setState({ texts: {} }));

const lineOf = (id: string) => useProductSelectorStore.getState().carts.SALES.selectedProductMap[id];

function without(id: string): Record<string, string> {
  const { [id]: _gone, ...rest } = useTillQtyTexts.getState().texts;
  return rest;
}

export const TillQtyTyping = {
  type(id: string, text: string): void {
    useTillQtyTexts.setState({ texts: { ...useTillQtyTexts.getState().texts, [id]: text } });
  },

  /** The sentence refusing what a line's box holds, or null. */
  refusal(id: string): string | null {
    const text = useTillQtyTexts.getState().texts[id];
    const line = lineOf(id);
    if (text === undefined || !line) return null;
    const r = readTypedQty(text, line, "SALES");
    return r.kind === "refused" ? r.text : null;
  },

  /**
   * The box was left: a quantity is taken (with what setting it says), an empty box shows the line's
   * quantity again, and text the line refuses stays in the box with its sentence.
   */
  settle(id: string): Outcome | null {
    const text = useTillQtyTexts.getState().texts[id];
    const line = lineOf(id);
    if (text === undefined) return null;
    if (!line) {
      useTillQtyTexts.setState({ texts: without(id) });
      return null;
    }
    const r = readTypedQty(text, line, "SALES");
    if (r.kind === "refused") return null;
    useTillQtyTexts.setState({ texts: without(id) });
    return r.kind === "qty" ? ProductSelectorActions.typeSafeUpdateProductQty(id, r.qty, "SALES") : null;
  },

  /** A line gone from the cart takes its text with it. */
  drop(id: string): void {
    if (useTillQtyTexts.getState().texts[id] !== undefined) useTillQtyTexts.setState({ texts: without(id) });
  },

  /** Before the sale is charged: every box settled; the first sentence still refusing one, else null. */
  settleAll(): string | null {
    for (const id of Object.keys(useTillQtyTexts.getState().texts)) TillQtyTyping.settle(id);
    const ids = useProductSelectorStore.getState().carts.SALES.selectedProductIds;
    for (const id of ids) {
      const said = TillQtyTyping.refusal(id);
      if (said) return said;
    }
    return null;
  },
};
