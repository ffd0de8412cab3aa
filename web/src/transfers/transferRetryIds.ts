// The transfer id of each content not yet confirmed by the server, kept in the web view's local
// storage so that a retry after a lost answer, even after a reload, sends the same id and the server
// answers with the transfer it already made instead of moving the stock a second time. An id is
// forgotten once its transfer succeeds, so the same content sent again later is a new transfer, or
// once the server has said whether a transfer of content since changed was made.
// Page thread only.

import { transferKeyShop } from "./transferRules";

export interface RetryStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export const RETRY_IDS_KEY = "brenvik_transfer_retry_ids";
/** Beyond this many the oldest go; a shop keeps one at most, as an earlier one is settled before another is sent. */
const KEEP = 50;

const browserStorage = (): RetryStorage | null => (typeof localStorage === "undefined" ? null : localStorage);

let memory: Record<string, string> = {};

function read(s: RetryStorage | null): Record<string, string> {
  if (!s) return { ...memory };
  try {
    const v = JSON.parse(s.getItem(RETRY_IDS_KEY) ?? "{}") as unknown;
    if (!v || typeof v !== "object" || Array.isArray(v)) return {};
    return Object.fromEntries(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === "string"));
  } catch {
    return {};
  }
}

function write(s: RetryStorage | null, ids: Record<string, string>): void {
  const entries = Object.entries(ids);
  const kept = Object.fromEntries(entries.slice(Math.max(0, entries.length - KEEP)));
  if (!s) {
    memory = kept;
    return;
  }
  try {
    s.setItem(RETRY_IDS_KEY, JSON.stringify(kept));
  } catch {
    // A full storage only costs the reload case; this page still holds the id in its request.
    memory = kept;
  }
}

export const TransferRetryIds = {
  /** The id of this content: the one kept from an earlier unconfirmed attempt, else a new one, kept. */
  take(key: string, newId: () => string = () => crypto.randomUUID(), storage: RetryStorage | null = browserStorage()): string {
    const ids = read(storage);
    const known = ids[key];
    if (known) return known;
    const id = newId();
    write(storage, { ...ids, [key]: id });
    return id;
  },

  /**
   * The ids kept for the shop under other content than `key`, oldest first: transfers whose answer
   * was lost before the person changed what they send.
   */
  others(key: string, storage: RetryStorage | null = browserStorage()): Array<{ key: string; id: string }> {
    const shop = transferKeyShop(key);
    return Object.entries(read(storage))
      .filter(([k]) => k !== key && shop !== null && transferKeyShop(k) === shop)
      .map(([k, id]) => ({ key: k, id }));
  },

  /** After the server confirmed the transfer: the next submission of this content is a new transfer. */
  forget(key: string, storage: RetryStorage | null = browserStorage()): void {
    const ids = read(storage);
    if (!(key in ids)) return;
    delete ids[key];
    write(storage, ids);
  },
};
