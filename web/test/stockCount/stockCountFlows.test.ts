// The count's save over a stand-in server: what happens to counts typed while a take is on its way.
import { describe, expect, it } from "vitest";
import { ApiError } from "../../src/api/errors";
import { StockCountFlows } from "../../src/stockCount/stockCountFlows";
import type { TakeAnswer, TakeBody } from "../../src/stockCount/stockCountRepo";
import { chunkSignature, scannedLine, type CountLine } from "../../src/stockCount/stockCountRules";
import { memoryStorage } from "../support/storage";

const line = (key: string, systemQty: number): CountLine => ({
  key, itemId: key, optionId: null, name: key, variantName: null, barcode: null, codes: [], systemQty, imgPath: null, imgBlurhash: null,
});

describe("saving while counting goes on", () => {
  it("a line counted again while its take is on the way stays to save, against the stock the take left", async () => {
    const storage = memoryStorage();
    const sent: TakeBody[] = [];
    let answer!: (a: TakeAnswer) => void;
    const flows = new StockCountFlows("shop", "loc", {
      storage: globalThis.localStorage,
      newId: () => `t${sent.length + 1}`,
      repo: {
        sheet: async () => [line("a", 5), line("b", 2)],
        landedTakes: async () => new Set<string>(),
        appliedTakes: async () => new Set<string>(),
        removalCategories: async () => [],
        sendTake: (_shop, body) => (sent.push(body), new Promise<TakeAnswer>((r) => (answer = r))),
      },
    });
    await flows.open();
    flows.commit("a", "7");
    flows.commit("b", "3");
    const saving = flows.save();
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toHaveLength(1);
    flows.commit("b", "4");
    answer({ replayed: false, lines: [{ item_id: "a", option_id: null, after: 7 }, { item_id: "b", option_id: null, after: 3 }] });
    expect(await saving).toMatchObject({ kind: "saved", count: 2 });

    expect([...flows.saved]).toEqual(["a"]);
    // Counted 4 against 2; the take has since moved it to 3: one more to add, not two.
    expect(flows.pending().map((p) => [p.line.key, p.count])).toEqual([["b", { counted: 4, seen: 3 }]]);
    expect(JSON.parse(storage.get("stock_count:shop:loc")!)).toEqual({ b: { counted: 4, seen: 3 } });
  });
});

/** A shop's database as the sheet reads it: stock and codes that change while the count is open. */
function shop(stock: Record<string, number>) {
  const codes: Record<string, string[]> = {};
  const landed = new Set<string>();
  const sent: TakeBody[] = [];
  let answer: ((a: TakeAnswer) => void) | null = null;
  const flows = new StockCountFlows("shop", "loc", {
    storage: globalThis.localStorage,
    newId: () => `t${sent.length + 1}`,
    repo: {
      sheet: async () => Object.entries(stock).map(([k, q]) => ({ ...line(k, q), codes: codes[k] ?? [] })),
      landedTakes: async (_shop, ids) => new Set(ids.filter((id) => landed.has(id))),
      appliedTakes: async () => new Set<string>(),
      removalCategories: async () => [{ id: "lost", name: "Lost", color: "#ef4444", affectsPnl: true, isSystem: false }],
      sendTake: (_shop, body) => (sent.push(body), new Promise<TakeAnswer>((r) => (answer = r))),
    },
  });
  /** The server's answer to the take on its way, every line at `after`. */
  const answerTake = (after: Record<string, number>) =>
    answer!({ replayed: false, lines: Object.entries(after).map(([item_id, a]) => ({ item_id, option_id: null, after: a })) });
  return { flows, stock, codes, landed, sent, answerTake };
}

const moves = (sent: TakeBody[]) => sent.flatMap((b) => b.lines.map((l) => [l.item_id, l.counted_qty - l.seen_qty]));

