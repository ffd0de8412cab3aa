// What happened to a recorded purchase on this page, for the lists holding a copy of it (the purchase
// log, an open detail). A local edit or payment carries the purchase's new figures so the log can
// adjust its row and key figures at once, before it is read again. Page thread only; listeners live
// until they unsubscribe.

export interface PurchaseTotals {
  totalCost: number;
  amountPaid: number;
  /** What this change returned to the supplier, added to the purchase's returned total. */
  returned?: number;
}

export interface PurchaseLogEvent {
  kind: "edit" | "delete" | "pay";
  purchaseId: string;
  totals?: PurchaseTotals;
}

type Listener = (e: PurchaseLogEvent) => void;

const listeners = new Set<Listener>();

export const PurchaseLogEvents = {
  /** Returns the function that unsubscribes. */
  on(fn: Listener): () => void {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },
  emit(e: PurchaseLogEvent): void {
    for (const fn of [...listeners]) fn(e);
  },
};
