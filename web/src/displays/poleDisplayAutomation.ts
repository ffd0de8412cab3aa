// The pole display's part of the screen tests' page hook: a cart change handed to the feed as the
// till screen hands it, answering when it was handed over (milliseconds since the epoch), so that a
// test can time its way to the display.
import { PoleDisplayFeed } from "./poleDisplayFeed";

export interface PoleDisplayHooks {
  /** The till's SALES cart is now `lines` ([id, name, quantity], in the cart's order) with `grandTotal`. */
  poleCartChanged(lines: Array<[string, string, number]>, grandTotal: number, shopName: string | null): number;
  /** A sale was recorded: the pole display's thank-you. */
  poleSaleDone(shopName: string | null): void;
}

export const poleDisplayHooks: PoleDisplayHooks = {
  poleCartChanged(lines, grandTotal, shopName) {
    const at = Date.now();
    PoleDisplayFeed.cartChanged({
      cart: {
        selectedProductIds: lines.map(([id]) => id),
        selectedProductMap: Object.fromEntries(lines.map(([id, name, qty]) => [id, { name, selectedQty: qty }])),
      },
      grandTotal,
      shopName,
    });
    return at;
  },
  poleSaleDone(shopName) {
    void PoleDisplayFeed.saleDone(shopName);
  },
};
