// A request about a product from the products screen: the same sheet a till cart line opens. Page
// thread only.
import { AskHolds, type SheetProduct } from "./askRules";
import { AskSheetActions, useAsksStore } from "./asksStore";

/** What the products screen knows of a product: its list row. */
export interface ListedProduct {
  id: string;
  name: string;
  price: number | null;
  stock: number;
  variantCount: number;
}

/** The sheet's product for a listed one; a product with variants has no single price to check. */
export function sheetProductOfListed(p: ListedProduct, holds: Parameters<typeof AskHolds.of>[0]): SheetProduct {
  const hasVariants = p.variantCount > 0;
  return {
    id: p.id,
    name: p.name,
    price: hasVariants ? null : p.price,
    stock: hasVariants ? null : p.stock,
    hasVariants,
    // A product already on hold is not held twice.
    mayHold: AskHolds.of(holds, p.id, null) === null,
  };
}

export const ProductAsk = {
  open(p: ListedProduct): void {
    AskSheetActions.open(sheetProductOfListed(p, useAsksStore.getState().holds), null);
  },
};
