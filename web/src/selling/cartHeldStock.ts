// Stock that online shoppers are checking out: shown on tiles and cart lines at the till so the
// cashier knows, never blocking a sale. Read again every 20 seconds from the till's copy of the
// holds, or in a browser, which has none, from the backend (inventory/held); page thread only, and
// `watch` returns the function that stops the timer.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { registerStoreReset } from "../state/resets";

export const HELD_STOCK_HOLD_MINUTES = 60;
const REFRESH_MS = 20_000;

export interface HeldRow {
  itemId: string;
  optionId: string | null;
  qty: number;
  freesAt: string | null;
}

export interface HeldSummary {
  qty: number;
  /** The earliest release, or null when none is known. */
  freesAt: string | null;
}

function sum(rows: readonly HeldRow[]): HeldSummary | null {
  if (rows.length === 0) return null;
  const qty = rows.reduce((n, r) => n + r.qty, 0);
  const times = rows.map((r) => r.freesAt).filter((t): t is string => t !== null && Number.isFinite(Date.parse(t)));
  const freesAt = times.length > 0 ? times.reduce((a, b) => (Date.parse(a) <= Date.parse(b) ? a : b)) : null;
  return qty > 0 ? { qty, freesAt } : null;
}

/** Local hours and minutes of a release time; null when it is unknown. */
function timeOf(iso: string | null, timeZone?: string): string | null {
  if (!iso) return null;
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return null;
  return new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", hour12: false, timeZone }).format(t);
}

export const HeldStockHelpers = {
  /** Holds show only when the selected location is public, or when none is selected. */
  shown(locationId: string | null, publicLocations: readonly string[]): boolean {
    return locationId === null || publicLocations.includes(locationId);
  },
  /** A tile: the item's holds, all its variants summed. */
  forItem(rows: readonly HeldRow[], itemId: string): HeldSummary | null {
    return sum(rows.filter((r) => r.itemId === itemId));
  },
  /** A cart line: the holds of its item and variant. */
  forLine(rows: readonly HeldRow[], itemId: string, optionId: string | null): HeldSummary | null {
    return sum(rows.filter((r) => r.itemId === itemId && r.optionId === optionId));
  },
  text(h: HeldSummary, compact: boolean, timeZone?: string): string {
    if (compact) return `${h.qty} held`;
    return `${h.qty} held for online orders · frees ${timeOf(h.freesAt, timeZone) ?? "soon"}`;
  },
  tip(h: HeldSummary, timeZone?: string): string[] {
    const at = timeOf(h.freesAt, timeZone);
    return [
      "Shoppers checking out online",
      (at ? `If they don't pay, these free up at ${at}.` : "If they don't pay, these free up in a few minutes.") + " " + "You can still sell them here.",
    ];
  },
};

interface HeldState {
  rows: HeldRow[];
  publicLocations: string[];
}

export const useHeldStockStore = create<HeldState>(() => ({ rows: [], publicLocations: [] }));
registerStoreReset(() => useHeldStockStore.setState({ rows: [], publicLocations: [] }));

interface HeldAnswer {
  data?: Array<{ item_id: string; option_id: string | null; qty: number; frees_at: string | null }>;
  public_locations?: string[];
}

/** Only a change of the holds reaches the screens, so tiles are not drawn again every 20 seconds. */
function put(rows: HeldRow[], publicLocations: string[]): void {
  const s = useHeldStockStore.getState();
  if (JSON.stringify(s.rows) === JSON.stringify(rows) && JSON.stringify(s.publicLocations) === JSON.stringify(publicLocations)) return;
  useHeldStockStore.setState({ rows, publicLocations });
}

export const HeldStockLoads = {
  /** The shop's live holds (updated within the hold time) and its public locations. */
  async load(shopId: string, now = Date.now()): Promise<void> {
    if (isWebRuntime()) {
      const a = await ApiClient.request<HeldAnswer | null>(`/v1/shops/${encodeURIComponent(shopId)}/inventory/held`);
      const rows = (a?.data ?? []).map((r) => ({ itemId: String(r.item_id), optionId: r.option_id == null ? null : String(r.option_id), qty: Number(r.qty), freesAt: r.frees_at == null ? null : String(r.frees_at) }));
      return put(rows, (a?.public_locations ?? []).map(String));
    }
    const db = await SQLite.getDb();
    const since = new Date(now - HELD_STOCK_HOLD_MINUTES * 60_000).toISOString();
    const [holds, locations] = await Promise.all([
      db.query(
        `SELECT item_id, option_id, qty, frees_at FROM held_stock
          WHERE shop_id = :shop AND qty > 0 AND deleted_at IS NULL AND julianday(updated_at) > julianday(:since)`,
        { shop: shopId, since },
      ),
      db.query("SELECT id FROM shop_locations WHERE shop_id = :shop AND is_public = 1 AND deleted_at IS NULL", { shop: shopId }),
    ]);
    put(
      holds.map((r) => ({ itemId: String(r.item_id), optionId: r.option_id == null ? null : String(r.option_id), qty: Number(r.qty), freesAt: r.frees_at == null ? null : String(r.frees_at) })),
      locations.map((r) => String(r.id)),
    );
  },

  watch(shopId: string): () => void {
    const tick = () => void HeldStockLoads.load(shopId).catch(() => undefined);
    tick();
    const timer = setInterval(tick, REFRESH_MS);
    return () => clearInterval(timer);
  },
};
