// The product form's pure rules: numbers as typed, prices and guessed costs, the checks in their
// order with their texts, and the arguments of a create and an edit.
import { describe, expect, it } from "vitest";
import { groupExpiryBatches, toCreateArgs, toCreateBody } from "../../src/products/createArgs";
import { toEditArgs } from "../../src/products/editArgs";
import { FormDates } from "../../src/products/formDates";
import { FormNumbers } from "../../src/products/formNumbers";
import { FormPrices } from "../../src/products/formPrices";
import { ProductFormIds, emptyProductForm, type FormVariant, type ProductFormValues } from "../../src/products/formTypes";
import { ProductFormValidate } from "../../src/products/formValidate";

const form = (p: Partial<ProductFormValues> = {}): ProductFormValues => ({ ...emptyProductForm(), name: "Soap", sellingPrice: "1000", ...p });
const variant = (id: string, p: Partial<FormVariant> = {}): FormVariant => ({
  id, name: id, type: "size", price: "", cost: "", barcode: "", stockQty: "", trackExpiry: false, batches: [], ...p,
});
const withVariants = (vs: FormVariant[], p: Partial<ProductFormValues> = {}): ProductFormValues =>
  form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: vs.map((v) => v.id) }], variants: Object.fromEntries(vs.map((v) => [v.id, v])), ...p });
const ctx = { itemId: "item-1", shopId: "shop", locationId: "loc", userId: "me" };

describe("numbers as typed", () => {
  it.each<[string, number | null, boolean, number | null, number | null]>([
    // text, money, isMoney, cost, whole
    ["1500", 1500, true, 1500, 1500],
    ["1,500.50", 1500.5, true, 1500.5, null],
    [" ₦ 1 500 ", 1500, true, 1500, 1500],
    ["12.345", 12.35, false, 12.345, null],
    ["0.1234567891234", 0.12, false, 0.1234567891, null],
    ["1.005", 1.01, false, 1.005, null],
    ["-5", null, false, null, null],
    ["5.", 5, true, 5, null],
    ["1,5", null, false, null, null],
    ["2,50", null, false, null, null],
    ["1,500", 1500, true, 1500, 1500],
    ["abc", null, false, null, null],
    ["", null, false, null, null],
  ])("%j", (text, money, isMoney, cost, whole) => {
    expect([FormNumbers.money(text), FormNumbers.isMoney(text), FormNumbers.cost(text), FormNumbers.whole(text)]).toEqual([money, isMoney, cost, whole]);
  });

  it("guesses a missing cost from the price, and shows numbers back without trailing zeros", () => {
    expect(FormNumbers.resolveCost(null, 1000)).toBe(650);
    expect(FormNumbers.resolveCost(0, 99.99, 0.5)).toBe(50);
    expect(FormNumbers.resolveCost(420, 1000)).toBe(420);
    expect([FormNumbers.showMoney(1500), FormNumbers.showMoney(12.5), FormNumbers.showCost(0.1250000000), FormNumbers.showMoney(null), FormNumbers.showMoney(NaN)]).toEqual(["1500", "12.5", "0.125", "", ""]);
  });
});

describe("prices of the form", () => {
  it("a product without variants: the typed price, its cost or the guessed one", () => {
    expect(FormPrices.product(form({ cost: "" }))).toEqual({ price: 1000, cost: 650, costGuessed: true });
    expect(FormPrices.product(form({ cost: "420.1234" }))).toEqual({ price: 1000, cost: 420.1234, costGuessed: false });
    expect(FormPrices.product(form({ sellingPrice: "", cost: "" }), 0.8)).toEqual({ price: 0, cost: 0, costGuessed: true });
  });

  it("variants at create take the product's price and typed cost when blank; at edit their group's averages", () => {
    const v = withVariants([variant("s", { price: "200", cost: "150" }), variant("m"), variant("l", { price: "300" })], { cost: "500" });
    expect(Object.fromEntries(FormPrices.variants(v, "create"))).toEqual({
      s: { price: 200, cost: 150, costGuessed: false },
      m: { price: 1000, cost: 500, costGuessed: false },
      l: { price: 300, cost: 195, costGuessed: true },
    });
    expect(Object.fromEntries(FormPrices.variants(v, "edit"))).toEqual({
      s: { price: 200, cost: 150, costGuessed: false },
      m: { price: 250, cost: 150, costGuessed: false },
      l: { price: 300, cost: 195, costGuessed: true },
    });
  });
});

