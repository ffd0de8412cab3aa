// The balance after each ledger entry of a product. The server stamps `balance_after` on the entries
// it confirms; the till's own unsent entries and any entry without a stamp show the last stamped
// balance before them plus the deltas since, so a count or a server correction in between resets
// the figure the way the server saw it. The sums run in the database (`ledgerHistorySql.ts`); this
// file says which entries of a page need one. Pure.

export interface BalanceEntry {
  id: string;
  optionId: string | null;
  locationId: string;
  delta: number;
  balanceAfter: number | null;
  entryNo: number | null;
  occurredAt: string;
  createdAt: string;
  /** Not yet confirmed by the server (`sync_seq` = 0). */
  unsent: boolean;
}

const text = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/** The running order: unsent last, then entry number (blank first), time it happened, creation and id, all ascending. */
export function ledgerOrder(a: BalanceEntry, b: BalanceEntry): number {
  if (a.unsent !== b.unsent) return a.unsent ? 1 : -1;
  const na = a.entryNo ?? -Infinity;
  const nb = b.entryNo ?? -Infinity;
  if (na !== nb) return na < nb ? -1 : 1;
  return text(a.occurredAt, b.occurredAt) || text(a.createdAt, b.createdAt) || text(a.id, b.id);
}

/** The leading number of the running order in the database: 2 when unsent, plus 1 with an entry number. */
const segmentOf = (e: BalanceEntry): number => (e.unsent ? 2 : 0) + (e.entryNo === null ? 0 : 1);

/**
 * What the balance statement needs for a page: its entries without a stamp, and per variant and
 * location the first and last of them in the running order. Null when every entry carries its stamp.
 */
export function balanceAsk(page: readonly BalanceEntry[]): { ids: string; groups: string } | null {
  const open = page.filter((e) => e.balanceAfter === null);
  if (open.length === 0) return null;
  const groups = new Map<string, BalanceEntry[]>();
  for (const e of open) {
    const key = JSON.stringify([e.optionId, e.locationId]);
    groups.set(key, [...(groups.get(key) ?? []), e]);
  }
  const end = (p: string, e: BalanceEntry) => ({ [`${p}s`]: segmentOf(e), [`${p}n`]: e.entryNo, [`${p}o`]: e.occurredAt, [`${p}c`]: e.createdAt, [`${p}id`]: e.id });
  return {
    ids: JSON.stringify(open.map((e) => e.id)),
    groups: JSON.stringify([...groups.values()].map((list) => {
      const sorted = [...list].sort(ledgerOrder);
      return { opt: sorted[0]!.optionId, loc: sorted[0]!.locationId, ...end("l", sorted[0]!), ...end("h", sorted[sorted.length - 1]!) };
    })),
  };
}

const TEN_MINUTES_MS = 10 * 60_000;

/** An entry that reached the server more than ten minutes after it was made. */
export function syncedLate(madeAt: string | null, occurredAt: string): boolean {
  if (!madeAt) return false;
  const made = Date.parse(madeAt);
  const occurred = Date.parse(occurredAt);
  return Number.isFinite(made) && Number.isFinite(occurred) && occurred - made > TEN_MINUTES_MS;
}
