// A product's stock history a page at a time over the real schema: the balance after each entry as
// the server stamped it or carried on from the last stamp, the same as the full computation over
// every entry (ledgerOracle.ts), and without reading the whole history.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { STOCK_PAGE_SIZE, StockDetailRepo, type StockLedgerFilters } from "../../src/stock/stockDetailRepo";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { oraclePage } from "./ledgerOracle";

const SHOP = "s1";
const ITEM = "item-1";
const NOW = Date.parse("2026-12-14T12:00:00.000Z");

let d: NativeDouble;
beforeEach(async () => {
  d = await bootedDouble();
});
afterEach(() => d.close());

interface Entry {
  id: string;
  delta: number;
  stamp?: number | null;
  no?: number | null;
  at: string;
  unsent?: boolean;
  option?: string | null;
  location?: string;
  reason?: string;
  created?: string;
  deleted?: boolean;
  shop?: string;
  item?: string;
}

function put(entries: Entry[]): void {
  const ins = d.db.prepare(`INSERT INTO stock_ledger (id, shop_id, item_id, option_id, location_id, delta, reason, occurred_at, created_at, balance_after, entry_no, sync_seq, deleted_at, created_by)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'u1')`);
  d.db.transaction(() => {
    entries.forEach((e, n) => ins.run(e.id, e.shop ?? SHOP, e.item ?? ITEM, e.option ?? null, e.location ?? "main", e.delta, e.reason ?? (e.delta > 0 ? "purchase" : "sale"),
      e.at, e.created ?? e.at, e.stamp ?? null, e.no ?? null, e.unsent ? 0 : n + 1, e.deleted ? e.at : null));
  })();
}

const filters = (f: Partial<StockLedgerFilters> = {}): StockLedgerFilters => ({ shopId: SHOP, itemId: ITEM, optionId: null, locationId: null, reasons: [], page: 1, ...f });

async function balances(f: Partial<StockLedgerFilters> = {}): Promise<Record<string, number | null>> {
  const out: Record<string, number | null> = {};
  for (let page = 1; ; page++) {
    const p = await StockDetailRepo.getStockLedger(filters({ ...f, page }), NOW);
    for (const e of p.data) out[e.id] = e.balanceAfter;
    if (!p.has_more) return out;
  }
}

describe("the balance after each entry", () => {
  // One product at two locations and in one variant: an opening batch, sales, a return, a count the
  // server stamped with what it saw, a removal it did not stamp, and sales still on this till.
  const fixture: Entry[] = [
    { id: "unsent-2", delta: -1, at: "2026-12-10T09:00:00Z", unsent: true }, // made offline before later synced entries, still goes last
    { id: "opening", delta: 10, stamp: 10, no: 1, at: "2026-12-01T08:00:00Z" },
    { id: "sale-1", delta: -2, stamp: 8, no: 2, at: "2026-12-02T10:00:00Z" },
    { id: "return", delta: 1, no: 3, at: "2026-12-03T10:00:00Z" },
    { id: "count", delta: -3, stamp: 5, no: 4, at: "2026-12-04T10:00:00Z", reason: "adjustment" },
    { id: "removal", delta: -1, no: 5, at: "2026-12-05T10:00:00Z" },
    { id: "unsent-1", delta: -2, at: "2026-12-09T09:00:00Z", unsent: true },
    { id: "back-in", delta: 5, no: 1, at: "2026-12-01T08:00:00Z", location: "back" },
    { id: "back-sale", delta: -1, at: "2026-12-06T08:00:00Z", location: "back", unsent: true },
    { id: "large-in", delta: 4, stamp: 4, no: 1, at: "2026-12-01T08:00:00Z", option: "large" },
    { id: "large-sale", delta: -1, at: "2026-12-07T08:00:00Z", option: "large", unsent: true },
  ];
  const withChanges = (change: Record<string, Partial<Entry>>) => fixture.map((e) => ({ ...e, ...change[e.id] }));

  it.each<[string, Entry[], Record<string, number>]>([
    ["stored balances as they are, the others carried on from the last one before them", fixture, {
      opening: 10, "sale-1": 8, return: 9, count: 5, removal: 4, "unsent-1": 2, "unsent-2": 1, "back-in": 5, "back-sale": 4, "large-in": 4, "large-sale": 3,
    }],
    // The server saw 7 after the return (a sale on another till) and stamped nothing after it.
    ["a stamp that differs from the local sum carries on into the entries after it", withChanges({ return: { stamp: 7 }, count: { stamp: null } }), {
      opening: 10, "sale-1": 8, return: 7, count: 4, removal: 3, "unsent-1": 1, "unsent-2": 0, "back-in": 5, "back-sale": 4, "large-in": 4, "large-sale": 3,
    }],
    ["without any stamp, the plain running sum", fixture.map((e) => ({ ...e, stamp: null })), {
      opening: 10, "sale-1": 8, return: 9, count: 6, removal: 5, "unsent-1": 3, "unsent-2": 2, "back-in": 5, "back-sale": 4, "large-in": 4, "large-sale": 3,
    }],
    // A confirmed entry without an entry number comes before the numbered ones (the removal, alone
    // before the opening); an unsent entry that still carries a stamp starts the sum again.
    ["unnumbered confirmed entries first, an unsent stamp resets the sum", withChanges({ removal: { no: null }, "unsent-1": { stamp: 20 } }), {
      opening: 10, "sale-1": 8, return: 9, count: 5, removal: -1, "unsent-1": 20, "unsent-2": 19, "back-in": 5, "back-sale": 4, "large-in": 4, "large-sale": 3,
    }],
    ["a withdrawn entry counts nowhere", withChanges({ "sale-1": { deleted: true, stamp: null } }), {
      opening: 10, return: 11, count: 5, removal: 4, "unsent-1": 2, "unsent-2": 1, "back-in": 5, "back-sale": 4, "large-in": 4, "large-sale": 3,
    }],
  ])("%s", async (_name, entries, want) => {
    put(entries);
    expect(await balances()).toEqual(want);
  });

  it("reads the same with a location, a variant or a reason chosen, and keeps other products and shops out", async () => {
    put([
      ...fixture,
      { id: "other-item", delta: 50, at: "2026-12-01T07:00:00Z", item: "item-2" },
      { id: "other-shop", delta: 70, at: "2026-12-01T07:00:00Z", shop: "s2" },
    ]);
    expect(await balances({ locationId: "main", reasons: ["sale"] })).toEqual({ "sale-1": 8, removal: 4, "unsent-1": 2, "unsent-2": 1, "large-sale": 3 });
    expect(await balances({ optionId: "large" })).toEqual({ "large-in": 4, "large-sale": 3 });
    expect(await balances({ locationId: "back" })).toEqual({ "back-in": 5, "back-sale": 4 });
  });
});

