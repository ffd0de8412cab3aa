// A barcode in one form wherever it is kept, looked up or printed: what a person types on a form or a
// file holds, what an older version, an import or another till stored, and what a scanner reads all
// come down to one code. The page's rule, the shop database's barcode_form() and the double's copy of
// the rule give the same form (one golden table, read by the native and the double's tests too).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { createNativeDouble, rewriteNamedParams, type NativeDouble } from "../support/nativeDouble";
import { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";
import { productListStatement } from "../../src/catalogue/productListSql";
import { searchProducts } from "../../src/db/search";
import { ImportLookups } from "../../src/productImport/importLookups";
import { ImportIds, buildImportBody } from "../../src/productImport/importPayload";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { BarcodeActions } from "../../src/productPage/createProductStore";
import { BarcodeForm } from "../../src/products/barcodeForm";
import { toCreateArgs } from "../../src/products/createArgs";
import { toEditArgs } from "../../src/products/editArgs";
import { ProductFormLookups } from "../../src/products/formLookups";
import { emptyProductForm, type FormVariant, type ProductFormValues } from "../../src/products/formTypes";
import { ProductFormValidate } from "../../src/products/formValidate";
import { quickAddForm } from "../../src/products/productFlows";
import { ProductSelectorLocalRepo } from "../../src/selling/cartProductsRepo";
import { ScannedBarcode } from "../../src/selling/cartScan";
import { QuickAddRules } from "../../src/selling/quickAdd";
import { scannedLine } from "../../src/stockCount/stockCountRules";
import { ExpiryItemsLocalPull } from "../../src/stockRemovals/expiryRepo";
import { EXPIRY_ITEMS_DEFAULT_FILTERS } from "../../src/stockRemovals/expiryRules";
import { LABEL_PRESETS, labelLine } from "../../src/labels/labelDesign";
import { LabelDoc } from "../../src/labels/labelDoc";

interface GoldenCase {
  why: string;
  raw: string;
  form: string;
}
const GOLDEN: GoldenCase[] = JSON.parse(readFileSync(join(__dirname, "../../../packages/db/tests/barcode_forms.json"), "utf8")).cases;

describe("the form a code is kept in", () => {
  let d: NativeDouble;
  beforeAll(() => {
    d = createNativeDouble();
  });
  afterAll(() => d.close());

  it("the page's rule, a scan's cleaning and the database's barcode_form() give the golden table's forms", () => {
    const want = GOLDEN.map((c) => [c.why, c.form]);
    expect(GOLDEN.map((c) => [c.why, BarcodeForm.normal(c.raw)])).toEqual(want);
    expect(GOLDEN.map((c) => [c.why, ScannedBarcode.clean(c.raw)])).toEqual(want);
    const sql = d.db.prepare("SELECT barcode_form(?) AS f").pluck();
    expect(GOLDEN.map((c) => [c.why, sql.get(c.raw)])).toEqual(want);
  });

  it("every character, as a code's end, inside a code with letters and inside a code of digits, is read the same by the page and the database", () => {
    // Every code point of the planes Unicode assigns characters in (0 to 3 and 14); the unassigned
    // and private planes, which neither rule tells apart, by a sample and their ends. Each in two
    // codes: c + "A" + c + "1" + c shows whether c is left out, what it is read as and whether it is
    // cut from an end; "1" + c + "2" shows whether it counts as a letter.
    const points: number[] = [];
    for (let c = 0; c <= 0x10ffff; c++) {
      if (c >= 0xd800 && c <= 0xdfff) continue;
      const plane = c >> 16;
      if (plane <= 3 || plane === 14 || c % 251 === 0 || (c & 0xffff) === 0 || (c & 0xffff) === 0xffff) points.push(c);
    }
    const database = (
      d.db
        .prepare(`SELECT group_concat(barcode_form(char(value) || 'A' || char(value) || '1' || char(value)) || char(31) || barcode_form('1' || char(value) || '2'), char(30))
          FROM (SELECT value FROM json_each(?) ORDER BY key)`)
        .pluck()
        .get(JSON.stringify(points)) as string
    ).split("\x1e");
    const page = points.map((c) => {
      const ch = String.fromCodePoint(c);
      return `${BarcodeForm.normal(`${ch}A${ch}1${ch}`)}\x1f${BarcodeForm.normal(`1${ch}2`)}`;
    });
    const at = page.findIndex((p, i) => p !== database[i]);
    expect(at === -1 ? null : { point: points[at]!.toString(16), database: database[at] }).toEqual(at === -1 ? null : { point: points[at]!.toString(16), database: page[at] });
    expect(database).toHaveLength(points.length);
  }, 60_000);

  it("a typed code with nothing to scan in it is told, never kept as no code; a blank one is no code", () => {
    const withCode = (code: string) => form({ barcodes: [{ id: "b1", value: code, deleted: false }] });
    expect(ProductFormValidate.first(withCode("---"), { mode: "create" })?.message).toBe("--- has no letters or digits to scan");
    expect(ProductFormValidate.first(withCode(" # "), { mode: "create" })?.message).toBe("# has no letters or digits to scan");
    const sized = form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: ["s"] }], variants: { s: variant("s", { barcode: "**" }) } });
    expect(ProductFormValidate.first(sized, { mode: "create" })?.message).toBe("** has no letters or digits to scan");
    const quick = quickAddForm(QuickAddRules.toFormValues({ name: "Tea", price: "100", stock: "1", barcode: "№" }));
    expect(ProductFormValidate.first(quick, { mode: "create" })?.message).toBe("№ has no letters or digits to scan");
    expect(BarcodeActions.add("///")).toBe("/// has no letters or digits to scan");
    for (const blank of ["", "   ", "\u200B", "\r\n"]) expect([blank, ProductFormValidate.first(withCode(blank), { mode: "create" })]).toEqual([blank, null]);
  });
});

