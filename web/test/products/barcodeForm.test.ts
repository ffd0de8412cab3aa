// A barcode in one form wherever it is kept or looked up: what a person types on a form or a file
// holds comes down to what a scanner reads, and codes stored before in other spellings are still found.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";
import { productListStatement } from "../../src/catalogue/productListSql";
import { searchProducts } from "../../src/db/search";
import { ImportLookups } from "../../src/productImport/importLookups";
import { ImportIds, buildImportBody } from "../../src/productImport/importPayload";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { BarcodeForm } from "../../src/products/barcodeForm";
import { toCreateArgs } from "../../src/products/createArgs";
import { toEditArgs } from "../../src/products/editArgs";
import { ProductFormLookups } from "../../src/products/formLookups";
import { emptyProductForm, type FormVariant, type ProductFormValues } from "../../src/products/formTypes";
import { ProductFormValidate } from "../../src/products/formValidate";
import { ProductSelectorLocalRepo } from "../../src/selling/cartProductsRepo";
import { ScannedBarcode } from "../../src/selling/cartScan";
import { scannedLine } from "../../src/stockCount/stockCountRules";
import { LABEL_PRESETS, labelLine } from "../../src/labels/labelDesign";
import { LabelDoc } from "../../src/labels/labelDoc";

describe("the form a code is kept in", () => {
  it.each<[string, string]>([
    ["990-123-456", "990123456"],
    [" 990 123 456 ", "990123456"],
    ["990\u2010123\u2013456", "990123456"],
    ["4006.3813/3393,1", "4006381333931"],
    ["2000000000022", "2000000000022"],
    ["MUG-S", "MUG-S"],
    ["*SKU 9*", "SKU9"],
    ["---", ""],
  ])("%j is kept as %j, the same as a scan of it", (typed, kept) => {
    expect(BarcodeForm.normal(typed)).toBe(kept);
    expect(ScannedBarcode.clean(typed)).toBe(kept);
  });
});

const form = (p: Partial<ProductFormValues> = {}): ProductFormValues => ({ ...emptyProductForm(), name: "Soap", sellingPrice: "1000", ...p });
const variant = (id: string, p: Partial<FormVariant> = {}): FormVariant => ({
  id, name: id, type: "size", price: "500", cost: "", barcode: "", stockQty: "", trackExpiry: false, batches: [], ...p,
});
const ctx = { itemId: "item-1", shopId: "shop", locationId: "loc", userId: "me" };

describe("what a save and an import write", () => {
  it("a product's and a variant's codes are written in the form a scan looks them up by", () => {
    const plain = toCreateArgs(form({ barcodes: [{ id: "b1", value: "990-123-456", deleted: false }, { id: "b2", value: "990 123 456", deleted: false }] }), ctx);
    expect(plain.p_barcodes).toEqual([{ barcode: "990123456", is_primary: true }]);
    const sized = form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: ["s"] }], variants: { s: variant("s", { barcode: "55-66-77-88" }) } });
    expect(toCreateArgs(sized, ctx).p_variants!.map((v) => v.barcode)).toEqual(["55667788"]);

    // An edit rewrites a code only when it changed: one kept as typed before stays as it is.
    const before = form({ barcodes: [{ id: "b1", value: "990-123-456", deleted: false }] });
    expect(toEditArgs(before, form({ barcodes: [{ id: "b1", value: "990 123 456", deleted: false }] }), ctx).args).toBeNull();
    const changed = toEditArgs(before, form({ barcodes: [{ id: "b1", value: "990-123-457", deleted: false }] }), ctx);
    expect(changed.args?.p_barcodes).toEqual([{ id: "b1", barcode: "990123457", is_primary: true, deleted: false }]);
  });

  it("the form refuses a code twice in two spellings, and one another product holds in another spelling", () => {
    const twice = form({ barcodes: [{ id: "b1", value: "990-123-456", deleted: false }, { id: "b2", value: "990123456", deleted: false }] });
    expect(ProductFormValidate.first(twice, { mode: "create" })?.message).toBe("990123456 is already used on this product");
    const taken = form({ barcodes: [{ id: "b1", value: "990 123 456", deleted: false }] });
    expect(ProductFormValidate.first(taken, { mode: "create", takenBarcodes: ["990-123-456"] })?.message).toBe("990 123 456 already belongs to another product");
  });

  it("an import finds a code twice in two spellings, and sends each code in the kept form", () => {
    const products = toRows("p", [
      { product_id: "a", name: "Tea", sp: "100", barcode: "990-123-456" },
      { product_id: "b", name: "Milk", sp: "100", barcode: "990123456" },
      { product_id: "c", name: "Soap", sp: "100", barcode: "MUG-S" },
    ]);
    runPipeline(products, null, NO_EXISTING, "2026/06/01");
    expect(products.map((p) => p.findings.filter((f) => f.column === "barcode").map((f) => f.message))).toEqual([["Duplicate barcode in file"], ["Duplicate barcode in file"], []]);
    let n = 0;
    const body = buildImportBody(products, [], new ImportIds(() => `id${++n}`), "loc", 0.65);
    expect(body.products.map((p) => p.barcode)).toEqual(["990123456", "990123456", "MUG-S"]);
  });
});

