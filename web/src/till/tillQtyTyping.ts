// The text typed into the till's quantity boxes while it is not the line's quantity. It is kept here,
// not in the box, so that whatever takes the cart as it stands can see it: charging, holding, the
// customer-facing displays and leaving the till. A quantity typed and not yet taken is taken first,
// and one the line refuses (letters, more than the stock) holds the action back with its sentence
// instead of the cart going on at a quantity the box does not show. Page thread only.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { lineAsTyped, readTypedQty } from "../selling/cartLine";
import { ProductSelectorActions, useProductSelectorStore, type Outcome } from "../selling/cartStore";
import type { CartLine } from "../selling/cartTypes";

interface TillQtyTexts {
  /** Per line id, the box's text as typed. */
  texts: Readonly<Record<string, string>>;
  /** The line whose box an action was held back by: its row takes the focus when it is drawn. */
  asked: string | null;
}

export const useTillQtyTexts = create<TillQtyTexts>(() => ({ texts: {}, asked: null }));
registerStoreReset(() => useTillQtyTexts.setState({ texts: {}, asked: null }));

const lineOf = (id: string) => useProductSelectorStore.getState().carts.SALES.selectedProductMap[id];

function without(id: string): Record<string, string> {
  const { [id]: _gone, ...rest } = useTillQtyTexts.getState().texts;
  return rest;
}

/** A hold held back by an emptied box, which shows the line's quantity again. */
export const emptiedBoxHoldText = (qty: number): string => `The quantity box was empty: it shows ${qty} again. Hold the sale again to keep ${qty}.`;

export const TillQtyTyping = {
  type(id: string, text: string): void {
    useTillQtyTexts.setState({ texts: { ...useTillQtyTexts.getState().texts, [id]: text } });
  },

  /**
   * The box put back as it was before a scanner's burst (`NumberBoxScans.isPutBack`): no typing. The
   * line's own quantity is the box with nothing typed over it, so that the line, not that text, is what
   * the box follows when the scan adds to it; any other text is what the person had typed before.
   */
  putBack(id: string, text: string): void {
    const line = lineOf(id);
    if (line && text === String(line.selectedQty)) TillQtyTyping.drop(id);
    else TillQtyTyping.type(id, text);
  },

  /**
   * A unit scanned onto a line lands on what its box reads: a quantity typed there is taken first (a
   * typed 3 and a scan make 4), as leaving the box would take it, and the box then shows the line.
   * Text the line refuses gives way to the scan, as it does to a step of + or −.
   */
  beforeScanAdds(id: string): Outcome | null {
    const o = TillQtyTyping.settle(id);
    TillQtyTyping.drop(id);
    return o;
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

  /**
   * Before anything takes the cart as it stands (charge, hold): every box settled; the first sentence
   * still refusing one, else null. The refused box is asked for the focus, so the person is put where
   * the sentence stands.
   */
  settleAll(): string | null {
    TillQtyTyping.leave();
    const ids = useProductSelectorStore.getState().carts.SALES.selectedProductIds;
    for (const id of ids) {
      const said = TillQtyTyping.refusal(id);
      if (said) {
        useTillQtyTexts.setState({ asked: id });
        return said;
      }
    }
    return null;
  },

  /**
   * Before the cart is held: every box settled as for charging (`settleAll`), and a box the person
   * emptied holds the hold back as well. Charging puts the line's quantity back in such a box and shows
   * the sale on the pay sheet before anything is taken; a hold takes the cart at once, so here the box
   * shows its line's quantity again, the person is put at it, and the sale is held when asked again.
   */
  settleForHold(): string | null {
    const { texts } = useTillQtyTexts.getState();
    const emptied = useProductSelectorStore.getState().carts.SALES.selectedProductIds.find((id) => {
      const line = lineOf(id);
      return line !== undefined && texts[id] !== undefined && readTypedQty(texts[id]!, line, "SALES").kind === "blank";
    });
    const said = TillQtyTyping.settleAll();
    const line = emptied === undefined ? undefined : lineOf(emptied);
    if (said !== null || !line) return said;
    useTillQtyTexts.setState({ asked: line.id });
    return emptiedBoxHoldText(line.selectedQty);
  },

  /**
   * The boxes are left without a blur (the till going away, its cart drawer closing): each quantity
   * that reads is taken, and a refused text stays as typed with the line at what it held, to be seen
   * again beside its box when the box is shown again.
   */
  leave(): Outcome[] {
    return Object.keys(useTillQtyTexts.getState().texts).flatMap((id) => TillQtyTyping.settle(id) ?? []);
  },

  /** The row asked for the focus has it. */
  answered(id: string): void {
    if (useTillQtyTexts.getState().asked === id) useTillQtyTexts.setState({ asked: null });
  },

  /**
   * The lines as the boxes stand, for what follows them while they are typed in (the displays, which
   * lines can be charged): a quantity that reads counts at once; a box emptied or refused leaves its
   * line as the cart holds it (what leaving the box would keep), so no figure comes from part of the
   * text. The same array while no box changes a line.
   */
  shownLines(lines: readonly CartLine[]): CartLine[] {
    const { texts } = useTillQtyTexts.getState();
    const out = lines.map((l) => lineAsTyped(l, texts[l.id], "SALES") ?? l);
    return out.every((l, i) => l === lines[i]) ? (lines as CartLine[]) : out;
  },
};
