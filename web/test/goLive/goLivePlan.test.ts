// The go-live plan from a file and the server's answer: what is matched, new, skipped and why, and the
// requests that apply it.
import { describe, expect, it } from "vitest";
import {
  GO_LIVE_COPY, buildPlan, linkBodies, matchRows, needsReason, planOffered, skipText, stockTakeBodies, type MatchAnswerRow,
} from "../../src/goLive/goLiveRules";
import type { ImportRow } from "../../src/productImport/importChecks";

const row = (key: string, n: number, cells: Record<string, string>): ImportRow => ({ key, n, cells, findings: [] });
const p = (n: number, cells: Record<string, string>) => row(`p${n}`, n, cells);
const v = (n: number, cells: Record<string, string>) => row(`v${n}`, n, cells);
const hit = (key: string, over: Partial<MatchAnswerRow> = {}): MatchAnswerRow => ({
  key, by: "name", item_id: `item-${key}`, option_id: null, has_variants: false, qty: 10, selling_price: 100, cost_price: 60, ...over,
});

describe("rows sent for matching", () => {
  it("names each product by its own id only; a made-up row id is matched by barcode and name alone; variants follow their product", () => {
    const rows = matchRows(
      [p(1, { product_id: "row-1", name: "Tea", barcode: "" }), p(2, { product_id: "SH", name: "Shirt", has_variants: "yes" }), p(3, { product_id: "row-x", name: "Rice" })],
      [v(1, { product_id: "SH", name: "Red", barcode: "SH-R" }), v(2, { product_id: "GONE", name: "Blue" })],
    );
    expect(rows).toEqual([
      { key: "product:0", parent_key: null, ref: null, barcode: null, name: "Tea" },
      { key: "product:1", parent_key: null, ref: "SH", barcode: null, name: "Shirt" },
      { key: "variant:0", parent_key: "product:1", ref: null, barcode: "SH-R", name: "Red" },
      // Only "row-" and digits is made up; any other text is the person's own id.
      { key: "product:2", parent_key: null, ref: "row-x", barcode: null, name: "Rice" },
    ]);
  });
});

