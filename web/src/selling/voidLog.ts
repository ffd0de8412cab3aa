// The shop's queue of removals, kept in the web view's storage until the server has taken them.
// Page thread only; one flush runs at a time and a failed one leaves the records for the next.
import { ApiClient } from "../api/client";
import { localKeyValue, readJson, writeJson, type KeyValue } from "../staff/webStorage";
import { VOIDS_PER_SEND, voidQueueKey, type VoidRecord } from "./voidRules";

let kv: KeyValue = localKeyValue;
const running = new Map<string, Promise<void>>();

const voidsPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/pins/voids`;

function queueOf(shopId: string): VoidRecord[] {
  const q = readJson<unknown>(kv, voidQueueKey(shopId));
  return Array.isArray(q) ? (q as VoidRecord[]).filter((r) => r && typeof r.id === "string") : [];
}

function save(shopId: string, queue: VoidRecord[]): void {
  if (queue.length === 0) kv.removeItem(voidQueueKey(shopId));
  else writeJson(kv, voidQueueKey(shopId), queue);
}

async function drain(shopId: string): Promise<void> {
  for (;;) {
    const batch = queueOf(shopId).slice(0, VOIDS_PER_SEND);
    if (batch.length === 0) return;
    try {
      await ApiClient.request(voidsPath(shopId), { method: "POST", body: { voids: batch } });
    } catch {
      return; // kept for the next flush
    }
    // Records added while the batch was on its way stay queued.
    const sent = new Set(batch.map((r) => r.id));
    save(shopId, queueOf(shopId).filter((r) => !sent.has(r.id)));
  }
}

export const VoidLog = {
  configure(storage: KeyValue): void {
    kv = storage;
  },

  pending: (shopId: string): VoidRecord[] => queueOf(shopId),

  /** Queues the record and starts a flush (not awaited by the removal). */
  add(shopId: string, record: VoidRecord): Promise<void> {
    save(shopId, [...queueOf(shopId), record]);
    return VoidLog.flush(shopId);
  },

  flush(shopId: string): Promise<void> {
    const open = running.get(shopId);
    if (open) {
      // A record queued during a running flush is sent by one more pass after it.
      const next = open.then(() => VoidLog.flush(shopId));
      return next;
    }
    const p = drain(shopId).finally(() => running.delete(shopId));
    running.set(shopId, p);
    return p;
  },
};