describe("the checks, in order", () => {
  const first = (v: ProductFormValues, c: Partial<Parameters<typeof ProductFormValidate.check>[1]> = {}) =>
    ProductFormValidate.first(v, { mode: "create", ...c });
  const long = (n: number) => "x".repeat(n);

  it.each<[string, ProductFormValues, Record<string, unknown>, string, string]>([
    ["blank name", form({ name: "  " }), {}, "name", "Give the product a name"],
    ["long name", form({ name: long(121) }), {}, "name", "A name can be at most 120 characters"],
    ["taken name", form(), { nameTaken: true }, "name", "You already have a product with this name"],
    ["price with three decimals", form({ sellingPrice: "10.505" }), {}, "sellingPrice", "Selling price must be an amount, like 1500 or 1500.50"],
    ["no price", form({ sellingPrice: "" }), {}, "sellingPrice", "Enter the selling price"],
    ["bad cost", form({ cost: "-1" }), {}, "cost", "Cost price must be an amount, like 1500 or 1500.25"],
    ["stock with decimals", form({ stockQty: "2.5" }), {}, "stockQty", "Stock must be a whole number, like 12"],
    ["batch of 0", form({ trackExpiry: true, batches: [{ id: "b", qty: "0", expiryDate: "2030-01-01" }] }), {}, "batches.b.qty", "Enter how many, at least 1"],
    ["not a real day", form({ trackExpiry: true, batches: [{ id: "b", qty: "2", expiryDate: "2030-02-30" }] }), {}, "batches.b.expiryDate", "Pick the expiry date"],
    ["long barcode", form({ barcodes: [{ id: "c", value: long(121), deleted: false }] }), {}, "barcodes.c", "A barcode can be at most 120 characters"],
    ["barcode twice", form({ barcodes: [{ id: "c", value: "123", deleted: false }, { id: "d", value: " 123", deleted: false }] }), {}, "barcodes.d", "123 is already used on this product"],
    ["taken barcode", form({ barcodes: [{ id: "c", value: "555", deleted: false }] }), { takenBarcodes: [{ code: "555", holder: "Green tea" }] }, "barcodes.c", "555 already belongs to Green tea"],
    ["low-stock alert", form({ lowStockAlert: "2.5" }), {}, "lowStockAlert", "Low-stock alert must be a whole number"],
    ["tax not an amount", form({ taxRate: "7.555" }), {}, "taxRate", "Tax rate must be an amount, like 1500 or 1500.50"],
    ["tax above 100", form({ taxRate: "100.01" }), {}, "taxRate", "Tax rate can't be more than 100%"],
    ["long specs", form({ specs: long(501) }), {}, "specs", "Specs can be at most 500 characters"],
    ["long notes", form({ notes: long(501) }), {}, "notes", "Notes can be at most 500 characters"],
    ["variants on, none added", form({ hasVariants: true }), {}, "variants", "Add at least one variant, or turn variants off"],
  ])("%s", (_, values, c, path, message) => {
    expect(first(values, c)).toEqual({ path, message });
  });

  it("orders issues by field, keeps one per field, and puts variants last by position", () => {
    const v = withVariants(
      [
        variant("a", { name: "Small", price: "x", barcode: "777" }),
        variant("b", { name: "small ", cost: "y", stockQty: "1.5" }),
        variant("c", { name: "", barcode: "777" }),
      ],
      { name: "", sellingPrice: "", description: long(501), lowStockAlert: "z", barcodes: [{ id: "p", value: "777", deleted: false }, { id: "q", value: "888", deleted: true }, { id: "r", value: "999", deleted: false }] },
    );
    expect(ProductFormValidate.check(v, { mode: "create", takenBarcodes: [{ code: "888", holder: null }, { code: "999", holder: null }] })).toEqual([
      { path: "name", message: "Give the product a name" },
      { path: "barcodes.r", message: "999 already belongs to another product" },
      { path: "lowStockAlert", message: "Low-stock alert must be a whole number" },
      { path: "description", message: "Description can be at most 500 characters" },
      { path: "variants.a.price", message: "Price must be an amount, like 1500" },
      { path: "variants.a.barcode", message: "777 is already used on this product" },
      { path: "variants.b.name", message: "There's already a variant called small" },
      { path: "variants.b.cost", message: "Cost must be an amount, like 1000" },
      { path: "variants.b.stockQty", message: "Stock must be a whole number, like 12" },
      { path: "variants.c.name", message: "Give this variant a name" },
      { path: "variants.c.barcode", message: "777 is already used on this product" },
    ]);
  });

  it("a repeated variant code names the variant that has it; stock rules skip existing variants and products being edited", () => {
    const v = withVariants([variant("a", { name: "Red", barcode: "42" }), variant("b", { name: "Blue", barcode: "42", stockQty: "x" })], { stockQty: "x" });
    expect(ProductFormValidate.check(v, { mode: "edit", existingVariantIds: ["b"] })).toEqual([{ path: "variants.b.barcode", message: "42 is already used on Red" }]);
    expect(ProductFormValidate.check(form({ stockQty: "x" }), { mode: "edit" })).toEqual([]);
    expect(ProductFormValidate.check(form({ sellingPrice: "1,500", cost: "₦ 10.123", taxRate: "7.5", stockQty: "12" }), { mode: "create" })).toEqual([]);
  });
});

