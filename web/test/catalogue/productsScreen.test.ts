// The products screen's own rules: what its filters and columns ask of the list, the typed price
// range that settles after 2 seconds, the kept column choice, scanning, and a product's detail read
// from the real local schema.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, productListParams, type ProductListFilters, type ProductListRow } from "../../src/catalogue/productListRepo";
import { ColumnChoice, joinRows, keepFound, perDay, priceRangeInput, restockScope, scanOnProducts } from "../../src/catalogue/productsScreenRules";
import { RestockFlow, useRestockPlanStore } from "../../src/restock/restockPlanStore";
import { ProductDetailsDbRepo } from "../../src/catalogue/productExtrasRepo";

const SHOP = "s1";
const NOW = Date.parse("2026-12-13T12:00:00.000Z");
const ago = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

describe("what the screen asks of the list", () => {
  const params = (o: { filters?: Partial<ProductListFilters>; columns?: Partial<typeof PRODUCT_COLUMN_VIEW>; location?: string | null; sortKey?: string }) =>
    productListParams({
      shopId: SHOP, locationId: o.location ?? null, search: "", filters: { ...PRODUCT_LIST_FILTERS, ...o.filters },
      columns: { ...PRODUCT_COLUMN_VIEW, ...o.columns }, sortKey: o.sortKey ?? "createdAt", sortDir: "desc", page: 1,
    });
  it.each([
    ["defaults", {}, { p_has_30d_selected: false, p_performance: null, p_variants: null, p_price_min: null, p_price_max: null, p_created_date: null, p_location: null }],
    ["a location", { location: "loc2" }, { p_location: "loc2" }],
    ["a shown 30-day column switches the 30-day figures on", { columns: { rev30d: true } }, { p_has_30d_selected: true }],
    ["so does sorting on one", { sortKey: "sold30d" }, { p_has_30d_selected: true }],
    ["an all-time column does not", { columns: { createdAt: true, avgAllTime: true } }, { p_has_30d_selected: false }],
    ["Performance (30d): no sales", { filters: { performance: "no-sales" } }, { p_performance: "no-sales" }],
    ["Has variants", { filters: { variants: "has" } }, { p_variants: "has" }],
    ["Last 30d", { filters: { createdDateKey: "last-30d" } }, { p_created_date: "last-30d" }],
    ["a price range with only a maximum", { filters: { priceRange: { min: null, max: 500 } } }, { p_price_min: null, p_price_max: 500 }],
    ["a bound of 0 is no bound", { filters: { priceRange: { min: 0, max: 0 } } }, { p_price_min: null, p_price_max: null }],
  ] as const)("%s", (_l, o, want) => expect(params(o as never)).toMatchObject(want));
});