const form = (p: Partial<ProductFormValues> = {}): ProductFormValues => ({ ...emptyProductForm(), name: "Soap", sellingPrice: "1000", ...p });
const variant = (id: string, p: Partial<FormVariant> = {}): FormVariant => ({
  id, name: id, type: "size", price: "500", cost: "", barcode: "", stockQty: "", trackExpiry: false, batches: [], ...p,
});
const ctx = { itemId: "item-1", shopId: "shop", locationId: "loc", userId: "me" };

describe("what a save and an import write", () => {
  it("a product's and a variant's codes are written as spelt, each code once by its form", () => {
    const plain = toCreateArgs(form({ barcodes: [{ id: "b1", value: " 990-123-456 ", deleted: false }, { id: "b2", value: "990 123 456", deleted: false }] }), ctx);
    expect(plain.p_barcodes).toEqual([{ barcode: "990-123-456", is_primary: true }]);
    const sized = form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: ["s"] }], variants: { s: variant("s", { barcode: "55-66-77-88" }) } });
    expect(toCreateArgs(sized, ctx).p_variants!.map((v) => v.barcode)).toEqual(["55-66-77-88"]);

    // Digits of other scripts, typed in the variant box, the product's codes and quick add, are codes a scan finds.
    const wide = form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: ["s"] }], variants: { s: variant("s", { barcode: "２０００１２３４５６７８９" }) } });
    expect(ProductFormValidate.first(wide, { mode: "create" })).toBeNull();
    expect(toCreateArgs(wide, ctx).p_variants!.map((v) => v.barcode)).toEqual(["２０００１２３４５６７８９"]);
    const arabic = form({ barcodes: [{ id: "b1", value: "٩٩٠١٢٣٤٥٦", deleted: false }] });
    expect(toCreateArgs(arabic, ctx).p_barcodes).toEqual([{ barcode: "٩٩٠١٢٣٤٥٦", is_primary: true }]);
    const quick = quickAddForm(QuickAddRules.toFormValues({ name: "Tea", price: "100", stock: "1", barcode: "mug-s" }));
    expect(toCreateArgs(quick, ctx).p_barcodes).toEqual([{ barcode: "mug-s", is_primary: true }]);

    // An edit rewrites a code only when it changed: one kept as typed before stays as it is.
    const before = form({ barcodes: [{ id: "b1", value: "990-123-456", deleted: false }] });
    expect(toEditArgs(before, form({ barcodes: [{ id: "b1", value: "990 123 456", deleted: false }] }), ctx).args).toBeNull();
    const changed = toEditArgs(before, form({ barcodes: [{ id: "b1", value: "990-123-457", deleted: false }] }), ctx);
    expect(changed.args?.p_barcodes).toEqual([{ id: "b1", barcode: "990-123-457", is_primary: true, deleted: false }]);
  });

  it("a code moved up, left first by a removal, or on a renamed variant is written in the spelling stored, never another product's", () => {
    // "hxc-123" is this product's; another product holds "HXC-123", which the unique index keeps apart.
    const codes = [{ id: "own", value: "APJ-1", deleted: false }, { id: "shared", value: "hxc-123", deleted: false }];
    const before = form({ barcodes: codes });
    const moved = toEditArgs(before, form({ barcodes: [codes[1]!, codes[0]!] }), ctx).args?.p_barcodes;
    expect(moved).toEqual([{ id: "shared", barcode: "hxc-123", is_primary: true, deleted: false }]);
    const removed = toEditArgs(before, form({ barcodes: [{ ...codes[0]!, deleted: true }, codes[1]!] }), ctx).args?.p_barcodes;
    expect(removed).toEqual([
      { id: "own", barcode: "APJ-1", is_primary: false, deleted: true },
      { id: "shared", barcode: "hxc-123", is_primary: true, deleted: false },
    ]);
    const sized = (name: string) => form({ hasVariants: true, variantGroups: [{ type: "size", label: "Size", optionIds: ["s"] }], variants: { s: variant("s", { name, barcode: "hxc-123" }) } });
    expect(toEditArgs(sized("Small"), sized("Little"), ctx).args?.p_variants?.map((v) => [v.name, v.barcode])).toEqual([["Little", "hxc-123"]]);
  });

  it("the form refuses a code twice in two spellings, and one another product holds in another spelling", () => {
    const twice = form({ barcodes: [{ id: "b1", value: "990-123-456", deleted: false }, { id: "b2", value: "990123456", deleted: false }] });
    expect(ProductFormValidate.first(twice, { mode: "create" })?.message).toBe("990123456 is already used on this product");
    const taken = form({ barcodes: [{ id: "b1", value: "990 123 456", deleted: false }] });
    expect(ProductFormValidate.first(taken, { mode: "create", takenBarcodes: [{ code: "990-123-456", holder: "Tea" }] })?.message).toBe("990 123 456 already belongs to Tea");
  });

  it("an import finds a code twice in two spellings, and sends each code as the file spells it", () => {
    const products = toRows("p", [
      { product_id: "a", name: "Tea", sp: "100", barcode: "990-123-456" },
      { product_id: "b", name: "Milk", sp: "100", barcode: "990123456" },
      { product_id: "c", name: "Soap", sp: "100", barcode: "MUG-S" },
    ]);
    runPipeline(products, null, NO_EXISTING, "2026/06/01");
    expect(products.map((p) => p.findings.filter((f) => f.column === "barcode").map((f) => f.message))).toEqual([["Duplicate barcode in file"], ["Duplicate barcode in file"], []]);
    let n = 0;
    const body = buildImportBody(products, [], new ImportIds(() => `id${++n}`), "loc", 0.65);
    expect(body.products.map((p) => p.barcode)).toEqual(["990-123-456", "990123456", "MUG-S"]);
  });
});