describe("days", () => {
  it("reads real days only and tells the expiry status against today", () => {
    const today = new Date(2026, 0, 31, 23, 30);
    expect([FormDates.isDay("2024-02-29"), FormDates.isDay("2025-02-29"), FormDates.isDay("2025-1-01")]).toEqual([true, false, false]);
    expect(["2026-01-30", "2026-01-31", "2026-03-02", "2026-03-03", null].map((d) => FormDates.expiryStatus(d, today))).toEqual(["expired", "soon", "soon", "ok", "none"]);
  });
});

describe("create arguments", () => {
  it("a product without variants: trimmed texts, prices, opening stock by day, live barcodes, first category", () => {
    const v = form({
      name: " Soap ", description: "  ", notes: " keep dry ", cost: "", taxRate: "", lowStockAlert: "", categoryIds: ["c1", "c2"],
      trackExpiry: true,
      batches: [
        { id: "1", qty: "2", expiryDate: "2030-01-01" },
        { id: "2", qty: "3", expiryDate: "2030-01-01" },
        { id: "3", qty: "0", expiryDate: "2030-02-01" },
        { id: "4", qty: "4", expiryDate: "2030-02-31" },
      ],
      barcodes: [{ id: "x", value: "  ", deleted: false }, { id: "y", value: "111", deleted: true }, { id: "z", value: " 222 ", deleted: false }, { id: "w", value: "222", deleted: false }, { id: "v", value: "333", deleted: false }],
    });
    const a = toCreateArgs(v, { ...ctx, defaultLowStockAlert: 7, assets: [{ id: "img1" }, { id: "img2" }] });
    expect(a).toMatchObject({
      p_name: "Soap", p_description: null, p_notes: "keep dry", p_has_options: 0, p_tax_rate: 0, p_low_stock_alert: 7, p_category_id: "c1",
      p_selling_price: 1000, p_cost_price: 650, p_initial_qty: null, p_track_expiry: 1, p_variants: null,
      p_qtys_with_expiry: [{ expiry_date: "2030-01-01", qty: 5 }],
      p_barcodes: [{ barcode: "222", is_primary: true }, { barcode: "333", is_primary: false }],
      p_assets: [{ id: "img1", position: 0 }, { id: "img2", position: 1 }],
    });
    expect(groupExpiryBatches([])).toEqual([]);
  });

  it("variants take the product's price and cost at create; a group without options makes a product without variants", () => {
    const v = withVariants([variant("s", { name: " S ", barcode: " 900 ", stockQty: "4" }), variant("m", { price: "1200", trackExpiry: true, batches: [{ id: "b", qty: "2", expiryDate: "2031-05-05" }] })], { cost: "600" });
    const a = toCreateArgs(v, ctx);
    expect(a).toMatchObject({ p_has_options: 1, p_selling_price: null, p_cost_price: null, p_initial_qty: null });
    expect(a.p_variants).toEqual([
      { id: "s", name: "S", variant_type: "size", barcode: "900", cost_price: 600, selling_price: 1000, track_expiry: false, initial_qty: 4, qtys_with_expiry: [] },
      { id: "m", name: "m", variant_type: "size", barcode: null, cost_price: 780, selling_price: 1200, track_expiry: true, initial_qty: null, qtys_with_expiry: [{ expiry_date: "2031-05-05", qty: 2 }] },
    ]);
    expect(toCreateBody(a).variants).toEqual([expect.objectContaining({ name: "S", initial_qty: 4 }), expect.objectContaining({ name: "m", initial_qty: 0 })]);
    expect(toCreateBody(a)).toMatchObject({ has_options: true, track_expiry: false });

    const empty = toCreateArgs(form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: [] }], stockQty: "3" }), ctx);
    expect(empty).toMatchObject({ p_has_options: 0, p_variants: null, p_selling_price: 1000, p_initial_qty: 3 });
  });
});

