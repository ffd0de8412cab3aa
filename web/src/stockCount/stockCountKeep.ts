// The counts of a location kept in this web view's storage until the server has them, and beside them
// the takes sent for them and not yet answered, as they went, so that a take whose answer was lost goes
// again exactly so under the same id, after a restart too; and the takes the server confirmed whose
// moves sync has not brought to this computer yet, so that the sheet still counts them after a restart.
// Counts live under "stock_count:<shopId>:<locationId>" (key → {counted, seen}); takes under the same
// key with ":takes", confirmed moves with ":unlanded". Each key goes once it is empty. Page thread only.
import type { BareTake, Counts, KeptTake, TakeLine } from "./stockCountRules";

export interface KeepStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

const countsKey = (shopId: string, locationId: string) => `stock_count:${shopId}:${locationId}`;
const takesKey = (shopId: string, locationId: string) => `${countsKey(shopId, locationId)}:takes`;
const unlandedKey = (shopId: string, locationId: string) => `${countsKey(shopId, locationId)}:unlanded`;

/** A confirmed take's moves, by line key, until sync brings them. */
export type UnlandedMoves = Map<string, Map<string, number>>;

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

  /** The takes kept, as they went; those kept before takes carried their lines come back bare. */
  takes(): Array<KeptTake | BareTake> {
    const raw = readJson(this.storage, takesKey(this.shopId, this.locationId));
    if (!Array.isArray(raw)) return [];
    const out: Array<KeptTake | BareTake> = [];
    for (const t of raw as Array<Record<string, unknown> | null>) {
      if (typeof t !== "object" || t === null || typeof t.id !== "string") continue;
      if (Array.isArray(t.lines)) {
        const lines = (t.lines as unknown[]).filter(isTakeLine);
        if (lines.length === t.lines.length) out.push({ id: t.id, categoryId: typeof t.categoryId === "string" ? t.categoryId : null, lines });
      } else if (typeof t.signature === "string" && Array.isArray(t.keys) && t.keys.every((k: unknown) => typeof k === "string")) {
        out.push({ id: t.id, signature: t.signature, keys: t.keys as string[] });
      }
    }
    return out;
  }

  unlanded(): UnlandedMoves {
    const raw = readJson(this.storage, unlandedKey(this.shopId, this.locationId));
    const out: UnlandedMoves = new Map();
    if (!Array.isArray(raw)) return out;
    for (const t of raw as Array<{ id?: unknown; moves?: unknown } | null>) {
      if (!t || typeof t.id !== "string" || typeof t.moves !== "object" || t.moves === null) continue;
      const moves = Object.entries(t.moves as Record<string, unknown>).filter((e): e is [string, number] => finite(e[1]));
      out.set(t.id, new Map(moves));
    }
    return out;
  }

  /** Writes the counts not yet saved, the takes unanswered and the confirmed moves not yet here; removes what is empty. */
  write(unsaved: Counts, takes: readonly KeptTake[], unlanded: UnlandedMoves): void {
    const put = (key: string, empty: boolean, value: () => unknown) => (empty ? this.storage.removeItem(key) : this.storage.setItem(key, JSON.stringify(value())));
    put(countsKey(this.shopId, this.locationId), Object.keys(unsaved).length === 0, () => unsaved);
    put(takesKey(this.shopId, this.locationId), takes.length === 0, () => takes);
    put(unlandedKey(this.shopId, this.locationId), unlanded.size === 0, () => [...unlanded].map(([id, moves]) => ({ id, moves: Object.fromEntries(moves) })));
  }
}

function isTakeLine(v: unknown): v is TakeLine {
  const l = v as Partial<TakeLine> | null;
  return !!l && typeof l.key === "string" && typeof l.itemId === "string" && (l.optionId === null || typeof l.optionId === "string") &&
    finite(l.seen) && finite(l.counted) && (l.expiry === undefined || typeof l.expiry === "string");
}
