import { describe, expect, it } from "vitest";
import type { Page } from "../../src/db/repo/conventions";
import { historyPager, HISTORY_PAGE_SIZE, type HistoryView } from "../../src/customers/purchaseHistoryPager";
import type { PurchaseHistoryEntry } from "../../src/reports/peopleReportHistory";

const sale = (id: string): PurchaseHistoryEntry => ({ sale_id: id, receipt_no: id, created_at: "2026-12-01T10:00:00Z", revenue: 100, amount_due: 0, items: [] });

/** A customer's sales served by offset, with calls recorded and failures or held answers on request. */
function served(ids: string[]) {
  const calls: [number, number][] = [];
  let failNext = false;
  let hold: ((go: () => void) => void) | null = null;
  const load = (limit: number, offset: number): Promise<Page<PurchaseHistoryEntry>> => {
    calls.push([limit, offset]);
    if (failNext) {
      failNext = false;
      return Promise.reject(new Error("down"));
    }
    const page = { data: ids.slice(offset, offset + limit).map(sale), has_more: offset + limit < ids.length };
    if (!hold) return Promise.resolve(page);
    const h = hold;
    hold = null;
    return new Promise((resolve) => h(() => resolve(page)));
  };
  return { load, calls, fail: () => (failNext = true), holdNext: (h: (go: () => void) => void) => (hold = h) };
}

const ids = (n: number, p: string) => Array.from({ length: n }, (_, i) => `${p}${i}`);

describe("the customer panel's purchase history", () => {
  it("pages by offset until nothing more, and says so when a page fails, keeping what it showed", async () => {
    let view: HistoryView | null = null;
    const pager = historyPager((v) => (view = v));
    const s = served(ids(HISTORY_PAGE_SIZE + 3, "s"));
    await pager.start(s.load);
    expect([view!.entries.length, view!.hasMore]).toEqual([HISTORY_PAGE_SIZE, true]);
    s.fail();
    await pager.more();
    expect(view).toMatchObject({ error: "Couldn't load purchase history.", loading: false, hasMore: true });
    expect(view!.entries).toHaveLength(HISTORY_PAGE_SIZE);
    await pager.more();
    expect([view!.entries.map((e) => e.sale_id).slice(-1), view!.hasMore, view!.error]).toEqual([[`s${HISTORY_PAGE_SIZE + 2}`], false, null]);
    expect(s.calls).toEqual([[HISTORY_PAGE_SIZE, 0], [HISTORY_PAGE_SIZE, HISTORY_PAGE_SIZE], [HISTORY_PAGE_SIZE, HISTORY_PAGE_SIZE]]);
  });

  it("drops a page that arrives after another customer was opened", async () => {
    let view: HistoryView | null = null;
    const pager = historyPager((v) => (view = v));
    const first = served(["a0"]);
    let release = () => {};
    first.holdNext((go) => (release = go));
    const late = pager.start(first.load);
    await pager.start(served(["b0", "b1"]).load);
    release();
    await late;
    expect(view!.entries.map((e) => e.sale_id)).toEqual(["b0", "b1"]);
  });
});
