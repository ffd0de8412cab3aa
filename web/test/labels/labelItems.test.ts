// What a product or variant puts on a label (its campaign price and sale), the queue's copies, the
// preview's barcode as the printer draws it, and how long a search's answer is reused.
import { describe, expect, it, vi } from "vitest";
import { code128bWidths } from "../../src/labels/code128";
import { addToQueue, itemFromProduct, itemFromVariant, refusedCopies, scannedEntry, setCopies, typeCopies } from "../../src/labels/labelItems";
import { LABEL_PRESETS, copiesRefusal } from "../../src/labels/labelDesign";
import { labelPreview } from "../../src/labels/labelPreview";
import { LabelSearch } from "../../src/labels/labelSearch";
import { ProductSelectorRepo } from "../../src/selling/cartProductsRemote";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { CTX } from "./labelFixtures";

const row = (over: Partial<SelectorItem>): SelectorItem =>
  ({ id: "p1", name: "Peak Milk", price: 2000, sku: "6154000110223", hasVariants: false, discountType: null, discountValue: null, discountEndsAt: null, ...over }) as SelectorItem;

describe("items from products", () => {
  it.each([
    ["no campaign", {}, 2000, null],
    ["a percentage off", { discountType: "percentage", discountValue: 25, discountEndsAt: "2026-12-31" }, 1500, { was: 2000, percentOff: 25, endsAt: "2026-12-31" }],
    ["a fixed amount off", { discountType: "fixed", discountValue: 300 }, 1700, { was: 2000, percentOff: null, endsAt: null }],
    ["more off than the price", { discountType: "fixed", discountValue: 5000 }, 0, { was: 2000, percentOff: null, endsAt: null }],
    ["a campaign that does not lower it", { discountType: "percentage", discountValue: 0 }, 2000, null],
  ] as const)("%s", (_, over, price, sale) => {
    expect(itemFromProduct(row(over)).item).toMatchObject({ price, sale });
  });

  it("names a variant by its product and keeps its own SKU; a blank SKU prints no barcode", () => {
    const v = row({ id: "v1", name: "Tin", sku: "  ", productId: "p1", productName: "Peak Milk" });
    expect(itemFromVariant(row({}), v)).toEqual({ key: "v1", copies: 1, item: { name: "Peak Milk", variant: "Tin", barcode: null, price: 2000, sale: null } });
  });

  it("adds one copy to an entry already queued, never past 500", () => {
    const e = itemFromProduct(row({}));
    let q = addToQueue(addToQueue([], e), e);
    expect(q).toEqual([{ ...e, copies: 2 }]);
    q = addToQueue([{ ...e, copies: 500 }], e);
    expect(q[0]!.copies).toBe(500);
  });

  // The copies box keeps what was typed: copies from 1 to 500 are taken, anything else is refused
  // beside the box and the copies held stay as they were, never a number cut or held to the limit.
  it.each([
    ["12", 12, null],
    [" 500 ", 500, null],
    ["", 3, null],
    ["12a", 3, "Use a whole number of copies, like 2"],
    ["2.5", 3, "Use a whole number of copies, like 2"],
    ["0", 3, "Print at least 1 copy"],
    ["9999", 3, "At most 500 copies of one label"],
  ])("copies typed %j: %d copies, refused with %j", (typed, copies, said) => {
    const e = typeCopies({ ...itemFromProduct(row({})), copies: 3 }, typed);
    expect(e).toMatchObject({ copies, typed });
    expect(refusedCopies([e]).length).toBe(said === null ? 0 : 1);
    expect(copiesRefusal(typed)).toBe(said);
    expect(setCopies(e, 4)).toEqual({ ...itemFromProduct(row({})), copies: 4 });
  });
});

describe("a scanned code", () => {
  it("queues its product's or variant's label, searches a product with variants, and says when nothing has it", () => {
    const v = row({ id: "v1", name: "Tin", productId: "p1", productName: "Peak Milk" });
    expect(scannedEntry({ kind: "item", row: row({}) })).toEqual({ add: itemFromProduct(row({})) });
    expect(scannedEntry({ kind: "variant", row: v })).toEqual({ add: itemFromVariant(row({}), v) });
    expect(scannedEntry({ kind: "item", row: row({ hasVariants: true }) })).toEqual({ search: "Peak Milk" });
    expect(scannedEntry({ kind: "none" })).toEqual({ say: "No product with this barcode" });
  });
});

describe("the preview's barcode", () => {
  it("draws the printer's Code 128 modules and sizes the label in dots", () => {
    const widths = code128bWidths("6154000110223")!;
    expect(widths.reduce((n, w) => n + w, 0)).toBe(178);
    expect(widths.slice(0, 6)).toEqual([2, 1, 1, 2, 1, 4]); // start B
    expect(code128bWidths("naïve")).toBeNull();
    const model = labelPreview(LABEL_PRESETS[3]!, null, CTX);
    expect([model.widthDots, model.heightDots, model.caption]).toEqual([576, 400, "80mm × 50mm"]);
    // 13 digits, 178 modules: 3 dots a module fit the 568 dots between the margins.
    const bars = model.ops.filter((op) => op.kind === "rect" && op.h === 48) as { x: number; w: number }[];
    expect(bars[bars.length - 1]!.x + bars[bars.length - 1]!.w - bars[0]!.x).toBe(3 * 178);
  });
});

describe("the product search", () => {
  it("asks page 1 of the purchase search, keeps 20 rows, and asks again only after 30 seconds", async () => {
    const rows = Array.from({ length: 25 }, (_, i) => row({ id: `p${i}` }));
    const ask = vi.spyOn(ProductSelectorRepo, "getSalesProducts").mockResolvedValue({ data: rows, has_more: true });
    let now = 1_000_000;
    const clock = () => now;
    expect(await LabelSearch.products("shop", "milk", clock)).toHaveLength(20);
    now += 29_999;
    await LabelSearch.products("shop", "milk", clock);
    expect(ask).toHaveBeenCalledTimes(1);
    expect(ask.mock.calls[0]![0]).toMatchObject({ shopId: "shop", kind: "PURCHASES", search: "milk", page: 1 });
    now += 1;
    await LabelSearch.products("shop", "milk", clock);
    expect(ask).toHaveBeenCalledTimes(2);
    ask.mockRestore();
    LabelSearch.forget();
  });
});
