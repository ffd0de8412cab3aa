// The counts of a location kept in this web view's storage until the server has them, and beside them
// the take ids sent for them, so that a count whose answer was lost goes again under the same id after
// a restart. Counts live under "stock_count:<shopId>:<locationId>" (key → {counted, seen}); take ids
// under the same key with ":takes". Both keys go once nothing is left to save. Page thread only.
import type { Counts, KeptTake } from "./stockCountRules";

export interface KeepStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const countsKey = (shopId: string, locationId: string) => `stock_count:${shopId}:${locationId}`;
const takesKey = (shopId: string, locationId: string) => `${countsKey(shopId, locationId)}:takes`;

function readJson(storage: KeepStorage, key: string): unknown {
  try {
    const text = storage.getItem(key);
    return text === null ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export class StockCountKeep {
  constructor(
    private readonly storage: KeepStorage,
    private readonly shopId: string,
    private readonly locationId: string,
  ) {}

  /** The kept counts; entries that are not {counted, seen} numbers are dropped. */
  counts(): Counts {
    const raw = readJson(this.storage, countsKey(this.shopId, this.locationId));
    const out: Counts = {};
    if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return out;
    for (const [key, v] of Object.entries(raw as Record<string, unknown>)) {
      const c = v as { counted?: unknown; seen?: unknown } | null;
      if (c && finite(c.counted) && finite(c.seen)) out[key] = { counted: c.counted, seen: c.seen };
    }
    return out;
  }

  takes(): KeptTake[] {
    const raw = readJson(this.storage, takesKey(this.shopId, this.locationId));
    if (!Array.isArray(raw)) return [];
    return raw.filter(
      (t): t is KeptTake =>
        typeof t === "object" && t !== null && typeof t.id === "string" && typeof t.signature === "string" &&
        Array.isArray(t.keys) && t.keys.every((k: unknown) => typeof k === "string"),
    );
  }

  /** Writes the counts not yet saved and the takes still unconfirmed; removes what is empty. */
  write(unsaved: Counts, takes: readonly KeptTake[]): void {
    const ck = countsKey(this.shopId, this.locationId);
    const tk = takesKey(this.shopId, this.locationId);
    if (Object.keys(unsaved).length === 0) {
      this.storage.removeItem(ck);
      this.storage.removeItem(tk);
      return;
    }
    this.storage.setItem(ck, JSON.stringify(unsaved));
    if (takes.length === 0) this.storage.removeItem(tk);
    else this.storage.setItem(tk, JSON.stringify(takes));
  }
}