describe("codes stored in other spellings are found by every look-up", () => {
  const SHOP = "s1";
  const LOC = "loc1";
  const TODAY = "2026-06-01";
  // Codes as an older version, an import or another till kept them, written into the table as they are.
  const STORED: Array<[string, string]> = [
    ["dash", "990-123-456"], ["space", "880 123 456"], ["dot", "770.123.456"], ["tab", "660\t123456"],
    ["hash", "#550123456"], ["stars", "*440123456*"], ["starsku", "*TEA-S*"], ["plus", "+330123456"],
    ["zero", "220(0)123456"], ["under", "110_123_456"], ["uhyphen", "991\u2010123\u2010456"], ["cr", "2000000000039\r"],
    ["lf", "2000000000046\n"], ["nbsp", "992\u00A0123\u00A0456"], ["zwsp", "993\u200B123456"], ["lower", "mug-s-01"],
    ["wide", "９９４１２３４５６"], ["arabic", "٩٩٥١٢٣٤٥٦"], ["plain", "2000000000022"],
  ];
  let d: NativeDouble;
  beforeAll(async () => {
    d = await bootedDouble();
    const ins = (table: string, row: Record<string, unknown>) =>
      d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
    for (const [id, code] of STORED) {
      ins("inventory", { id, name: `Product ${id}`, shop_id: SHOP, created_by: "u1" });
      ins("item_pricing", { id: `p-${id}`, shop_id: SHOP, item_id: id, selling_price: 100, cost_price: 50, is_base: 1, multiplier: 1 });
      ins("stock_balance_lc", { shop_id: SHOP, item_id: id, location_id: LOC, quantity: 5 });
      ins("item_barcodes", { id: `b-${id}`, shop_id: SHOP, item_id: id, barcode: code, is_primary: 1 });
      ins("stock_batches", {
        id: `batch-${id}`, shop_id: SHOP, item_id: id, location_id: LOC, batch_source: "purchase", qty_initial: 5, qty_remaining: 5,
        expiry_date: "2026-06-10", source_ledger_id: `l-${id}`,
      });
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
  const scanned = async (code: string, kind: "SALES" | "PURCHASES") => {
    const hit = await ProductSelectorLocalRepo.getProductByBarcode(SHOP, ScannedBarcode.clean(code), LOC, kind);
    return hit.kind === "item" ? hit.row.id : hit.kind;
  };
  const expiring = async (search: string) =>
    (await ExpiryItemsLocalPull.list(SHOP, { ...EXPIRY_ITEMS_DEFAULT_FILTERS, search }, 1, TODAY)).data.map((r) => r.itemId);

  /** The statements of the look-ups run since `from` that compare codes, each with its query plan. */
  const barcodePlans = (from: number) =>
    d.calls.slice(from).flatMap((c) => {
      const { sql, params } = (c.args ?? {}) as { sql?: string; params?: unknown };
      if (c.cmd !== "query_local" || typeof sql !== "string" || !sql.includes("barcode_form(")) return [];
      const bound = Array.isArray(params) ? { sql, values: params } : rewriteNamedParams(sql, (params ?? {}) as Record<string, unknown>);
      const plan = (d.db.prepare(`EXPLAIN QUERY PLAN ${bound.sql}`).all(...bound.values) as { detail: string }[]).map((r) => r.detail).join("; ");
      return [{ sql: sql.replace(/\s+/g, " ").slice(0, 90), plan }];
    });

  it.each<[string, string]>([
    // what is scanned or typed, the product it names
    ["990123456", "dash"],
    ["990-123-456", "dash"],
    ["880123456", "space"],
    ["770123456", "dot"],
    ["660123456", "tab"],
    ["550123456", "hash"],
    ["440123456", "stars"],
    ["TEA-S", "starsku"],
    ["330123456", "plus"],
    ["2200123456", "zero"],
    ["110123456", "under"],
    ["991123456", "uhyphen"],
    ["2000000000039", "cr"],
    ["2000000000046", "lf"],
    ["992123456", "nbsp"],
    ["993123456", "zwsp"],
    ["MUG-S-01", "lower"],
    ["mug-s-01", "lower"],
    ["ＭＵＧ－Ｓ－０１", "lower"],
    ["994123456", "wide"],
    ["995123456", "arabic"],
    ["2000000000022", "plain"],
  ])("%j finds %s at the till, in its search, in purchases, the products search, the form's and the import's checks and the expiry list", async (asked, id) => {
    const from = d.calls.length;
    expect(await scanned(asked, "SALES")).toBe(id);
    expect(await scanned(asked, "PURCHASES")).toBe(id);
    expect((await ProductSelectorLocalRepo.getSalesProducts({ shopId: SHOP, locationId: LOC, kind: "SALES", search: asked })).data[0]?.id).toBe(id);
    expect((await searchProducts({ shopId: SHOP, barcode: asked })).data.map((r) => r.id)).toEqual([id]);
    expect(listIds(asked)[0]).toBe(id);
    expect(await ProductFormLookups.barcodesTaken(SHOP, [asked])).toEqual([{ code: asked, holder: `Product ${id}` }]);
    const file = toRows("p", [{ product_id: "x", name: "New", sp: "1", barcode: asked }]);
    expect([...(await ImportLookups.existing(SHOP, file, [])).barcodes.keys()]).toEqual([BarcodeForm.normal(asked)]);
    // The expiry list finds a batch by its product's code; it looks the code up by the product, not by the index.
    expect((await expiring(asked))[0]).toBe(id);
    // Every other look-up by a code goes through the index on the form.
    const plans = barcodePlans(from).filter((p) => !p.sql.includes("stock_batches_effective"));
    expect(plans.length).toBeGreaterThanOrEqual(5);
    for (const p of plans) expect([p.sql, p.plan]).toEqual([p.sql, expect.stringContaining("idx_item_barcodes_code_form")]);
  });

  it("a code that is not stored finds nothing, in any spelling", async () => {
    expect(await scanned("990123457", "SALES")).toBe("none");
    expect(await ProductFormLookups.barcodesTaken(SHOP, ["990-123-457", "MUGS", "mug"])).toEqual([]);
  });

  it("a label prints a stored code as its product holds it where the bars can carry it, and a scan of the label finds the product", async () => {
    // Code 128 carries printable ASCII: a code with other characters prints in its compared form.
    const PRINTED: Record<string, string> = {
      dash: "990-123-456", space: "880 123 456", dot: "770.123.456", tab: "660123456", hash: "#550123456", stars: "*440123456*", starsku: "*TEA-S*",
      plus: "+330123456", zero: "220(0)123456", under: "110_123_456", uhyphen: "991123456", cr: "2000000000039", lf: "2000000000046",
      nbsp: "992123456", zwsp: "993123456", lower: "mug-s-01", wide: "994123456", arabic: "995123456", plain: "2000000000022",
    };
    const design = { ...LABEL_PRESETS[0]!, lines: [labelLine("barcode", "1")] };
    for (const [id, code] of STORED) {
      const doc = LabelDoc.build(design, { name: id, variant: null, price: 100, barcode: code }, 1, { shopName: "Corner Shop", currencySymbol: "₦" });
      const [printed] = doc.blocks.filter((b) => b.type === "barcode").map((b) => (b as { data: string }).data);
      expect([id, printed, await scanned(printed!, "SALES")]).toEqual([id, PRINTED[id], id]);
    }
  });
});

describe("screens that hold codes themselves", () => {
  it("a stock count line kept as typed or in lower case opens for its scan", () => {
    const line = (key: string, barcode: string) => ({ key, itemId: key, optionId: null, name: "Tea", variantName: null, barcode, codes: [barcode], systemQty: 1 });
    const lines = [line("dash", "990-123-456"), line("lower", "mug-s"), line("hash", "#550123456\r")];
    const opened = (code: string) => {
      const hit = scannedLine(lines as never, code);
      return hit.kind === "line" ? hit.line.key : hit.kind;
    };
    expect(["990123456", "MUG-S", "550123456"].map(opened)).toEqual(["dash", "lower", "hash"]);
  });
});