// A deterministic shuffle of what a till's ledger holds: stamped and unstamped confirmed entries,
// numbered and not, numbers that run against the times, ties in time, unsent entries (a few numbered
// or stamped), withdrawn ones, entries older than the 90 days listed, quarter units.
function randomLedger(seed: number, perGroup: number): Entry[] {
  let s = seed >>> 0;
  const rnd = () => ((s = (s + 0x6d2b79f5) >>> 0), (((s ^ (s >>> 15)) * (s | 1)) >>> 0) / 2 ** 32);
  const pick = <T,>(xs: readonly T[]) => xs[Math.floor(rnd() * xs.length)]!;
  const out: Entry[] = [];
  const groups: Array<[string | null, string]> = [[null, "main"], [null, "back"], ["large", "main"]];
  for (const [option, location] of groups) {
    let no = 0;
    let at = NOW - 100 * 86_400_000;
    for (let n = 0; n < perGroup; n++) {
      if (rnd() > 0.15) at += Math.floor(rnd() * 34 * 3_600_000);
      const unsent = n > perGroup * 0.8 && rnd() < 0.7;
      const numbered = unsent ? rnd() < 0.05 : rnd() < 0.93;
      no += 1 + Math.floor(rnd() * 2);
      const iso = new Date(at).toISOString();
      out.push({
        id: `${option ?? "p"}-${location}-${n}-${Math.floor(rnd() * 1000)}`,
        option, location, delta: pick([-3, -2, -1, -1, -0.25, 0.5, 1, 2, 6]), reason: pick(["sale", "sale", "purchase", "adjustment", "transfer_in"]),
        at: iso, created: rnd() < 0.2 ? new Date(at + 60_000).toISOString() : iso,
        // Now and then a number out of step with the time, as a late-synced entry gets.
        no: numbered ? (rnd() < 0.08 ? Math.max(1, no - 5 - Math.floor(rnd() * 20)) : no) : null,
        stamp: (!unsent && rnd() < 0.6) || (unsent && rnd() < 0.04) ? Math.floor(rnd() * 400) - 100 : null,
        unsent, deleted: rnd() < 0.05,
      });
    }
  }
  return out;
}

describe("against the full computation", () => {
  it.each([
    ["everything", {}],
    ["one location", { locationId: "main" }],
    ["one variant", { optionId: "large" }],
    ["some reasons", { reasons: ["sale", "adjustment"] }],
    ["a location and a reason", { locationId: "back", reasons: ["purchase"] }],
  ] as Array<[string, Partial<StockLedgerFilters>]>)("every page, %s", async (_name, f) => {
    put(randomLedger(44, 140));
    put([{ id: "elsewhere", delta: 9, at: "2026-12-01T00:00:00Z", item: "item-2" }]);
    for (let page = 1; ; page++) {
      const got = await StockDetailRepo.getStockLedger(filters({ ...f, page }), NOW);
      const want = oraclePage(d.db, { shop: SHOP, item: ITEM, option: f.optionId ?? null, location: f.locationId ?? null, reasons: f.reasons ?? [], page, pageSize: STOCK_PAGE_SIZE, now: NOW });
      expect([page, got.data.map((e) => [e.id, e.balanceAfter]), got.has_more]).toEqual([page, want.rows, want.hasMore]);
      if (!got.has_more) break;
    }
  });
});

describe("the cost of a page", () => {
  it("reads the page's entries and their balances, not the product's whole history", async () => {
    const entries: Entry[] = [];
    for (let n = 0; n < 3000; n++) {
      const at = new Date(NOW - 80 * 86_400_000 + n * 2_000_000).toISOString();
      entries.push({ id: `e${n}`, delta: n % 10 === 0 ? 12 : -1, stamp: n % 3 === 0 || n >= 2990 ? null : n, no: n >= 2990 ? null : n + 1, at, unsent: n >= 2990 });
    }
    put(entries);
    const rowsRead = () => {
      let n = 0;
      const query = d.handlers.get("query_local")!;
      d.handlers.set("query_local", (a) => {
        const rows = query(a) as unknown[];
        n += rows.length;
        return rows;
      });
      return { count: () => n, stop: () => d.handlers.set("query_local", query) };
    };
    for (const page of [1, 75, 150]) {
      const read = rowsRead();
      const got = await StockDetailRepo.getStockLedger(filters({ page }), NOW);
      read.stop();
      expect(got.data.every((e) => e.balanceAfter !== null)).toBe(true);
      expect(read.count()).toBeLessThanOrEqual(2 * (STOCK_PAGE_SIZE + 1) + 1);
    }
  });
});