describe("the sheet follows the shop while the count is open", () => {
  it("lines not yet counted show the record as it is; a count keeps the record it was typed against", async () => {
    memoryStorage();
    const s = shop({ juice: 10, soap: 5, tea: 4, rice: 8 });
    await s.flows.open();
    // soap counted before a sale; tea being typed when one is made; juice and rice sold before they are counted.
    s.flows.commit("soap", "5");
    s.flows.typing("tea", "4");
    Object.assign(s.stock, { juice: 7, soap: 4, tea: 3, rice: 6 });
    s.codes.rice = ["RICE-NEW-1"];
    expect(await s.flows.refresh()).toBe(true);

    expect(s.flows.lines.map((l) => [l.key, l.systemQty])).toEqual([["juice", 7], ["soap", 4], ["tea", 3], ["rice", 6]]);
    expect(scannedLine(s.flows.lines, "rice-new-1")).toMatchObject({ kind: "line", line: { key: "rice" } });
    s.flows.commit("juice", "7");
    s.flows.commit("tea", "4");
    // The same count typed again over soap's stays the count it was, as its line shows while it is typed.
    s.flows.typing("soap", "5");
    s.flows.commit("soap", "5");
    s.flows.commit("rice", "5");
    expect(s.flows.counts).toEqual({ soap: { counted: 5, seen: 5 }, juice: { counted: 7, seen: 7 }, tea: { counted: 4, seen: 4 }, rice: { counted: 5, seen: 6 } });
    expect(s.flows.pending().map((p) => [p.line.key, p.count.counted - p.count.seen])).toEqual([["rice", -1]]);
  });

  it("a save's take moves the record once: landed before its answer, not landed yet, and for a count typed while it was on its way", async () => {
    const storage = memoryStorage();
    const s = shop({ juice: 10, soap: 5 });
    await s.flows.open();
    s.flows.commit("juice", "8");
    const first = s.flows.save({ categoryId: "lost" });
    await new Promise((r) => setTimeout(r, 0));
    // Sync brings a sale and the take itself before the take's answer: the read they ask for waits for it.
    Object.assign(s.stock, { juice: 8, soap: 4 });
    s.landed.add("t1");
    const reading = s.flows.refresh();
    s.answerTake({ juice: 8 });
    expect(await first).toMatchObject({ kind: "saved", count: 1 });
    await reading;
    expect(s.flows.lines.map((l) => [l.key, l.systemQty])).toEqual([["juice", 8], ["soap", 4]]);

    // Counted again and saved; its box typed into again while that take is on its way, from 8.
    s.flows.commit("juice", "6");
    const second = s.flows.save({ categoryId: "lost" });
    await new Promise((r) => setTimeout(r, 0));
    s.flows.typing("juice", "5");
    s.answerTake({ juice: 6 });
    await second;
    // The take's move is not in this computer's database yet, then it is, then a sale: the record follows once.
    for (const [local, landed, record] of [[8, false, 6], [6, true, 6], [5, true, 5]] as const) {
      s.stock.juice = local;
      if (landed) s.landed.add("t2");
      await s.flows.refresh();
      expect(s.flows.line("juice")!.systemQty).toBe(record);
    }
    // Typed from 8 before the take's answer: measured against the 6 the take left, not the 5 a sale left since.
    s.flows.commit("juice", "5");
    expect(s.flows.counts.juice).toEqual({ counted: 5, seen: 6 });
    expect(JSON.parse(storage.get("stock_count:shop:loc")!)).toEqual({ juice: { counted: 5, seen: 6 } });
    expect(moves(s.sent)).toEqual([["juice", -2], ["juice", -2]]);
  });
});

/**
 * A server that applies each take id once (a replay answers what it did) and a till's database that
 * sync fills from it when told; an answer can be lost after the take is applied, and the server can be
 * out of reach. A browser's sheet is the server's. The flows open again over the same storage as a
 * program started again does.
 */
