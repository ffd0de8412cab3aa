// Reading import files and checking their rows: golden tables for the delimiter guess, the header
// names, the cell cleaning, and one small file pair holding each kind of fault.
import { describe, expect, it } from "vitest";
import { ImportCsvParser, UNREADABLE_TEXT } from "../../src/productImport/importCsv";
import { columnsOf, templateCsv } from "../../src/productImport/importColumns";
import { NO_EXISTING, barcodeTakenText } from "../../src/productImport/importChecks";
import { ImportIds, buildImportBody } from "../../src/productImport/importPayload";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { ImportValues } from "../../src/productImport/importValues";

describe("reading files", () => {
  it.each([
    ["commas", "name,price\nTea,100", ","],
    ["semicolons outnumber commas", "name;price;note\nTea;1,50;x", ";"],
    ["tabs tie with commas", "name\tprice\nTea,x\t1", "\t"],
    ["commas outnumber semicolons", "name,price,qty\nTea;Milk,1,2", ","],
    ["only the first 1000 characters count", "a,b\n" + "x".repeat(1000) + ";;;;;;", ","],
  ])("the delimiter: %s", (_what, text, want) => {
    expect(ImportCsvParser.guessDelimiter(text)).toBe(want);
  });

  it.each([
    ["products", "Selling Price (₦)", "sp"],
    ["products", "Qty On Hand", "qty"],
    ["products", "\uFEFFProduct_ID", "product_id"],
    ["products", "SKU", "product_id"],
    ["products", "Item Name", "name"],
    ["products", "Best-Before", "expiry_date"],
    ["products", "Re-order Level", "low_stock_alert"],
    ["products", "VAT #", "tax_rate"],
    ["products", "Has Variants?", null],
    ["variants", "Colour", "name"],
    ["variants", "Variant Barcode", "barcode"],
    ["variants", "Parent ID", "product_id"],
    ["variants", "SKU", null],
    ["products", "Variant Barcode", null],
  ] as const)("%s header %j maps to %j", (kind, header, key) => {
    expect(ImportCsvParser.columnFor(kind, header)).toBe(key);
  });

  it.each([
    ["number", "₦1,200", "1200"],
    ["number", "1,200.50", "1200.50"],
    ["number", "1.200,50", "1.200,50"],
    ["number", "12,5", "12.5"],
    ["number", " -3 ", "-3"],
    ["number", "ten", "ten"],
    ["date", "31/12/2026", "2026/12/31"],
    ["date", "2026-1-5", "2026/01/05"],
    ["date", "5.1.2026", "2026/01/05"],
    ["date", "12/31/26", "12/31/26"],
    ["bool", " YES ", "yes"],
    ["text", "  Tea  ", "Tea"],
  ] as const)("a %s cell %j cleans to %j", (type, raw, want) => {
    expect(ImportValues.clean(type, raw)).toBe(want);
  });

  it("maps headers, keeps unknown ones lower-cased, skips blank rows and lists missing required columns", () => {
    const r = ImportCsvParser.parse("products", "Item;Price;Colour Code\nTea;₦1,200;X\n   \n\nMilk;300;Y\n");
    expect(r).toMatchObject({ ok: true, file: { unknown: ["colour code"], missing: [] } });
    if (!r.ok) return;
    expect(r.file.rows.map((x) => [x.name, x.sp, x.qty])).toEqual([["Tea", "1200", ""], ["Milk", "300", ""]]);

    const missing = ImportCsvParser.parse("variants", "name,qty\nRed,1");
    expect(missing.ok && missing.file.missing.map((c) => c.key)).toEqual(["product_id", "sp"]);
  });

  it.each(["products", "variants"] as const)("reads its own %s template back as one row of the examples", (kind) => {
    const r = ImportCsvParser.parse(kind, templateCsv(kind));
    expect(r).toMatchObject({ ok: true, file: { unknown: [], missing: [] } });
    if (!r.ok) return;
    expect(r.file.rows).toEqual([Object.fromEntries(columnsOf(kind).map((c) => [c.key, ImportValues.clean(c.type, c.example)]))]);
  });

  it("refuses a file over the row limit before any check, and one that is not text", () => {
    const rows = Array.from({ length: 5001 }, (_, i) => `P${i},1`).join("\n");
    expect(ImportCsvParser.parse("products", "name,price\n" + rows)).toEqual({ ok: false, error: "File exceeds 5000 row limit (5001 rows found)." });
    expect(ImportCsvParser.parse("products", "name,price\n" + rows.split("\n").slice(1).join("\n")).ok).toBe(true);
    expect(ImportCsvParser.parse("products", "PK\u0003\u0004\u0000\u0000binary")).toEqual({ ok: false, error: UNREADABLE_TEXT });
  });
});

