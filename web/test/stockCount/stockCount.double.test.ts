// A till counting a location against the backend double: the sheet from the till's own database, the
// counts sent in takes of 1000, an answer lost on the way back, the program started again over the
// same storage, and every line counted on the server exactly once.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { SQLite } from "../../src/db/registry";
import { StockCountFlows, type StockCountDeps } from "../../src/stockCount/stockCountFlows";
import { StockCountRepo } from "../../src/stockCount/stockCountRepo";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { memoryStorage } from "../support/storage";

let dev: DevServer;
let d: NativeDouble;
let token: string;
let storage: Map<string, string>;
const ids: Record<string, string> = {};
const CATEGORY = "cat-count";
const EXTRA = 2200; // beside the seed's 300 products: 2,500 lines

beforeAll(async () => {
  dev = await startBackend();
  ids.shop = await seedId("shop:main");
  ids.location = await seedId("location:main");
  ids.owner = await seedId("user:owner");
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  const extra = Array.from({ length: EXTRA }, (_, i) => ({
    table: "inventory",
    row: { id: `count-${i}`, shop_id: ids.shop, name: `Count item ${String(i).padStart(4, "0")}`, is_active: 1, has_options: 0, created_by: ids.owner },
  }));
  await control(dev, "POST", "/changes", { changes: [...extra, { table: "removed_item_categories", row: { id: CATEGORY, shop_id: ids.shop, name: "Stock count" } }] });
  d = await bootedDouble();
  for (const t of ["inventory", "item_options", "item_barcodes", "stock_ledger", "stock_batches", "removed_item_categories"]) await download(t);
  d.db.exec("DELETE FROM sync_outbox");
  storage = memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

/** A table's rows, every page, stored locally as the first sync stores them. */
async function download(table: string): Promise<void> {
  let cursor = "";
  for (;;) {
    const q = new URLSearchParams({ name: table, limit: "1000", ...(cursor ? { cursor } : {}) });
    const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/sync/table?${q}`, { headers: { Authorization: `Bearer ${token}` } });
    const page = (await res.json()) as { rows: any[]; next_cursor: string | null; has_more: boolean };
    await SQLite.getLocalStore().applyServerRows(table, page.rows);
    if (!page.has_more || !page.next_cursor) return;
    cursor = page.next_cursor;
  }
}

let idNo = 0;
const deps = (): StockCountDeps => ({ storage: globalThis.localStorage, newId: () => `take-${++idNo}`, repo: StockCountRepo });
const serverRows = async (table: string): Promise<any[]> => (await control(dev, "GET", `/rows?table=${table}`)).rows;
const takePosts = () => dev.log.list().filter((e) => e.method === "POST" && e.path.endsWith("/inventory/stock-takes")).length;

describe("a stock count against the double", () => {
  it("2,500 lines in three takes survive a lost answer and a restart, and each line is counted once", { timeout: 120_000 }, async () => {
    const first = new StockCountFlows(ids.shop!, ids.location!, deps());
    await first.open();
    expect(first.lines).toHaveLength(2500);
    const want = new Map<string, number>();
    for (const [i, l] of first.lines.entries()) {
      const counted = i % 3 === 1 && l.systemQty > 0 ? l.systemQty - 1 : l.systemQty + 1 + (i % 2);
      want.set(l.key, counted);
      expect(first.commit(l.key, String(counted)).ok).toBe(true);
      // Typed by hand, counts never hold the page for seconds; nor may the test, or idle connections lapse under it.
      if (i % 200 === 0) await new Promise((r) => setImmediate(r));
    }

    // The first take goes through; the second is applied but its answer never arrives.
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "delay", delay_ms: 0, times: 1 });
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    const lost = await first.save({ categoryId: CATEGORY });
    expect(lost).toEqual({ kind: "offline", text: "Couldn't reach Brenvik. Your counts are kept; try again." });
    expect(first.saved.size).toBe(1000);
    const kept = JSON.parse(storage.get(`stock_count:${ids.shop}:${ids.location}`)!);
    expect(Object.keys(kept)).toHaveLength(1500);
    // Only the take whose answer was lost is kept, as it went; the third was never sent.
    const keptTakes = JSON.parse(storage.get(`stock_count:${ids.shop}:${ids.location}:takes`)!);
    expect(keptTakes.map((t: any) => [t.id, t.lines.length])).toEqual([["take-2", 1000]]);

    // The program starts again over the same storage: the second take goes under its first id.
    const again = new StockCountFlows(ids.shop!, ids.location!, deps());
    await again.open();
    expect(Object.keys(again.counts)).toHaveLength(1500);
    expect(await again.save({ categoryId: CATEGORY })).toEqual({ kind: "saved", count: 1500, text: "1500 changes saved" });
    expect(takePosts()).toBe(4);
    // Only the confirmed takes' moves are kept, until sync brings them.
    expect([...storage.keys()]).toEqual([`stock_count:${ids.shop}:${ids.location}:unlanded`]);

    const moves = (await serverRows("stock_ledger")).filter((l) => l.ref_type === "stock_takes");
    const perKey = new Map<string, number>();
    for (const m of moves) perKey.set(m.item_id, (perKey.get(m.item_id) ?? 0) + 1);
    expect(perKey.size).toBe(2500);
    expect([...perKey.values()].every((n) => n === 1)).toBe(true);
    expect(new Set(moves.map((m) => m.ref_id))).toEqual(new Set(["take-1", "take-2", "take-4"]));
    expect(again.saved.size).toBe(1500);
    expect(again.lines.filter((l) => again.saved.has(l.key) && l.systemQty !== want.get(l.key))).toEqual([]);
    // Read again before sync brings the takes' moves to this computer and after: each line's record is
    // what was counted, its move counted once.
    for (const synced of [false, true]) {
      if (synced) await download("stock_ledger");
      expect(await again.refresh()).toBe(true);
      expect(again.lines.filter((l) => again.saved.has(l.key) && l.systemQty !== want.get(l.key))).toEqual([]);
    }
    expect(storage.size).toBe(0);

    // In a browser the sheet is the server's, in pages of 1000: each line's stock there is what was counted.
    setBridgeForTests(null);
    const browser = new StockCountFlows(ids.shop!, ids.location!, deps());
    await browser.open();
    expect(browser.lines).toHaveLength(2500);
    expect(browser.lines.filter((l) => l.systemQty !== want.get(l.key))).toEqual([]);
    expect(dev.log.list().filter((e) => e.path.endsWith("/stock-takes/sheet")).length).toBe(3);
  });

  it("what a save asks first, lines the server refuses, and their fix", async () => {
    const f = new StockCountFlows(ids.shop!, ids.location!, deps());
    await f.open();
    expect(await f.save()).toEqual({ kind: "nothing", text: "Every count matches. Nothing to save." });
    const stocked = f.lines.filter((l) => l.systemQty > 1);
    const [short, over, dated] = [stocked[0]!, f.lines.find((l) => l.key === "count-7")!, f.lines.find((l) => l.key === "count-8")!];
    f.commit(short.key, String(short.systemQty - 1));
    f.commit(over.key, "3");
    f.commit(dated.key, "2");
    expect(f.questions()).toEqual({ over: [over, dated], short: true });
    expect(await f.save()).toEqual({ kind: "needs_category", text: "Why is stock short?" });

    // Deleted on the server after the sheet was read.
    await control(dev, "POST", "/changes", { changes: [{ table: "inventory", row: { id: "count-7", shop_id: ids.shop, name: "Count item 0007", created_by: ids.owner, deleted_at: "2026-12-01T00:00:00.000Z" } }] });
    const expiries = { [dated.key]: "2027-06-30" };
    const refused = await f.save({ categoryId: CATEGORY, expiries });
    expect(refused).toEqual({ kind: "bad_lines", count: 1, text: "1 line can't be saved. Fix it and save again.", view: "all" });
    expect([...f.problems]).toEqual([["count-7", "not_found"]]);
    expect(f.saved.size).toBe(0);

    f.uncount(over.key);
    expect(await f.save({ categoryId: CATEGORY, expiries })).toMatchObject({ kind: "saved", count: 2, text: "2 changes saved" });
    expect(f.line(short.key)!.systemQty).toBe(short.systemQty - 1);
    const removed = (await serverRows("removed_items")).map((r) => [r.item_id, r.quantity, r.category_id]);
    expect(removed).toEqual([[short.itemId, 1, CATEGORY]]);
    const added = (await serverRows("stock_batches")).filter((b) => b.item_id === dated.itemId).map((b) => [b.qty_remaining, b.expiry_date]);
    expect(added).toEqual([[2, "2027-06-30"]]);

    // A category the server does not know: its sentence, without a prefix, and the count stays to save.
    const next = stocked[1]!;
    f.categories = [...f.categories, { id: "not-on-server", name: "Elsewhere", isSystem: false, color: "#ef4444", affectsPnl: true }];
    f.commit(next.key, String(next.systemQty - 1));
    expect(await f.save({ categoryId: "not-on-server" })).toEqual({ kind: "refused", text: "A removal category is required for stock that is short" });
    expect(f.pending().map((p) => p.line.key)).toEqual([next.key]);
  });
});