describe("the typed price range", () => {
  // A hand-driven clock: pending callbacks run when time is moved past them.
  function clock() {
    let now = 0;
    let jobs: Array<{ at: number; fn: () => void; id: number }> = [];
    let next = 1;
    return {
      timers: { set: (fn: () => void, ms: number) => (jobs.push({ at: now + ms, fn, id: next }), next++), clear: (h: unknown) => void (jobs = jobs.filter((j) => j.id !== h)) },
      advance(ms: number) {
        now += ms;
        const due = jobs.filter((j) => j.at <= now);
        jobs = jobs.filter((j) => j.at > now);
        for (const j of due) j.fn();
      },
    };
  }
  type Step = [ms: number, min: string | null, max: string | null];
  it.each<[string, Step[], Array<{ min: number | null; max: number | null } | null>]>([
    ["applies 2 seconds after the last change, not before", [[0, "10", ""], [1999, null, null]], []],
    ["then once", [[0, "10", ""], [2000, null, null]], [{ min: 10, max: null }]],
    ["each change restarts the wait; only the last typing counts", [[0, "1", ""], [1500, "15", ""], [1500, "15", "90"], [1999, null, null], [1, null, null]], [{ min: 15, max: 90 }]],
    ["cleared bounds remove the range", [[0, "", " "], [2000, null, null]], [null]],
    ["0 is no bound, 1,500 is fifteen hundred", [[0, "0", "1,500"], [2000, null, null]], [{ min: null, max: 1500 }]],
    // Refused beside its box rather than read as no bound, which listed every price without a word.
    ["text or a negative leaves the range as it was until fixed", [[0, "10", ""], [2000, "abc", ""], [2000, "10", "-5"], [2000, "10", "1,5"], [2000, "10", "50"], [2000, null, null]], [{ min: 10, max: null }, { min: 10, max: 50 }]],
  ])("%s", (_l, steps, want) => {
    const c = clock();
    const got: unknown[] = [];
    const input = priceRangeInput((r) => got.push(r), c.timers);
    for (const [ms, min, max] of steps) {
      c.advance(ms);
      if (min !== null) input.typed(min, max ?? "");
    }
    expect(got).toEqual(want);
  });

  // A scanner's burst into a bound's box: its first keys type as a person's would, then the box is put
  // back as it was. What stood before the burst stands again: nothing is applied for the keys, and a
  // change the person made just before still applies.
  it.each<[string, Array<[ms: number, how: "typed" | "putBack" | null, min: string]>, Array<{ min: number | null; max: number | null } | null>]>([
    ["put back to no bound: nothing applied", [[0, "typed", "40063"], [50, "putBack", ""], [5000, null, ""]], []],
    ["put back to the bound applied: not applied again", [[0, "typed", "10"], [2000, null, ""], [0, "typed", "1040063"], [50, "putBack", "10"], [5000, null, ""]], [{ min: 10, max: null }]],
    ["put back to a bound typed a moment before: it still applies", [[0, "typed", "25"], [500, "typed", "2540063"], [50, "putBack", "25"], [1999, null, ""], [1, null, ""]], [{ min: 25, max: null }]],
  ])("%s", (_l, steps, want) => {
    const c = clock();
    const got: unknown[] = [];
    const input = priceRangeInput((r) => got.push(r), c.timers);
    for (const [ms, how, min] of steps) {
      c.advance(ms);
      if (how) input[how](min, "");
    }
    expect(got).toEqual(want);
  });

  it("a stopped input applies nothing", () => {
    const c = clock();
    const got: unknown[] = [];
    const input = priceRangeInput((r) => got.push(r), c.timers);
    input.typed("5", "");
    input.stop();
    c.advance(5000);
    expect(got).toEqual([]);
  });
});

describe("the optional columns", () => {
  const storage = (init: Record<string, string> = {}) => {
    const m = new Map(Object.entries(init));
    return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v) };
  };
  it("start at the defaults, survive a reload and ignore a broken or foreign value", () => {
    const s = storage();
    expect(ColumnChoice.load(s)).toEqual(PRODUCT_COLUMN_VIEW);
    expect(ColumnChoice.chosen(s)).toBe(false);
    const on = ColumnChoice.toggle(s, ColumnChoice.load(s), "lastSoldAt");
    expect(ColumnChoice.chosen(s)).toBe(true);
    const off = ColumnChoice.toggle(s, on, "revAllTime");
    expect(ColumnChoice.load(s)).toEqual(off);
    expect(ColumnChoice.load(s)).toMatchObject({ lastSoldAt: true, revAllTime: false });
    expect(ColumnChoice.load(storage({ products_columns: "{not json" }))).toEqual(PRODUCT_COLUMN_VIEW);
    expect(ColumnChoice.load(storage({ products_columns: JSON.stringify({ cost: "yes", rev30d: true, evil: true }) }))).toEqual({ ...PRODUCT_COLUMN_VIEW, rev30d: true });
  });

  it("average a day: over 30 days, or since creation and at least one day", () => {
    const row = { sold30d: 15, soldAllTime: 20, createdAt: ago(10) };
    expect([perDay(row, "30d", NOW), perDay(row, "allTime", NOW), perDay({ ...row, createdAt: ago(0.1) }, "allTime", NOW)]).toEqual([0.5, 2, 20]);
  });
});

