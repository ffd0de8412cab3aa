// The count's save over a stand-in server: what happens to counts typed while a take is on its way.
import { describe, expect, it } from "vitest";
import { StockCountFlows } from "../../src/stockCount/stockCountFlows";
import type { TakeAnswer, TakeBody } from "../../src/stockCount/stockCountRepo";
import { scannedLine, type CountLine } from "../../src/stockCount/stockCountRules";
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