describe("edit change set", () => {
  const before = form({ taxMode: "global", lowStockAlert: "", barcodes: [{ id: "b1", value: "111", deleted: false }, { id: "b2", value: "222", deleted: false }] });

  it("only the tax mode: every product field in p_item, the summary Tax", () => {
    const r = toEditArgs(before, { ...before, taxMode: "inclusive" }, ctx);
    expect(r.summary).toEqual(["Tax"]);
    expect(r.args).toMatchObject({
      p_item: { name: "Soap", description: null, specs: null, notes: null, brandId: null, taxRate: 0, taxMode: "inclusive", lowStockAlert: 3 },
      p_prices: null, p_variants: null, p_barcodes: null, p_assets: null,
    });
    expect(toEditArgs(before, { ...before, name: " Soap ", taxRate: "0" }, ctx)).toEqual({ changed: new Set(), summary: [], args: null });
  });

  it("price, barcodes and photos: removed, emptied, changed, a new first one; a new empty one is not sent", () => {
    const after = form({
      sellingPrice: "1,200", images: [{ id: "i2" }],
      barcodes: [{ id: "b3", value: "333", deleted: false }, { id: "b2", value: " ", deleted: false }, { id: "b4", value: "", deleted: false }],
    });
    const r = toEditArgs({ ...before, images: [{ id: "i1" }, { id: "i2" }] }, after, { ...ctx, uploaded: new Map() });
    expect(r.summary).toEqual(["Price", "Barcodes", "Photos"]);
    expect(r.args!.p_prices).toEqual([{ option_id: null, selling_price: 1200, cost_price: 780 }]);
    expect(r.args!.p_barcodes).toEqual([
      { id: "b3", barcode: "333", is_primary: true, deleted: false },
      { id: "b2", barcode: "222", is_primary: false, deleted: true },
      { id: "b1", barcode: "111", is_primary: false, deleted: true },
    ]);
    expect(r.args!.p_assets).toEqual([{ id: "i2", position: 0 }]);
  });

  it("variants: a new one with its opening stock, a renamed one, a repriced one, an unchanged one left out", () => {
    const old = withVariants([variant("s", { price: "100", cost: "60" }), variant("m", { price: "200" }), variant("l", { price: "300" })]);
    const ids = ["s", "m", "l", "xl"];
    const after = withVariants([variant("s", { price: "100", cost: "60" }), variant("m", { name: "Medium", price: "200" }), variant("l", { price: "350" }), variant("xl", { stockQty: "5" })]);
    expect(after.variantGroups[0]!.optionIds).toEqual(ids);
    const r = toEditArgs(old, after, ctx);
    // The new variant has no price: the group's average price (100, 200, 350) and its positive costs (60).
    expect(r.summary).toEqual(["3 variants"]);
    expect(r.args!.p_variants).toEqual([
      { id: "m", name: "Medium", barcode: null, cost_price: 130, selling_price: 200, variant_type: "size", isNew: false },
      { id: "xl", name: "xl", barcode: null, cost_price: 60, selling_price: 216.67, variant_type: "size", isNew: true, track_expiry: false, initial_qty: 5, qtys_with_expiry: [] },
    ]);
    expect(r.args!.p_prices!.map((p) => p.option_id)).toEqual(["l", "xl"]);
  });
});

describe("form ids", () => {
  it("uses a configured generator, else version-4 UUIDs", () => {
    ProductFormIds.configure(() => "fixed");
    expect(ProductFormIds.next()).toBe("fixed");
    ProductFormIds.configure(null);
    expect(ProductFormIds.next()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    for (let i = 0; i < 50; i++) expect(ProductFormIds.randomHexUuid()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