describe("the plan", () => {
  const cases: Array<{
    what: string;
    products: ImportRow[];
    variants?: ImportRow[];
    answer: MatchAnswerRow[];
    want: Record<string, unknown>;
  }> = [
    {
      what: "an unmatched product is new, with its variants",
      products: [p(1, { product_id: "SH", name: "Shirt", has_variants: "yes" })],
      variants: [v(1, { product_id: "SH", name: "Red" }), v(2, { product_id: "SH", name: "Blue" })],
      answer: [{ ...hit("product:0"), by: null, item_id: null }],
      want: { matched: 0, newProductIds: ["product:0"], newVariants: 2, skipped: [] },
    },
    {
      what: "ambiguous and duplicate matches skip the product and its variants",
      products: [p(1, { product_id: "A", name: "Soap", has_variants: "yes" }), p(2, { product_id: "B", name: "Salt" })],
      variants: [v(1, { product_id: "A", name: "Small" })],
      answer: [{ ...hit("product:0"), by: "ambiguous", item_id: null }, { ...hit("product:1"), by: "duplicate", item_id: null }],
      want: {
        matched: 0, newProductIds: [],
        skipped: [{ key: "product:0", name: "Soap", why: "ambiguous" }, { key: "variant:0", name: "Soap · Small", why: "ambiguous" }, { key: "product:1", name: "Salt", why: "duplicate" }],
      },
    },
    {
      what: "a code several products hold, none as the file spells it, skips the row and its variants naming them; a variant's own shared code skips it alone",
      products: [p(1, { product_id: "A", name: "Air", barcode: "Hxc-123", sp: "999", qty: "50" }), p(2, { product_id: "SH", name: "Shirt", has_variants: "yes" })],
      variants: [v(1, { product_id: "A", name: "Big" }), v(2, { product_id: "SH", name: "Red", barcode: "sh-red", sp: "5" })],
      answer: [
        { ...hit("product:0"), by: "shared", item_id: null, holders: ["Air freshener (carton)", "Apple juice (carton)"] },
        hit("product:1", { has_variants: true, qty: null }),
        { ...hit("variant:1"), by: "shared", item_id: null, holders: ["Cap", "Shirt · Red", "Tie"] },
      ],
      want: {
        matched: 1, priceLinks: [], stock: [],
        skipped: [
          { key: "product:0", name: "Air", why: "shared", code: { text: "Hxc-123", holders: ["Air freshener (carton)", "Apple juice (carton)"] } },
          { key: "variant:0", name: "Air · Big", why: "shared", code: { text: "Hxc-123", holders: ["Air freshener (carton)", "Apple juice (carton)"] } },
          { key: "variant:1", name: "Shirt · Red", why: "shared", code: { text: "sh-red", holders: ["Cap", "Shirt · Red", "Tie"] } },
        ],
      },
    },
    {
      what: "a product set up with variants in the shop but not in the file is skipped as kind",
      products: [p(1, { product_id: "T", name: "Tea", has_variants: "" })],
      answer: [hit("product:0", { has_variants: true, qty: null })],
      want: { matched: 0, skipped: [{ key: "product:0", name: "Tea", why: "kind" }] },
    },
    {
      what: "a match keeps the file id as its ref; prices differing by 0.005 or more and a different whole stock are changes",
      products: [
        p(1, { product_id: "T", name: "Tea", sp: "100.004", cp: "60", qty: "10" }),
        p(2, { product_id: "row-2", name: "Rice", sp: "100.005", cp: "", qty: "4" }),
        p(3, { product_id: "S", name: "Salt", sp: "abc", cp: "61", qty: "12.5" }),
      ],
      answer: [hit("product:0"), hit("product:1"), hit("product:2")],
      want: {
        matched: 3, stockDown: 1,
        refLinks: [{ itemId: "item-product:0", optionId: null, ref: "T" }, { itemId: "item-product:2", optionId: null, ref: "S" }],
        priceLinks: [
          { itemId: "item-product:1", optionId: null, sellingPrice: 100.005, costPrice: null },
          { itemId: "item-product:2", optionId: null, sellingPrice: null, costPrice: 61 },
        ],
        stock: [{ itemId: "item-product:1", optionId: null, seenQty: 10, countedQty: 4 }],
      },
    },
    {
      what: "a product whose stock the shop does not count gets no price or stock change",
      products: [p(1, { product_id: "", name: "Service", sp: "900", qty: "3" })],
      answer: [hit("product:0", { qty: null })],
      want: { matched: 1, refLinks: [], priceLinks: [], stock: [] },
    },
    {
      what: "variants of a matched product are compared on their own; an unmatched one is a new variant to add by hand",
      products: [p(1, { product_id: "SH", name: "Shirt", has_variants: "true" })],
      variants: [v(1, { product_id: "SH", name: "Red", sp: "2500", qty: "3" }), v(2, { product_id: "SH", name: "Green", qty: "1" })],
      answer: [
        hit("product:0", { has_variants: true, qty: null }),
        hit("variant:0", { item_id: "item-product:0", option_id: "red", selling_price: 2500, qty: 5 }),
        { ...hit("variant:1"), by: null, item_id: null },
      ],
      want: {
        matched: 1, priceLinks: [], stockDown: 1,
        stock: [{ itemId: "item-product:0", optionId: "red", seenQty: 5, countedQty: 3 }],
        skipped: [{ key: "variant:1", name: "Shirt · Green", why: "newVariant" }],
      },
    },
  ];
  for (const c of cases) {
    it(c.what, () => {
      expect(buildPlan(c.products, c.variants ?? [], { rows: c.answer, missing: [] })).toMatchObject(c.want);
    });
  }

  it("says which products hold a shared code", () => {
    const plan = buildPlan([p(1, { name: "Air", barcode: "Hxc-123" })], [], {
      rows: [{ ...hit("product:0"), by: "shared", item_id: null, holders: ["Air freshener (carton)", "Apple juice (carton)"] }], missing: [],
    });
    expect(planOffered(plan)).toBe(true);
    expect(plan.skipped.map(skipText)).toEqual(["Hxc-123 is on Air freshener (carton) and Apple juice (carton)"]);
  });

  it("is not offered when nothing matched and nothing was skipped; lower stock needs a reason", () => {
    const fresh = buildPlan([p(1, { name: "New" })], [], { rows: [{ ...hit("product:0"), by: null, item_id: null }], missing: [] });
    expect(planOffered(fresh)).toBe(false);
    const down = buildPlan([p(1, { name: "Tea", qty: "2" })], [], { rows: [hit("product:0")], missing: [] });
    expect([planOffered(down), needsReason(down)]).toEqual([true, true]);
    const up = buildPlan([p(1, { name: "Tea", qty: "20" })], [], { rows: [hit("product:0")], missing: [] });
    expect(needsReason(up)).toBe(false);
  });
});

describe("the requests", () => {
  const plan = buildPlan(
    [p(1, { product_id: "T", name: "Tea", sp: "120", qty: "12" }), p(2, { product_id: "", name: "Rice", sp: "90", qty: "1" })],
    [],
    { rows: [hit("product:0"), hit("product:1")], missing: [] },
  );

  it("merges price links into ref links by product, or leaves prices out when the shop's are kept", () => {
    expect(linkBodies(plan, true)).toEqual([
      { item_id: "item-product:0", option_id: null, ref: "T", selling_price: 120 },
      { item_id: "item-product:1", option_id: null, selling_price: 90 },
    ]);
    expect(linkBodies(plan, false)).toEqual([{ item_id: "item-product:0", option_id: null, ref: "T" }]);
  });

  it("sends the reason's category only with a count that has lower stock", () => {
    const big = { ...plan, stock: Array.from({ length: 1500 }, (_, i) => ({ itemId: `i${i}`, optionId: null, seenQty: 5, countedQty: i < 1000 ? 6 : 4 })) };
    const bodies = stockTakeBodies(big, ["a", "b"], "loc", "damaged");
    expect(bodies.map((b) => [b.id, b.lines.length, b.category_id, b.reason])).toEqual([
      ["a", 1000, null, "Go-live: stock from file"],
      ["b", 500, "damaged", "Go-live: stock from file"],
    ]);
  });

  it("counts its words", () => {
    expect([GO_LIVE_COPY.matched(1), GO_LIVE_COPY.stock(0), GO_LIVE_COPY.added(2, 1), GO_LIVE_COPY.button(5, 0), GO_LIVE_COPY.done(1, 2)]).toEqual([
      "1 product already in Brenvik", "Stock already matches the file", "2 new products · 1 variant", "Update 5", "1 product updated, 2 added",
    ]);
  });
});
