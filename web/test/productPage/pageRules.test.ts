// The product page's own rules: field checks with their texts, barcodes, variants, expiry batches,
// the copy of a loaded product, the cached unsaved product and the failure texts.
import { beforeEach, describe, expect, it } from "vitest";
import { AppError } from "../../src/api/errors";
import { FormCache, cacheKey, toCached } from "../../src/productPage/formCache";
import { DEFAULT_FORM_VALUES, anyMoreOptionSet, checkFields, marginOf, type PageFields } from "../../src/productPage/pageFields";
import { pageFailure } from "../../src/productPage/pageFailures";
import * as R from "../../src/productPage/pageForm";
import { ExpiryActions, QuantityBoxes, quantityBox, useCreateProductStore } from "../../src/productPage/createProductStore";
import { resetAllStores } from "../../src/state/resets";

const fields = (p: Partial<PageFields> = {}): PageFields => ({ ...DEFAULT_FORM_VALUES, name: "Soap", ...p });

describe("field checks", () => {
  it.each<[Partial<PageFields>, Record<string, string>]>([
    [{}, {}],
    [{ name: "   " }, { name: "Item name is required" }],
    [{ name: "x".repeat(121) }, { name: "A name can be at most 120 characters" }],
    [{ name: ` ${"x".repeat(120)} ` }, {}],
    [{ sellingPrice: "12.5", cost: "0.0001", taxRate: "100", lowStockAlert: "0" }, {}],
    [{ sellingPrice: "1,000" }, {}],
    [{ sellingPrice: "1,5" }, { sellingPrice: "Price must be a valid number" }],
    [{ sellingPrice: "-5" }, { sellingPrice: "Price must be positive" }],
    [{ sellingPrice: "" }, { sellingPrice: "Price must be a valid number" }],
    [{ cost: "abc" }, { cost: "Cost must be a valid number" }],
    [{ cost: "-0.5" }, { cost: "Cost must be positive" }],
    [{ taxRate: "100.01" }, { taxRate: "Tax rate must be less than or equal to 100" }],
    [{ taxRate: "-1" }, { taxRate: "Tax rate must be positive" }],
    [{ taxRate: "7%" }, { taxRate: "Tax rate must be a valid number" }],
    [{ lowStockAlert: "2.5" }, { lowStockAlert: "Low stock alert must be a whole number" }],
    [{ notes: "y".repeat(501), description: ` ${"y".repeat(500)} ` }, { notes: "Notes must be at most 500 characters" }],
  ])("%j → %j", (p, expected) => {
    expect(checkFields(fields(p))).toEqual(expected);
  });

  it("opens the extra sections for any value they hold, and shows the margin only above zero", () => {
    const none = { hasVariants: false, trackExpiry: false, liveBarcodes: 0, hasVideo: false, categoryId: null, brandId: null };
    expect(anyMoreOptionSet(fields(), none)).toBe(false);
    expect(anyMoreOptionSet(fields({ taxRate: "0.00" }), none)).toBe(false);
    expect(anyMoreOptionSet(fields({ taxRate: "5" }), none)).toBe(true);
    expect(anyMoreOptionSet(fields({ taxMode: "none" }), none)).toBe(true);
    expect(anyMoreOptionSet(fields({ specs: " 2kg " }), none)).toBe(true);
    expect(anyMoreOptionSet(fields(), { ...none, liveBarcodes: 1 })).toBe(true);
    expect(marginOf("1500", "1000")).toEqual({ profit: 500, percent: 33 });
    expect(marginOf("1000", "0")).toBeNull();
    expect(marginOf("0", "10")).toBeNull();
  });
});

describe("barcodes", () => {
  const codes = (l: R.PageBarcode[]) => l.map((b) => `${b.value}${b.deleted ? "(x)" : ""}`);
  const loaded = (value: string, id = value): R.PageBarcode => ({ id, value, deleted: false, hasChanged: false, loaded: true });

  it("refuses a repeat and ignores an empty code and a sixth live one", () => {
    let list: R.PageBarcode[] = [];
    for (const c of ["1", "2", "3", "4", "5"]) list = R.addBarcode(list, c, `id${c}`).next;
    expect(R.addBarcode(list, "6", "id6")).toEqual({ next: list });
    expect(R.addBarcode(list.slice(0, 2), "2", "x").error).toBe("This barcode already exists");
    expect(R.addBarcode([], "", "x")).toEqual({ next: [] });
    // A deleted code is not live: the same code may be added again, and the count is of live ones.
    const withDeleted = R.removeBarcode([loaded("9"), ...list.slice(0, 4)], "9");
    expect(codes(R.addBarcode(withDeleted, "9", "n").next)).toEqual(["9(x)", "1", "2", "3", "4", "9"]);
  });

  it("edits under the same rules, drops new codes, marks loaded ones deleted and restores them only where allowed", () => {
    const list = [loaded("A"), { ...loaded("B"), loaded: false }];
    expect(R.editBarcode(list, "B", "A").error).toBe("This barcode already exists");
    expect(R.editBarcode(list, "B", "").next).toEqual(list);
    expect(R.editBarcode(list, "A", "A").error).toBeUndefined();
    expect(codes(R.removeBarcode(list, "B"))).toEqual(["A"]);
    const removed = R.removeBarcode(list, "A");
    expect(codes(removed)).toEqual(["A(x)", "B"]);
    expect(codes(R.restoreBarcode(removed, "A").next)).toEqual(["A", "B"]);
    const retyped = R.addBarcode(removed, "A", "A2").next;
    expect(R.restoreBarcode(retyped, "A").error).toBe("This barcode already exists");
    expect(codes(R.moveBarcode(list, 1, 0))).toEqual(["B", "A"]);
  });
});

