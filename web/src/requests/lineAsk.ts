// A request about a product in the till's cart, from its line menu ("Request…"). Page thread only; the
// sheet it opens is the one every dashboard page shares.
import type { CartLine } from "../selling/cartTypes";
import { AskHolds, ReceivedAskRules, type AskHold, type SheetProduct } from "./askRules";
import { AskSheetActions, useAsksStore } from "./asksStore";

/** The sheet's product for a cart line: a variant is asked about as its product's variant. */
export function sheetProductOfLine(line: CartLine, holds: AskHold[]): { product: SheetProduct; optionId: string | null } {
  const variant = line.type === "variant";
  const optionId = variant ? line.id : null;
  const name = variant && line.productName !== line.name ? ReceivedAskRules.variantName(line.productName, line.name) : line.name;
  return {
    product: {
      id: line.productId,
      name,
      price: line.basePrice,
      stock: line.availableQty,
      hasVariants: variant,
      // A product already on hold is not held twice.
      mayHold: AskHolds.of(holds, line.productId, optionId) === null,
    },
    optionId,
  };
}

export const LineAsk = {
  /** Someone must be here to send it: on a till, only while a member sells. */
  available: () => useAsksStore.getState().personId !== null,
  open(line: CartLine): void {
    const { product, optionId } = sheetProductOfLine(line, useAsksStore.getState().holds);
    AskSheetActions.open(product, optionId);
  },
};