describe("scanning on the products screen", () => {
  const row = (id: string, sku: string | null) => ({ id, sku, name: id }) as ProductListRow;
  const shown = [row("tea", "12345678"), row("pot", null)];
  const asked: string[] = [];
  const query = (found: ProductListRow[] | Error) => async (code: string) => {
    asked.push(code);
    if (found instanceof Error) throw found;
    return found;
  };
  // The shop's codes, as the shop database holds them: [stored spelling, product].
  const held = (rows: Array<[string, string]> | null) => async () => (rows === null ? null : rows.map(([stored, id]) => ({ stored, key: id, target: id })));
  const mixed = [...shown, row("x", "ABC-123X")];
  const pair: Array<[string, string]> = [["HXC-123", "medium"], ["hxc-123", "small"]];
  it.each<[string, string, ProductListRow[], ProductListRow[] | Error, Array<[string, string]> | null, Record<string, unknown>, string[]]>([
    ["too short after cleaning", " 12-34 \n", shown, [], [], { kind: "invalid", say: "Barcode seems to be invalid" }, []],
    ["not a barcode's characters", "ab c.d+ef!", shown, [], [], { kind: "invalid" }, []],
    ["a code on screen opens its row without a list read", "\u200B12345678\r", shown, [], [["12345678", "tea"]], { kind: "open", id: "tea", rows: [shown[0]] }, []],
    ["a code on screen in other letter case", "abc-123x", mixed, [], [["ABC-123X", "x"]], { kind: "open", id: "x" }, []],
    ["a code held off screen is asked of the list; its product opens", "99887766", shown, [row("cup", null), row("mug", "99887766")], [["99887766", "mug"]], { kind: "found", id: "mug" }, ["99887766"]],
    ["no product holds it", "55554444", shown, [], [], { kind: "failed", error: expect.objectContaining({ message: "Product not found", code: "PRODUCT_NOT_FOUND" }) }, []],
    ["two products hold it: the one holding it as scanned", "hxc-123", shown, [row("medium", "HXC-123"), row("small", "hxc-123")], pair, { kind: "found", id: "small" }, ["HXC-123"]],
    ["two products hold it, neither as scanned: both are listed", "Hxc-123", [row("medium", "HXC-123")], [], pair, { kind: "shared", code: "HXC-123", say: "HXC-123 is on 2 products. Choose the one you have." }, []],
    ["in a browser the list's rows stand for the codes", "hxc-123", shown, [row("medium", "HXC-123"), row("small", "hxc-123")], null, { kind: "shared", code: "HXC-123" }, ["HXC-123"]],
    ["in a browser an unknown code is asked of the list; the first row opens", "99887766", shown, [row("mug", "99887766"), row("cup", null)], null, { kind: "found", id: "mug" }, ["99887766"]],
    ["a failed read says why", "55554444", shown, new Error("disk"), null, { kind: "failed", error: expect.objectContaining({ message: "disk" }) }, ["55554444"]],
  ])("%s", async (_l, raw, onScreen, found, codes, want, reads) => {
    asked.length = 0;
    expect(await scanOnProducts(raw, onScreen, query(found), held(codes))).toMatchObject(want);
    expect(asked).toEqual(reads);
  });

  it("found rows join the screen's: new ones first, known ones replaced in place", () => {
    const fresh = { ...row("tea", "12345678"), stock: 9 };
    expect(joinRows(shown, [row("mug", "1"), fresh]).map((r) => [r.id, r.stock ?? null])).toEqual([["mug", null], ["tea", 9], ["pot", null]]);
  });

  it("a read of the list answered after the scan keeps the found rows at its head, in its own version where it has them", () => {
    const later = [{ ...row("tea", "12345678"), stock: 4 }, row("pot", null)];
    expect(keepFound(later, [row("mug", "1"), row("tea", "12345678")]).map((r) => [r.id, r.stock ?? null])).toEqual([["mug", null], ["tea", 4], ["pot", null]]);
  });
});