// One file pair with each kind of fault; row numbers in the comments.
const PRODUCTS = [
  "product_id,name,has_variants,sp,cp,qty,barcode,tax_rate,expiry_date,low_stock_alert",
  ",Tea,,1200,800,5,TEA-1,,31/12/2030,", // 1: name and barcode repeated by rows 3 and 4
  ",Milk,,0,,,MILK1,,,", // 2: price 0, no cost, no stock
  "A,tea,maybe,,-1,2.5,ab,-1,2026/02/30,1.5", // 3: repeated name, bad flag, no price, bad cost/qty/barcode/tax/day/alert
  'A,Sugar,,"1.200,50",,10,TEA-1,,01/01/2020,', // 4: repeated id, bad price, repeated barcode, past date
  "SH,Shirt,yes,500,300,3,,,2031-01-01,", // 5: variant product with its own price, cost, stock, expiry
  "CAP,Cap,yes,,,,,,,", // 6: variants flagged but none in the file
  "BAG,Bag,no,100,50,1,,,,", // 7: not a variant product, yet a variant names it
  "BAD,Existing,,100,50,1,HELD-1,,,", // 8: name and barcode the shop holds
].join("\n");
const VARIANTS = [
  "product_id,name,barcode,sp,cp,qty,expiry_date",
  "SH,Red,SH-R,1500,,4,", // 1: clean but for the missing cost
  "SH,red,TEA-1,0,900,0,", // 2: same name as 1, product barcode, price 0, no stock
  "SH,Blue,SH-R,x,,1,", // 3: repeated barcode, bad price
  "BAG,Small,,100,50,1,", // 4: parent has no variants
  "GONE,Big,,100,50,1,", // 5: orphan
  "GONE,,,,,,", // 6: orphan with faults that are not counted
].join("\n");

function parsed(kind: "products" | "variants", text: string) {
  const r = ImportCsvParser.parse(kind, text);
  if (!r.ok) throw new Error(r.error);
  return toRows(kind === "products" ? "p" : "v", r.file.rows);
}

const found = (rows: { n: number; findings: { column: string; level: string; message: string }[] }[]) =>
  rows.flatMap((r) => r.findings.map((f) => `${r.n} ${f.column} ${f.level === "error" ? "E" : "W"}: ${f.message}`));

