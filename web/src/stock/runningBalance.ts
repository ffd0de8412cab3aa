// The balance after each ledger entry of a product. The server stamps `balance_after` on the entries
// it confirms; the till's own unsent entries and any entry without a stamp show the last stamped
// balance before them plus the deltas since, so a count or a server correction in between resets
// the figure the way the server saw it. Pure.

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

/** Unsent last, then entry number, time it happened, creation and id, all ascending. */
function ledgerOrder(a: BalanceEntry, b: BalanceEntry): number {
  if (a.unsent !== b.unsent) return a.unsent ? 1 : -1;
  const na = a.entryNo ?? -Infinity;
  const nb = b.entryNo ?? -Infinity;
  if (na !== nb) return na < nb ? -1 : 1;
  return text(a.occurredAt, b.occurredAt) || text(a.createdAt, b.createdAt) || text(a.id, b.id);
}

/** The balance after every entry, by id, computed per variant and location. */
export function balancesAfter(entries: readonly BalanceEntry[]): Map<string, number> {
  const groups = new Map<string, BalanceEntry[]>();
  for (const e of entries) {
    const key = JSON.stringify([e.optionId, e.locationId]);
    const list = groups.get(key);
    if (list) list.push(e);
    else groups.set(key, [e]);
  }
  const out = new Map<string, number>();
  for (const list of groups.values()) {
    list.sort(ledgerOrder);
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

const TEN_MINUTES_MS = 10 * 60_000;

/** An entry that reached the server more than ten minutes after it was made. */
export function syncedLate(madeAt: string | null, occurredAt: string): boolean {
  if (!madeAt) return false;
  const made = Date.parse(madeAt);
  const occurred = Date.parse(occurredAt);
  return Number.isFinite(made) && Number.isFinite(occurred) && occurred - made > TEN_MINUTES_MS;
}
