// The till displays' part of the screen tests' page hook: when each cart change left the till for
// the displays, so that a test can time its way to either display.
import { TillDisplayFeeds } from "./tillDisplayFeeds";

export interface TillCartChange {
  /** Milliseconds since the epoch, as the till handed the change over. */
  at: number;
  /** Each line's name and quantity, in the cart's order. */
  lines: Array<[string, number]>;
  total: number;
}

export interface TillDisplayHooks {
  /** Starts (again) keeping the cart changes the till hands the displays. */
  watchTillDisplays(): void;
  /** The cart changes kept since the watch started. */
  tillDisplayChanges(): TillCartChange[];
}

// A test's run is a few dozen changes: the list is kept short all the same.
const KEPT = 500;
let changes: TillCartChange[] = [];

export const tillDisplayHooks: TillDisplayHooks = {
  watchTillDisplays() {
    changes = [];
    TillDisplayFeeds.watch((at, lines, total) => {
      changes.push({ at, lines: lines.map((l) => [l.name, l.selectedQty]), total });
      if (changes.length > KEPT) changes.shift();
    });
  },
  tillDisplayChanges: () => changes.slice(),
};
