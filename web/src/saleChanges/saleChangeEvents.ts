// What happened to a recorded sale on this page, for the lists that hold a copy of it (the sales log,
// an open detail): "edit" and "delete" once the server accepted them, "synced" when the pull after
// them has brought the server's rows, "deposit" when a payment was recorded here. Page thread only;
// listeners live until they unsubscribe.

export interface SaleChangeEvent {
  kind: "edit" | "delete" | "synced" | "deposit" | "note";
  saleId: string;
}

type Listener = (e: SaleChangeEvent) => void;

const listeners = new Set<Listener>();

export const SaleChangeEvents = {
  /** Returns the function that unsubscribes. */
  on(fn: Listener): () => void {
    listeners.add(fn);
    return () => listeners.delete(fn);
  },
  emit(e: SaleChangeEvent): void {
    for (const fn of [...listeners]) fn(e);
  },
};