describe("a product's detail from the shop database", () => {
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    ins("item_brands", { id: "b1", shop_id: SHOP, name: "Acme" });
    ins("inventory", { id: "shirt", name: "Shirt", shop_id: SHOP, created_by: "u1", created_at: ago(40), has_options: 1, brand_id: "b1" });
    ins("item_options", { id: "o-s", shop_id: SHOP, item_id: "shirt", name: "small", option_type: "size" });
    ins("item_options", { id: "o-l", shop_id: SHOP, item_id: "shirt", name: "Large", is_active: 0 });
    ins("item_options", { id: "o-m", shop_id: SHOP, item_id: "shirt", name: "Medium" });
    ins("item_pricing", { id: "p-s", shop_id: SHOP, item_id: "shirt", option_id: "o-s", selling_price: 200, cost_price: 100, is_base: 1, multiplier: 1 });
    ins("item_barcodes", { id: "bc1", shop_id: SHOP, item_id: "shirt", option_id: "o-s", barcode: "S-OLD", is_primary: 0, created_at: ago(9) });
    ins("item_barcodes", { id: "bc2", shop_id: SHOP, item_id: "shirt", option_id: "o-s", barcode: "S-MAIN", is_primary: 1, created_at: ago(1) });
    ins("shop_locations", { id: "loc1", shop_id: SHOP, name: "Front" });
    ins("shop_locations", { id: "loc2", shop_id: SHOP, name: "Back" });
    for (const [i, [loc, opt, delta, days]] of ([["loc1", "o-s", 5, 6], ["loc2", "o-s", 2, 5], ["loc1", "o-m", 1, 4], ["loc1", "o-s", -1, 3], ["loc1", "o-s", -1, 2], ["loc1", "o-s", 3, 1]] as const).entries()) {
      ins("stock_ledger", { id: `lg${i}`, shop_id: SHOP, item_id: "shirt", option_id: opt, location_id: loc, delta, reason: delta > 0 ? "purchase" : "sale", occurred_at: ago(days), created_by: "u1" });
    }
    ins("item_daily_summary", { id: "ds1", shop_id: SHOP, location_id: "loc1", item_id: "shirt", date: ago(3).slice(0, 10), qty_sold: 2, sales_amount: 400, profit: 200 });
    ins("item_daily_summary", { id: "ds2", shop_id: SHOP, location_id: "loc2", item_id: "shirt", date: ago(40).slice(0, 10), qty_sold: 7, sales_amount: 1400, profit: 700 });
  });
  afterAll(() => d.close());

  it("variants active first by name with their primary code and stock at the location; stock per location; 30 days; the last 5 movements", async () => {
    const at1 = await ProductDetailsDbRepo.getProductExtraDetails(SHOP, "shirt", "loc1", NOW);
    expect(at1?.variants.map((v) => [v.name, v.sku, v.price, v.stock, v.isActive])).toEqual([
      ["Medium", null, 0, 1, true], ["small", "S-MAIN", 200, 6, true], ["Large", null, 0, 0, false],
    ]);
    expect(at1?.stockByLocation).toEqual([{ locationId: "loc2", locationName: "Back", quantity: 2 }, { locationId: "loc1", locationName: "Front", quantity: 7 }]);
    expect(at1).toMatchObject({ brandName: "Acme", sold30d: 2, revenue30d: 400, profit30d: 200, lastSoldAt: ago(3).slice(0, 10) });
    expect(at1?.recentMovements.map((m) => m.quantity)).toEqual([3, -1, -1, 1, 2]);
    const at2 = await ProductDetailsDbRepo.getProductExtraDetails(SHOP, "shirt", "loc2", NOW);
    expect([at2?.variants.find((v) => v.id === "o-s")?.stock, at2?.sold30d]).toEqual([2, 0]);
    expect(await ProductDetailsDbRepo.getProductExtraDetails(SHOP, "nothing", null, NOW)).toBeNull();
  });
});

describe("the restock plan opened from the list", () => {
  it.each([
    ["one category ticked is the plan's category", "loc2", { brandId: "b1", categoryIds: new Set(["c1"]) }, { locationId: "loc2", brandId: "b1", categoryId: "c1" }],
    ["several ticked scope no category", null, { brandId: null, categoryIds: new Set(["c1", "c2"]) }, { locationId: null, brandId: null, categoryId: null }],
  ] as const)("%s; a supplier chosen before is cleared", (_l, location, filters, want) => {
    useRestockPlanStore.setState((s) => ({ settings: { ...s.settings, supplierId: "sup1", categoryId: "old" } }));
    RestockFlow.openFromProductList(restockScope(location, filters));
    expect(useRestockPlanStore.getState().settings).toMatchObject({ ...want, supplierId: null });
  });
});