describe("checking rows", () => {
  const existing = { ids: new Set(["BAD"]), names: new Set(["existing"]), barcodes: new Map([["HELD-1", [{ stored: "held-1", key: "soap/", target: "Soap" }]]]) };
  const products = parsed("products", PRODUCTS);
  const variants = parsed("variants", VARIANTS);
  const result = runPipeline(products, variants, existing, "2026/06/01");

  it("each product fault gets its own text", () => {
    expect(found(products)).toEqual([
      "1 name E: Duplicate name in file",
      "1 barcode E: Duplicate barcode in file",
      "2 sp W: Price is 0: this item will sell for nothing",
      "2 cp W: No cost price: profit uses an estimate until you add one",
      "2 qty W: Zero quantity — item imported with no opening stock",
      "3 product_id E: Duplicate product_id in file",
      "3 name E: Duplicate name in file",
      "3 has_variants E: Use yes or no (or leave it blank)",
      "3 sp E: Selling price is required",
      "3 cp E: Must be a number ≥ 0",
      "3 qty E: Use a whole number, 0 or more",
      "3 barcode E: Letters and numbers only, 3 to 40 characters",
      "3 tax_rate E: Must be numeric ≥ 0",
      "3 low_stock_alert E: Must be an integer ≥ 0",
      "3 expiry_date E: That day doesn't exist",
      "4 product_id E: Duplicate product_id in file",
      "4 sp E: Must be a number, 0 or more",
      "4 cp W: No cost price: profit uses an estimate until you add one",
      "4 barcode E: Duplicate barcode in file",
      "4 expiry_date W: Expiry date is in the past",
      "5 sp W: Ignored for variant products — set per variant",
      "5 cp W: Ignored for variant products — set per variant",
      "5 qty W: Ignored for variant products — set per variant",
      "5 expiry_date W: Ignored for variant products — set per variant",
      "6 has_variants E: has_variants is true but no variant rows found for this product in the variants file",
      "8 product_id E: Product ID already exists in database",
      "8 name E: Name already exists in database",
      "8 barcode E: HELD-1 already belongs to Soap",
    ]);
  });

  it("a held code names what holds it: the one holding the file's spelling, else every one", () => {
    const air = { stored: "HXC-123", key: "air/", target: "Air freshener (carton)" };
    const apple = { stored: "hxc-123", key: "apple/", target: "Apple juice (carton)" };
    const cap = { stored: "HXC123", key: "cap/", target: "Cap · Red" };
    expect([
      barcodeTakenText("hxc-123", [air, apple]),
      barcodeTakenText("Hxc-123", [air, apple]),
      barcodeTakenText("Hxc-123", [air, apple, cap]),
      barcodeTakenText("xyz-1", [{ stored: "XYZ-1", key: "air/", target: "Air freshener (carton)" }, { stored: "xyz1", key: "air/", target: "Air freshener (carton)" }]),
      barcodeTakenText(" old-1 ", [{ stored: "OLD-1", key: "gone/", target: null }]),
    ]).toEqual([
      "hxc-123 already belongs to Apple juice (carton)",
      "Hxc-123 already belongs to Air freshener (carton) and Apple juice (carton)",
      "Hxc-123 already belongs to Air freshener (carton), Apple juice (carton) and Cap · Red",
      "xyz-1 already belongs to Air freshener (carton)",
      "old-1 already belongs to another product",
    ]);
  });

  it("each variant fault and each cross-file fault gets its own text", () => {
    expect(found(variants.slice(0, 4))).toEqual([
      "1 barcode E: Duplicate barcode in variants file",
      "1 cp W: CP missing — fallback multiplier will be applied",
      "1 name E: Duplicate variant name within the same product",
      "2 sp W: Price is 0: this variant will sell for nothing",
      "2 qty W: Zero quantity — variant imported with no opening stock",
      "2 barcode E: Same barcode as a product in the file",
      "2 name E: Duplicate variant name within the same product",
      "3 barcode E: Duplicate barcode in variants file",
      "3 sp E: Must be a number, 0 or more",
      "3 cp W: CP missing — fallback multiplier will be applied",
      "4 product_id E: No parent product found with has_variants=true for this product_id",
    ]);
  });

  it("the table lists each product followed by its variants, orphans apart and not counted", () => {
    expect(result.merged.map((m) => `${m.row.key}${m.locked ? "*" : ""}`)).toEqual(["p1", "p2", "p3", "p4", "p5*", "v1", "v2", "v3", "p6*", "p7", "v4", "p8"]);
    expect(result.orphans.map((o) => o.key)).toEqual(["v5", "v6"]);
    expect(result.orphanGroups).toEqual([{ productId: "GONE", rows: 2 }]);
    const counted = result.merged.flatMap((m) => m.row.findings);
    expect(result.summary).toEqual({
      products: 8, variants: 4, orphans: 2, blocking: true, missingVariants: ["CAP"],
      errors: counted.filter((f) => f.level === "error").length, warnings: counted.filter((f) => f.level === "warning").length,
    });
  });

  it.each([
    ["a product name of 120 characters", "products", "x".repeat(120), null],
    ["a product name of 121 characters", "products", "x".repeat(121), "name E: A name can be at most 120 characters"],
    ["a variant name of 121 characters", "variants", "x".repeat(121), "name E: A name can be at most 120 characters"],
    // Spaces around a name are trimmed before it is counted, as the form does.
    ["120 characters with spaces around", "products", `  ${"x".repeat(120)}  `, null],
  ] as const)("%s: the product form's limit and text", (_what, kind, name, finding) => {
    const ps = parsed("products", `product_id,name,has_variants,sp\nP,${kind === "products" ? name : "Shirt"},${kind === "variants" ? "yes" : ""},100`);
    const vs = kind === "variants" ? parsed("variants", `product_id,name,sp\nP,${name},100`) : null;
    runPipeline(ps, vs, NO_EXISTING, "2026/06/01");
    const rows = kind === "products" ? ps : vs!;
    expect(found(rows).filter((f) => f.startsWith("1 name"))).toEqual(finding ? [`1 ${finding}`] : []);
  });

  it("a clean file does not block, and blank ids become row ids that are sent without a ref", () => {
    const ps = parsed("products", "name,price,cost,qty,expiry,barcode,id\nTea,\"1,200.50\",,3,31/12/2030,T-1,\nMilk,300,100,0,,,\nBread,50,20,1,,,B7");
    const r = runPipeline(ps, null, NO_EXISTING, "2026/06/01");
    expect(r.summary.blocking).toBe(false);
    expect(ps.map((p) => p.cells.product_id)).toEqual(["row-1", "row-2", "B7"]);
    let n = 0;
    const body = buildImportBody(ps, [], new ImportIds(() => `id${++n}`), "loc", 0.65);
    expect(body.products.map((p) => [p.id, p.ref, p.selling_price, p.cost_price, p.qty, p.expiry_date, p.barcode, p.low_stock_alert])).toEqual([
      ["id1", null, 1200.5, 780.33, 3, "2030-12-31", "T-1", null],
      ["id2", null, 300, 100, 0, null, null, null],
      ["id3", "B7", 50, 20, 1, null, null, null],
    ]);
  });
});