describe("codes stored in other spellings are found by every look-up", () => {
  const SHOP = "s1";
  const LOC = "loc1";
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    // Codes as an older till or a peer kept them: as typed, with hyphens, spaces and dots.
    const stored: Array<[string, string]> = [["dash", "990-123-456"], ["space", "880 123 456"], ["dot", "770.123.456"], ["tab", "660\t123456"], ["sku", "MUG-S"], ["plain", "2000000000022"]];
    for (const [id, code] of stored) {
      ins("inventory", { id, name: `Product ${id}`, shop_id: SHOP, created_by: "u1" });
      ins("item_pricing", { id: `p-${id}`, shop_id: SHOP, item_id: id, selling_price: 100, cost_price: 50, is_base: 1, multiplier: 1 });
      ins("stock_balance_lc", { shop_id: SHOP, item_id: id, location_id: LOC, quantity: 5 });
      ins("item_barcodes", { id: `b-${id}`, shop_id: SHOP, item_id: id, barcode: code, is_primary: 1 });
    }
  });
  afterAll(() => d.close());

  const listIds = (search: string) => {
    const p = productListParams({
      shopId: SHOP, locationId: null, search, filters: PRODUCT_LIST_FILTERS, columns: PRODUCT_COLUMN_VIEW, sortKey: "name", sortDir: "asc", page: 1, limit: 10,
    });
    const { sql, params } = productListStatement(p, Date.now(), null);
    return (d.db.prepare(sql).all(params) as { id: string }[]).map((r) => r.id);
  };

  it.each<[string, string]>([
    // what is scanned or typed, the product it names
    ["990123456", "dash"],
    ["990-123-456", "dash"],
    ["880123456", "space"],
    ["880-123-456", "space"],
    ["770123456", "dot"],
    ["660123456", "tab"],
    ["MUG-S", "sku"],
    ["2000000000022", "plain"],
  ])("%j finds %s at the till, in the products search, in the form's and the import's checks", async (asked, id) => {
    const hit = await ProductSelectorLocalRepo.getProductByBarcode(SHOP, ScannedBarcode.clean(asked), LOC, "SALES");
    expect(hit.kind === "item" ? hit.row.id : hit.kind).toBe(id);
    expect((await searchProducts({ shopId: SHOP, barcode: asked })).data.map((r) => r.id)).toEqual([id]);
    expect(listIds(asked)[0]).toBe(id);
    expect(await ProductFormLookups.barcodesTaken(SHOP, [asked])).toEqual([BarcodeForm.normal(asked)]);
    const file = toRows("p", [{ product_id: "x", name: "New", sp: "1", barcode: asked }]);
    expect([...(await ImportLookups.existing(SHOP, file, [])).barcodes]).toEqual([BarcodeForm.normal(asked)]);
  });

  it("a code that is not stored finds nothing, in any spelling", async () => {
    expect((await ProductSelectorLocalRepo.getProductByBarcode(SHOP, "990123457", LOC, "SALES")).kind).toBe("none");
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["990-123-457", "MUGS"])).toEqual([]);
  });
});

describe("screens that hold codes themselves", () => {
  it("a stock count line kept as typed opens for its scan; a label prints the code a scan looks up by", () => {
    const line = { key: "k", itemId: "i", optionId: null, name: "Tea", variantName: null, barcode: "990-123-456", systemQty: 1 };
    expect(scannedLine([line] as never, "990123456")?.key).toBe("k");
    const design = { ...LABEL_PRESETS[0]!, lines: [labelLine("barcode", "1")] };
    const doc = LabelDoc.build(design, { name: "Tea", variant: null, price: 100, barcode: "990-123-456" }, 1, { shopName: "Corner Shop", currencySymbol: "₦" });
    expect(doc.blocks.filter((b) => b.type === "barcode").map((b) => (b as { data: string }).data)).toEqual(["990123456"]);
  });
});