describe("variants and expiry", () => {
  it("keeps one group per type, never empties a group and never drops a saved option", () => {
    let f = R.addVariantGroup(R.emptyPageForm(), "size", "s1");
    f = R.addVariantGroup(f, "size", "again");
    expect(f.variantGroupIds).toEqual(["size"]);
    expect(Object.keys(f.variantOptionsMap)).toEqual(["s1"]);
    expect(R.removeVariantOption(f, "size", "s1", new Set())).toBe(f);
    f = R.addVariantOption(f, "size", "s2");
    expect(R.removeVariantOption(f, "size", "s1", new Set(["s1"]))).toBe(f);
    const dropped = R.removeVariantOption(f, "size", "s2", new Set(["s1"]));
    expect(dropped.variantGroupsMap.size!.options).toEqual(["s1"]);
    expect(dropped.variantOptionsMap.s2).toBeUndefined();
    expect(R.removeVariantGroup(f, "size", "edit")).toBe(f);
    const gone = R.removeVariantGroup(f, "size", "create");
    expect([gone.hasVariants, gone.variantGroupIds, gone.variantOptionsMap]).toEqual([false, [], {}]);
  });

  it("tracking on adds one batch of 1 dated today; off asks first when batches exist", () => {
    const on = R.switchExpiry({ trackExpiry: false, batches: [] }, true, "2026-12-14", "b1");
    expect(on).toEqual({ trackExpiry: true, batches: [{ id: "b1", quantity: 1, expiryDate: "2026-12-14" }], confirm: false });
    expect(R.switchExpiry(on, false, "2026-12-14", "b2")).toMatchObject({ trackExpiry: true, confirm: true, batches: on.batches });
    expect(R.switchExpiry({ trackExpiry: true, batches: [] }, false, "x", "b")).toEqual({ trackExpiry: false, batches: [], confirm: false });
    expect([-3, 2.7, Number.NaN].map(R.quantity)).toEqual([0, 2, 0]);
  });

  it("a copy carries the loaded name with \" (copy)\", no product barcodes or opening stock, and new variant ids", () => {
    let form = R.addVariantGroup(R.emptyPageForm(), "color", "red");
    form = { ...form, barcodes: [{ id: "b", value: "123", deleted: false, hasChanged: false, loaded: true }], stockQuantity: 7, variantOptionsMap: { red: { ...form.variantOptionsMap.red!, name: "Red", barcode: "555" } } };
    let n = 0;
    const copy = R.duplicateOf({ fields: fields({ name: "Mug" }), form }, () => `new${++n}`);
    expect(copy.fields.name).toBe("Mug (copy)");
    expect([copy.form.barcodes, copy.form.stockQuantity]).toEqual([[], 0]);
    expect(copy.form.variantGroupsMap.color!.options).toEqual(["new1"]);
    expect(copy.form.variantOptionsMap.new1).toMatchObject({ id: "new1", name: "Red", barcode: "555" });
  });
});

