// The count boxes as the screen drives them: what is typed stays as typed until it is counted, and a
// count the screen cannot take is neither counted nor left out of a save unseen.
import { beforeEach, describe, expect, it } from "vitest";
import { StockCountFlows } from "../../src/stockCount/stockCountFlows";
import type { TakeBody } from "../../src/stockCount/stockCountRepo";
import type { CountLine } from "../../src/stockCount/stockCountRules";
import { StockCountActions, useStockCountStore } from "../../src/stockCount/stockCountStore";
import { resetAllStores } from "../../src/state/resets";
import { memoryStorage } from "../support/storage";

const line = (key: string, systemQty: number): CountLine => ({
  key, itemId: key, optionId: null, name: `Product ${key}`, variantName: null, barcode: null, codes: [], systemQty, imgPath: null, imgBlurhash: null,
});
const KEYS = ["a", "b", "c"];
const st = () => useStockCountStore.getState();

describe("the count boxes", () => {
  let sent: TakeBody[];
  let flows: StockCountFlows;

  beforeEach(async () => {
    resetAllStores();
    memoryStorage();
    sent = [];
    flows = new StockCountFlows("shop", "loc", {
      storage: globalThis.localStorage,
      newId: () => `t${sent.length + 1}`,
      repo: {
        sheet: async () => [line("a", 5), line("b", 2), line("c", 4)],
        landedTakes: async () => new Set<string>(),
        appliedTakes: async () => new Set<string>(),
        removalCategories: async () => [{ id: "lost", name: "Lost", color: "#ef4444", affectsPnl: true, isSystem: false }],
        sendTake: async (_shop, body) => (sent.push(body), { replayed: false, lines: [] }),
      },
    });
    await flows.open();
    useStockCountStore.setState({ flows, status: "ready" });
  });

  it("a box put back after a scanner's burst is as it was: no draft, no record first seen, a count the person typed kept", () => {
    // A count taken against 5; the record moves to 3 (a sale) before a scanner's first keys type into the box.
    StockCountActions.type("a", "4");
    StockCountActions.leave("a");
    flows.lines = flows.lines.map((l) => (l.key === "a" ? { ...l, systemQty: 3 } : l));
    StockCountActions.type("a", "440063");
    StockCountActions.putBack("a", "4");
    expect(st().drafts.a).toBeUndefined();
    expect(flows.seenFor("a")).toBe(3);
    StockCountActions.leave("a");
    expect(flows.counts.a).toEqual({ counted: 4, seen: 5 });
    // Uncounted, the box empty: nothing typed stays behind.
    StockCountActions.type("b", "40063");
    StockCountActions.putBack("b", "");
    expect(st().drafts.b).toBeUndefined();
    // A count typed and not yet taken is the person's, and stays.
    StockCountActions.type("c", "7");
    StockCountActions.type("c", "740063");
    StockCountActions.putBack("c", "7");
    expect(st().drafts.c).toBe("7");
    StockCountActions.leave("c");
    expect(flows.counts.c).toEqual({ counted: 7, seen: 4 });
  });

  it("a count above the limit stays as typed, is not counted by Enter or by leaving, and holds back the save", async () => {
    StockCountActions.type("b", "1500000");
    expect(StockCountActions.commit("b", KEYS)).toBe(false);
    StockCountActions.leave("b");
    expect(flows.counts.b).toBeUndefined();
    expect(st().drafts.b).toBe("1500000");

    StockCountActions.type("a", "4");
    StockCountActions.leave("a");
    await StockCountActions.save();
    expect(st().outcome).toEqual({ kind: "fix_counts", count: 1, text: "1 count needs fixing before you save" });
    expect(st().focus).toBe("b");
    expect(st().question).toBeNull();
    expect(sent).toEqual([]);

    StockCountActions.type("b", "15");
    expect(StockCountActions.commit("b", KEYS)).toBe(true);
    expect(flows.counts.b).toEqual({ counted: 15, seen: 2 });
    expect(st().drafts.b).toBeUndefined();
    expect(st().focus).toBe("c");
    await StockCountActions.save();
    expect(st().question?.kind).toBe("expiry");
  });

  it("leaving a box counts what it holds: a count without Enter, an emptied box uncounted", () => {
    StockCountActions.type("a", "7");
    StockCountActions.leave("a");
    expect(flows.counts.a).toEqual({ counted: 7, seen: 5 });
    expect(st().focus).toBeNull();

    StockCountActions.type("a", "");
    StockCountActions.leave("a");
    expect(flows.counts.a).toBeUndefined();
    expect(st().drafts).toEqual({});
  });

  it("Enter in an emptied box takes the count back", () => {
    StockCountActions.type("c", "3");
    StockCountActions.commit("c", KEYS);
    StockCountActions.type("c", " ");
    expect(StockCountActions.commit("c", KEYS)).toBe(true);
    expect(flows.counts.c).toBeUndefined();
  });
});

describe("coming back to the count", () => {
  it("reads the sheet again: the record and codes as they are now, the counts and what is typed kept", async () => {
    resetAllStores();
    memoryStorage();
    const stock: Record<string, number> = { a: 10, b: 6 };
    const codes: Record<string, string[]> = {};
    const flows = new StockCountFlows("shop", "loc", {
      storage: globalThis.localStorage,
      newId: () => "t1",
      repo: {
        sheet: async () => Object.entries(stock).map(([k, q]) => ({ ...line(k, q), codes: codes[k] ?? [] })),
        landedTakes: async () => new Set<string>(),
        appliedTakes: async () => new Set<string>(),
        removalCategories: async () => [],
        sendTake: async () => ({ replayed: false, lines: [] }),
      },
    });
    await flows.open();
    useStockCountStore.setState({ flows, status: "ready" });
    StockCountActions.type("b", "6");
    StockCountActions.leave("b");
    StockCountActions.type("a", "9");
    expect(StockCountActions.scan("A-NEW-2")).toEqual({ say: "No product with this barcode in this count", tone: "error" });

    // Away at the till: three of a sold, one of b, and a code given to a.
    Object.assign(stock, { a: 7, b: 5 });
    codes.a = ["A-NEW-2"];
    const version = st().version;
    await StockCountActions.open("shop", "loc");
    expect(st().flows).toBe(flows);
    expect(st().version).toBeGreaterThan(version);
    expect(flows.lines.map((l) => [l.key, l.systemQty])).toEqual([["a", 7], ["b", 5]]);
    expect(flows.counts).toEqual({ b: { counted: 6, seen: 6 } });
    expect(st().drafts).toEqual({ a: "9" });
    expect(StockCountActions.scan("a-new-2")).toEqual({ found: true });
    // What was typed before the sale is measured against the 10 the box showed then.
    StockCountActions.leave("a");
    expect(flows.counts.a).toEqual({ counted: 9, seen: 10 });
  });
});