function tillAndServer(stock: Record<string, number>, o: { browser?: boolean } = {}) {
  const server = { ...stock };
  const local = { ...stock };
  const applied = new Map<string, Array<[string, number]>>();
  const synced = new Set<string>();
  const t = { server, local, offline: false, loseAnswers: 0, sent: [] as TakeBody[] };
  let n = 0;
  const landed = async (_shop: string, ids: readonly string[]) => new Set(o.browser ? ids : ids.filter((id) => synced.has(id)));
  const open = async () => {
    const flows = new StockCountFlows("shop", "loc", {
      storage: globalThis.localStorage,
      newId: () => `t${++n}`,
      repo: {
        sheet: async () => {
          if (o.browser && t.offline) throw new Error("offline");
          return Object.entries(o.browser ? server : local).map(([k, q]) => line(k, q));
        },
        landedTakes: landed,
        appliedTakes: async (shop, ids) => (o.browser ? null : landed(shop, ids)),
        removalCategories: async () => [{ id: "lost", name: "Lost", color: "#ef4444", affectsPnl: true, isSystem: false }],
        sendTake: async (_shop, body) => {
          t.sent.push(body);
          if (t.offline) throw new Error("offline");
          const replayed = applied.has(body.id);
          if (!replayed) {
            if (body.category_id !== "lost" && body.lines.some((l) => l.counted_qty < l.seen_qty)) {
              throw new ApiError("bad request: A removal category is required for stock that is short", "bad_request", 400, null);
            }
            const moves = body.lines.map((l): [string, number] => [l.item_id, l.counted_qty - l.seen_qty]);
            for (const [k, d] of moves) server[k]! += d;
            applied.set(body.id, moves);
          }
          if (t.loseAnswers > 0 && !replayed) {
            t.loseAnswers -= 1;
            throw new Error("connection reset");
          }
          return { replayed, lines: body.lines.map((l) => ({ item_id: l.item_id, option_id: null, after: server[l.item_id]! })) };
        },
      },
    });
    await flows.open();
    return flows;
  };
  /** Sync brings every applied take's moves to the till. */
  const sync = () => {
    for (const [id, moves] of applied) {
      if (synced.has(id)) continue;
      synced.add(id);
      for (const [k, d] of moves) local[k]! += d;
    }
  };
  return Object.assign(t, { open, sync });
}

const row = (f: StockCountFlows, key: string) => {
  const c = f.counts[key]!;
  return { record: f.line(key)!.systemQty, counted: c.counted, difference: c.counted - c.seen, saved: f.saved.has(key) };
};

