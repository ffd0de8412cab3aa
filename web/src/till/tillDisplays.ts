// Where the till tells the customer-facing displays what is happening: every change of the cart's
// lines or total, and a finished sale. Page thread only. The customer display's and the pole
// display's feeds join through `TillDisplays.use`; until one does, the till tells nobody.
import type { CartLine } from "../selling/cartTypes";

export interface TillDisplayFeed {
  /** The cart as it stands after a change of its lines or total (the lines in cart order). */
  cartChanged(lines: readonly CartLine[], total: number): void;
  /** A sale recorded: its total, the change given and the shop's name ("our store" when none). */
  saleDone(total: number, change: number, shopName: string): void;
}

const NONE: TillDisplayFeed = { cartChanged: () => {}, saleDone: () => {} };

let feed: TillDisplayFeed = NONE;

export const TillDisplays = {
  /** Replaces the feed; null puts the silent default back. */
  use(f: TillDisplayFeed | null): void {
    feed = f ?? NONE;
  },
  cartChanged(lines: readonly CartLine[], total: number): void {
    feed.cartChanged(lines, total);
  },
  saleDone(total: number, change: number, shopName: string): void {
    feed.saleDone(total, change, shopName);
  },
};