describe("quantity boxes", () => {
  beforeEach(() => resetAllStores());
  const form = () => useCreateProductStore.getState().form;

  // Opening stock and batch quantities stay as typed: "2.5" or "-3" was once floored or zeroed in the
  // box; now it is refused beneath it, the form keeps its number and the save waits.
  it.each([
    ["12", 12, null],
    ["", 0, null],
    ["0", 0, null],
    ["2.5", 5, "Use a whole number, 0 or more"],
    ["-3", 5, "Use a whole number, 0 or more"],
    ["1,000", 1000, null],
    ["1,0", 5, "Use a whole number, 0 or more"],
  ])("opening stock typed %j: the form holds %d, said %j", (text, held, said) => {
    QuantityBoxes.type(quantityBox.stock, "5", ExpiryActions.setStock);
    QuantityBoxes.type(quantityBox.stock, text, ExpiryActions.setStock);
    expect(form().stockQuantity).toBe(held);
    expect(useCreateProductStore.getState().quantityText[quantityBox.stock]).toBe(text);
    expect(QuantityBoxes.firstRefusal()).toBe(said);
  });

  it("a refused batch quantity holds the save back until its batch is removed", () => {
    ExpiryActions.setTracking(null, true);
    const [batch] = form().expiryBatches;
    QuantityBoxes.type(quantityBox.batch(null, batch!.id), "3 boxes", (quantity) => ExpiryActions.setBatch(null, batch!.id, { quantity }));
    expect(form().expiryBatches[0]!.quantity).toBe(1);
    expect(QuantityBoxes.firstRefusal()).toBe("Use a whole number, 0 or more");
    ExpiryActions.removeBatch(null, batch!.id);
    expect(QuantityBoxes.firstRefusal()).toBeNull();
  });
});

describe("the unsaved-product cache", () => {
  const store = () => {
    const m = new Map<string, string>();
    return { m, s: { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) } };
  };
  const form = (): R.PageForm => ({
    ...R.emptyPageForm(), stockQuantity: 4, trackExpiry: true, expiryBatches: [{ id: "b", quantity: 2, expiryDate: "2027-03-01" }],
    barcodes: [{ id: "x", value: "1", deleted: true, hasChanged: true, loaded: true }, { id: "y", value: "2", deleted: false, hasChanged: true, loaded: false }],
  });

  it("round-trips live barcodes, batches and picks under the person's and shop's key; a blank name is not kept", () => {
    const { m, s } = store();
    FormCache.save("u1", "s1", toCached(fields({ name: "  " }), form(), null, null), s);
    expect(m.size).toBe(0);
    FormCache.save("u1", "s1", toCached(fields(), form(), "cat", "brand"), s);
    expect([...m.keys()]).toEqual([cacheKey("u1", "s1")]);
    expect(cacheKey("u1", "s1")).toBe("brenvik_create_product_cache_u1_s1");
    expect(FormCache.load("u1", "s1", s)).toMatchObject({
      fields: { name: "Soap" }, barcodes: [{ id: "y", value: "2" }], stockQuantity: 4, trackExpiry: true,
      expiryBatches: [{ id: "b", quantity: 2, expiryDate: "2027-03-01" }], selectedCategoryId: "cat", selectedBrandId: "brand",
    });
    expect(FormCache.load("u2", "s1", s)).toBeNull();
    FormCache.remove("u1", "s1", s);
    expect(m.size).toBe(0);
  });

  it("ignores storage that throws or holds something else", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); }, removeItem: () => { throw new Error("denied"); } };
    expect(() => FormCache.save("u", "s", toCached(fields(), form(), null, null), broken)).not.toThrow();
    expect(FormCache.load("u", "s", broken)).toBeNull();
    const { m, s } = store();
    for (const junk of ["{not json", "null", '{"fields":{}}']) {
      m.set(cacheKey("u", "s"), junk);
      expect(FormCache.load("u", "s", s)).toBeNull();
    }
  });
});

describe("failure texts", () => {
  it.each<[unknown, string, string]>([
    [new AppError("UNIQUE constraint failed: index 'item_barcodes_shop_barcode_unique_idx'", "DB_ERROR"), "Another item in your shop already has this barcode (including inactive items). Please use a different barcode.", "error"],
    [new AppError("Error creating product: SQLITE_BUSY: database is locked", "DB_ERROR"), "The till is busy. Try again in a moment.", "error"],
    [new AppError("Error creating product: SQLITE_IOERR: disk I/O error", "DB_ERROR"), "Something went wrong. Try again.", "error"],
    [new AppError("Edit shop id not found", "MISSING_ARGUMENT"), "Some arguments are missing, please refresh the page and try again.", "error"],
    [new AppError("x", "SESSION_EXPIRED"), "Session expired. Please sign in again.", "error"],
    [new AppError("x", "INVALID_EXP_BATCH"), "Check the expiry date and quantity, then try again.", "error"],
    [new AppError("We encountered an error", "CREATE_PRODUCT_ERROR"), "Couldn't save the product. Try again.", "error"],
    [new AppError("No changes to submit.", "NO_CHANGES_TO_SUBMIT"), "No changes to submit.", "info"],
    [new AppError("Give the product a name", "INVALID_PRODUCT_FORM"), "Give the product a name", "error"],
  ])("%s", (e, text, tone) => {
    expect(pageFailure(e)).toEqual({ text, tone });
  });
});
