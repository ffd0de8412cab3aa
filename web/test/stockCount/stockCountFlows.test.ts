// The count's save over a stand-in server: what happens to counts typed while a take is on its way.
import { describe, expect, it } from "vitest";
import { StockCountFlows } from "../../src/stockCount/stockCountFlows";
import type { TakeAnswer, TakeBody } from "../../src/stockCount/stockCountRepo";
import type { CountLine } from "../../src/stockCount/stockCountRules";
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
