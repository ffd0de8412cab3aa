// What the sync engine does for a till against the backend double, for tests that interleave local
// writes with server-first changes: push the pending outbox rows (and mark exactly those as sent), and
// apply the change feed from where the last pull stopped. Runs are chained, so a push a repository
// starts in the background never overlaps the test's own.
import { SQLite } from "../../src/db/registry";
import type { Row } from "../../src/native/bridge";
import { outboxPushBody, type ShopApi } from "./doubleShop";
import type { NativeDouble } from "./nativeDouble";

export interface TillSync {
  push(): Promise<void>;
  pull(): Promise<void>;
  /** Push, then pull; chained after any run still going. */
  sync(): Promise<void>;
  /** Waits for every run started so far. */
  settled(): Promise<void>;
}

/** `from` is the feed position the till's tables were downloaded at. */
export function tillSync(d: NativeDouble, api: ShopApi, from: string): TillSync {
  let afterId: number | null = null;
  let chain: Promise<void> = Promise.resolve();

  const push = async () => {
    const ids = (d.db.prepare("SELECT id FROM sync_outbox WHERE status = 'pending' ORDER BY id").all() as Array<{ id: number }>).map((r) => r.id);
    if (ids.length === 0) return;
    const { mutations, turns } = outboxPushBody(d);
    const answer = await api("sync/push", { mutations, turns });
    const refused = (answer.results as Array<{ ok: boolean }>).filter((r) => !r.ok);
    if (refused.length > 0) throw new Error(`push refused: ${JSON.stringify(refused)}`);
    const drop = d.db.prepare("DELETE FROM sync_outbox WHERE id = ?");
    for (const id of ids) drop.run(id);
  };

  const pull = async () => {
    const store = SQLite.getLocalStore();
    for (;;) {
      const page = await api(`sync/delta?${afterId === null ? `from_lsn=${from}` : `after_id=${afterId}`}&limit=1000`);
      const events = page.events as Array<{ table: string; row: Row | null; event: string }>;
      if (events.some((e) => e.event === "REFRESH")) throw new Error("the change feed asked for a new download");
      // Consecutive changes of one table go in together; each table keeps its own order.
      for (let i = 0; i < events.length; ) {
        let j = i;
        while (j < events.length && events[j]!.table === events[i]!.table) j += 1;
        const rows = events.slice(i, j).flatMap((e) => (e.row ? [e.row] : []));
        await store.applyServerRows(events[i]!.table, rows);
        i = j;
      }
      if (events.length > 0) afterId = Number(page.next_after_id);
      if (!page.has_more) return;
    }
  };

  const then = (run: () => Promise<void>) => {
    const p = chain.then(run);
    // A failed run fails its own caller; the ones chained after it still run.
    chain = p.catch(() => undefined);
    return p;
  };
  return {
    push: () => then(push),
    pull: () => then(pull),
    sync: () => then(async () => {
      await push();
      await pull();
    }),
    settled: () => chain,
  };
}
