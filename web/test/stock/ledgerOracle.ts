// The stock history as it was first read: every live entry of the variants and locations shown loaded
// at once, the balance after each worked out in one pass, then the page cut from the sorted list.
// Slow on a long history, plainly right: the tests hold the paged reads to it.
import type Database from "better-sqlite3";

export interface OracleEntry {
  id: string;
  optionId: string | null;
  locationId: string;
  delta: number;
  balanceAfter: number | null;
  entryNo: number | null;
  occurredAt: string;
  createdAt: string;
  unsent: boolean;
}

const text = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

function runningOrder(a: OracleEntry, b: OracleEntry): number {
  if (a.unsent !== b.unsent) return a.unsent ? 1 : -1;
  const na = a.entryNo ?? -Infinity;
  const nb = b.entryNo ?? -Infinity;
  if (na !== nb) return na < nb ? -1 : 1;
  return text(a.occurredAt, b.occurredAt) || text(a.createdAt, b.createdAt) || text(a.id, b.id);
}

/** The balance after every entry, by id, per variant and location. */
export function balancesAfter(entries: readonly OracleEntry[]): Map<string, number> {
  const groups = new Map<string, OracleEntry[]>();
  for (const e of entries) {
    const key = JSON.stringify([e.optionId, e.locationId]);
    groups.set(key, [...(groups.get(key) ?? []), e]);
  }
  const out = new Map<string, number>();
  for (const list of groups.values()) {
    list.sort(runningOrder);
    let running = 0;
    let stamped: { balance: number; runningThere: number } | null = null;
    for (const e of list) {
      running += e.delta;
      if (e.balanceAfter !== null) {
        stamped = { balance: e.balanceAfter, runningThere: running };
        out.set(e.id, e.balanceAfter);
      } else {
        out.set(e.id, stamped ? stamped.balance + (running - stamped.runningThere) : running);
      }
    }
  }
  return out;
}

export interface OracleAsk {
  shop: string;
  item: string;
  option: string | null;
  location: string | null;
  reasons: readonly string[];
  page: number;
  pageSize: number;
  now: number;
}

/** One page as ids and balances, with whether more follow. */
export function oraclePage(db: Database.Database, a: OracleAsk): { rows: Array<[string, number]>; hasMore: boolean } {
  const key = "shop_id = ? AND item_id = ? AND deleted_at IS NULL AND (? IS NULL OR option_id = ?) AND (? IS NULL OR location_id = ?)";
  const keyArgs = [a.shop, a.item, a.option, a.option, a.location, a.location];
  const all = (db.prepare(`SELECT * FROM stock_ledger WHERE ${key}`).all(...keyArgs) as Array<Record<string, unknown>>).map((r): OracleEntry => ({
    id: String(r.id), optionId: (r.option_id as string | null) ?? null, locationId: String(r.location_id), delta: Number(r.delta),
    balanceAfter: r.balance_after == null ? null : Number(r.balance_after), entryNo: r.entry_no == null ? null : Number(r.entry_no),
    occurredAt: String(r.occurred_at), createdAt: String(r.created_at), unsent: Number(r.sync_seq) === 0,
  }));
  const balances = balancesAfter(all);
  const since = new Date(a.now - 90 * 86_400_000).toISOString();
  const rows = db.prepare(
    `SELECT id FROM stock_ledger WHERE ${key} AND (? IS NULL OR reason IN (SELECT value FROM json_each(?))) AND (occurred_at >= ? OR sync_seq = 0)
      ORDER BY (sync_seq = 0) DESC, occurred_at DESC, entry_no DESC, created_at DESC, id DESC LIMIT ? OFFSET ?`,
  ).all(...keyArgs, a.reasons.length ? 1 : null, JSON.stringify(a.reasons), since, a.pageSize + 1, (a.page - 1) * a.pageSize) as Array<{ id: string }>;
  return { rows: rows.slice(0, a.pageSize).map((r) => [r.id, balances.get(r.id)!]), hasMore: rows.length > a.pageSize };
}
