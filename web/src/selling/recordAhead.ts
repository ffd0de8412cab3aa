// A sale's facts read ahead, while the pay sheet is open, so that "Complete sale" has nothing to read
// before its write. Page thread only. One read is held at a time, for one scope (shop, location,
// seller, customer and the cart's keys); recording takes it once, and only for the same scope. A read
// held here is never trusted as it stands: the write transaction asks its queries again
// (`factsGuards`) and refuses to commit when the data has moved since.
import { registerStoreReset } from "../state/resets";
import type { FactsRead, FactsScope } from "./recordFacts";

let held: { key: string; read: Promise<FactsRead> } | null = null;

/** What a read is good for: everything of the scope but the time it was read at. */
export function factsKey(s: FactsScope): string {
  return JSON.stringify([s.shopId, s.locationId, s.sellerId, s.customerId, s.keys.map((k) => [k.item, k.option])]);
}

export const SaleFactsAhead = {
  /** Holds `read` for its scope in place of any earlier one. */
  hold(s: FactsScope, read: Promise<FactsRead>): void {
    // A read that fails is not held against anyone: recording reads again.
    read.catch(() => {});
    held = { key: factsKey(s), read };
  },
  /** The read held for this scope, or null; either way nothing is held afterwards. */
  take(s: FactsScope): Promise<FactsRead> | null {
    const h = held;
    held = null;
    return h && h.key === factsKey(s) ? h.read : null;
  },
  drop(): void {
    held = null;
  },
};

registerStoreReset(() => SaleFactsAhead.drop());
