// Change events for the engine, batched: one command per shop every 40 ms, or at once at 200 events.
// Page thread only.

export const INGEST_BATCH_MS = 40;
export const INGEST_BATCH_MAX = 200;

export interface IngestBuffer {
  push(shopId: string, event: unknown): void;
  /** Drops every buffered event; a running timer then sends nothing. */
  clear(): void;
}

export function createIngestBuffer(send: (shopId: string, events: unknown[]) => Promise<unknown>): IngestBuffer {
  const byShop = new Map<string, unknown[]>();
  let timer: ReturnType<typeof setTimeout> | null = null;

  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const batches = [...byShop.entries()];
    byShop.clear();
    for (const [shopId, events] of batches) {
      // The engine catches up from the server anyway; a lost batch only delays it.
      send(shopId, events).catch(() => {});
    }
  };

  return {
    push(shopId, event) {
      let list = byShop.get(shopId);
      if (!list) byShop.set(shopId, (list = []));
      list.push(event);
      if (list.length >= INGEST_BATCH_MAX) flush();
      else if (timer === null) timer = setTimeout(flush, INGEST_BATCH_MS);
    },
    clear() {
      byShop.clear();
    },
  };
}