describe("a save whose answer was lost, then a recount", () => {
  const OFFLINE = { kind: "offline", text: "Couldn't reach Brenvik. Your counts are kept; try again." };
  // Record 7, counted 5 and saved: the server applies it, the answer is lost. The person counts again.
  it.each([
    ["recounted offline, the take synced before the save", { recount: 4, synced: "after recount" }],
    ["recounted offline, saved before the take synced", { recount: 4, synced: "never" }],
    ["recounted after the take synced", { recount: 4, synced: "before recount" }],
    ["the program closed and opened again offline before the recount", { recount: 4, synced: "after recount", restart: true }],
    ["opened again after the take synced", { recount: 4, synced: "before recount", restart: true }],
    ["recounted to the record the line still shows", { recount: 7, synced: "never" }],
    // The same count as the take's: that take saves it, once sync shows it applied.
    ["recounted to what the take left", { recount: 5, synced: "after recount", nothing: true }],
    ["in a browser, the sheet being the server's", { recount: 4, synced: "never", browser: true }],
    // A browser reads its sheet from the server: it opens again once the server is in reach.
    ["in a browser opened again", { recount: 4, synced: "never", browser: true, restart: true }],
    ["in a browser opened again after the recount", { recount: 4, synced: "never", browser: true, reopen: true }],
    ["opened again after the recount, before the take synced", { recount: 4, synced: "after recount", reopen: true }],
  ] as const)("%s: the stock ends at the last count", async (_name, c) => {
    const storage = memoryStorage();
    const t = tillAndServer({ pen: 7, ink: 3 }, { browser: "browser" in c });
    let f = await t.open();
    f.commit("pen", "5");
    t.loseAnswers = 1;
    expect(await f.save({ categoryId: "lost" })).toEqual(OFFLINE);
    expect(t.server.pen).toBe(5);
    t.offline = true;
    if (c.synced === "before recount") {
      t.sync();
      await f.refresh();
      // The take came down: it was applied, and the line says so.
      if (!("browser" in c)) expect(row(f, "pen")).toMatchObject({ record: 5, counted: 5, saved: true });
    }
    if ("restart" in c) {
      if ("browser" in c) t.offline = false;
      f = await t.open();
    }
    f.commit("pen", String(c.recount));
    if (t.offline) expect(await f.save({ categoryId: "lost" })).toEqual(OFFLINE);
    t.offline = false;
    if ("reopen" in c) f = await t.open();
    if (c.synced === "after recount") {
      t.sync();
      await f.refresh();
    }
    // The line is measured against the record it shows: what it says is what the save does to it.
    const before = row(f, "pen");
    expect(before.saved ? before.record : before.record + before.difference).toBe(c.recount);

    expect(await f.save({ categoryId: "lost", expiries: {} })).toMatchObject(
      "nothing" in c ? { kind: "nothing" } : { kind: "saved", count: 1, text: "1 change saved" },
    );
    expect(t.server.pen).toBe(c.recount);
    expect(row(f, "pen")).toMatchObject({ record: c.recount, counted: c.recount, saved: true });
    // Every take the till sent carries its first content under its id.
    const first = new Map<string, string>();
    for (const b of t.sent) {
      const content = JSON.stringify(b.lines);
      expect(first.get(b.id) ?? content, b.id).toBe(content);
      first.set(b.id, content);
    }
    t.sync();
    await f.refresh();
    expect([t.local.pen, f.line("pen")!.systemQty]).toEqual([c.recount, c.recount]);
    expect(storage.size).toBe(0);
  });

  it("a take confirmed and not yet synced still moves the record after the program is opened again", async () => {
    const storage = memoryStorage();
    const t = tillAndServer({ pen: 17 });
    let f = await t.open();
    f.commit("pen", "15");
    expect(await f.save({ categoryId: "lost" })).toMatchObject({ kind: "saved", count: 1 });
    t.offline = true;
    f = await t.open();
    expect(f.line("pen")!.systemQty).toBe(15);
    f.commit("pen", "14");
    t.offline = false;
    expect(await f.save({ categoryId: "lost" })).toMatchObject({ kind: "saved", count: 1 });
    expect([t.server.pen, f.line("pen")!.systemQty]).toEqual([14, 14]);
    t.sync();
    await f.refresh();
    expect([t.local.pen, f.line("pen")!.systemQty]).toEqual([14, 14]);
    expect(storage.size).toBe(0);
  });

  it("a take the server refuses moved nothing: it is let go, and a recount goes alone against the record", async () => {
    const storage = memoryStorage();
    const t = tillAndServer({ pen: 7 });
    const f = await t.open();
    f.categories = [...f.categories, { id: "gone", name: "Gone", color: "#ef4444", affectsPnl: true, isSystem: false }];
    f.commit("pen", "5");
    expect(await f.save({ categoryId: "gone" })).toEqual({ kind: "refused", text: "A removal category is required for stock that is short" });
    expect(storage.has("stock_count:shop:loc:takes")).toBe(false);
    f.commit("pen", "4");
    expect(await f.save({ categoryId: "lost" })).toMatchObject({ kind: "saved", count: 1 });
    expect(t.server.pen).toBe(4);
    expect(t.sent.map((b) => [b.id, b.lines[0]!.seen_qty, b.lines[0]!.counted_qty])).toEqual([["t1", 7, 5], ["t2", 7, 4]]);
  });

  it("a take kept before takes carried their lines goes again under its id while its counts are unchanged", async () => {
    for (const [counted, ids] of [[5, ["old"]], [4, ["t1"]]] as const) {
      const storage = memoryStorage();
      const t = tillAndServer({ pen: 7 });
      const pending = [{ line: line("pen", 7), count: { counted: 5, seen: 7 } }];
      storage.set("stock_count:shop:loc", JSON.stringify({ pen: { counted, seen: 7 } }));
      storage.set("stock_count:shop:loc:takes", JSON.stringify([{ id: "old", signature: chunkSignature(pending), keys: ["pen"] }]));
      const f = await t.open();
      expect(await f.save({ categoryId: "lost" })).toMatchObject({ kind: "saved", count: 1 });
      expect(t.sent.map((b) => b.id)).toEqual(ids);
    }
  });
});
