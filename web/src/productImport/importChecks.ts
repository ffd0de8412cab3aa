// The checks on every row of an import: products, variants, and the two files against each other.
// Pure; each finding is an error, which blocks the import, or a warning.
import { FORM_TEXTS } from "../products/formValidate";
import { PRODUCT_FORM_LIMITS } from "../products/formTypes";
import type { Cells } from "./importCsv";
import { CLEAN_DAY, FALSE_VALS, ImportValues, TRUE_VALS } from "./importValues";
import { characterCount } from "../ui/characters";
import { BarcodeForm } from "../products/barcodeForm";
import { heldByText, takenBy, type CodeHolder } from "../products/codeHolders";

export type Level = "error" | "warning";

export interface Finding {
  column: string;
  level: Level;
  message: string;
  /** The value is one the shop already holds: the file may then update the shop instead. */
  inShop?: true;
}

export interface ImportRow {
  /** Stable for the table: "p<n>" or "v<n>". */
  key: string;
  /** The row's number in its file, from 1. */
  n: number;
  cells: Cells;
  findings: Finding[];
}

/**
 * What the shop already holds: product ids, lower-cased names, and barcodes by their form, each with
 * the live codes holding it (their spelling as stored, and the name of the product or variant).
 */
export interface ExistingValues {
  ids: ReadonlySet<string>;
  names: ReadonlySet<string>;
  barcodes: ReadonlyMap<string, readonly CodeHolder<string | null>[]>;
}

export const NO_EXISTING: ExistingValues = { ids: new Set(), names: new Set(), barcodes: new Map() };

export const IGNORED_FOR_VARIANTS = "Ignored for variant products — set per variant";
export const NAME_EXISTS = "Name already exists in database";

export { heldByText };

/**
 * The refusal of a code the shop holds, naming what holds it as the product form does: the product
 * holding the code as the file spells it, else every product holding it.
 */
export function barcodeTakenText(cell: string, held: readonly CodeHolder<string | null>[]): string {
  return FORM_TEXTS.barcodeTaken(cell.trim(), takenBy(held, cell));
}
export const ID_EXISTS = "Product ID already exists in database";

const BARCODE = /^[A-Za-z0-9][A-Za-z0-9._-]{2,39}$/;
const WHOLE = /^\d+$/;

export const generatedId = (n: number) => `row-${n}`;
export const isGeneratedId = (id: string) => /^row-\d+$/.test(id);
export const hasVariants = (row: ImportRow) => ImportValues.isTrue(row.cells.has_variants ?? "");

/** How often each value occurs, keyed as `norm` gives it; blanks not counted. */
export function tally(rows: readonly ImportRow[], column: string, norm: (v: string) => string = (v) => v): Map<string, number> {
  const m = new Map<string, number>();
  for (const r of rows) {
    const v = norm(r.cells[column] ?? "");
    if (v !== "") m.set(v, (m.get(v) ?? 0) + 1);
  }
  return m;
}

/** How often each barcode is in the file, compared in the barcode form. */
export const barcodeTally = (rows: readonly ImportRow[]): Map<string, number> => tally(rows, "barcode", BarcodeForm.normal);

const lower = (v: string) => v.trim().toLowerCase();

/** A product's or variant's name is held to the product form's limit, counted as the form counts it. */
const tooLong = (name: string) => characterCount(name.trim()) > PRODUCT_FORM_LIMITS.name;

class Findings {
  constructor(private readonly out: Finding[]) {}
  error(column: string, message: string) {
    this.out.push({ column, level: "error", message });
  }
  held(column: string, message: string) {
    this.out.push({ column, level: "error", message, inShop: true });
  }
  warn(column: string, message: string) {
    this.out.push({ column, level: "warning", message });
  }
}

function price(f: Findings, cell: string, requiredText: string, zeroText: string): void {
  if (cell === "") return f.error("sp", requiredText);
  const n = ImportValues.toNumber(cell);
  if (n === null || n < 0) return f.error("sp", "Must be a number, 0 or more");
  if (n === 0) f.warn("sp", zeroText);
}

function cost(f: Findings, cell: string, missingText: string): void {
  if (cell === "") return f.warn("cp", missingText);
  const n = ImportValues.toNumber(cell);
  if (n === null || n < 0) f.error("cp", "Must be a number ≥ 0");
}

/** Whether the row holds stock: a quantity above 0. */
const inStock = (cell: string) => (ImportValues.toNumber(cell) ?? 0) > 0;

function quantity(f: Findings, cell: string, ignored: boolean, zeroText: string): void {
  if (cell !== "" && ImportValues.toNumber(cell) === null) return f.error("qty", "Must be a number");
  if (ignored) {
    if (cell !== "") f.warn("qty", IGNORED_FOR_VARIANTS);
    return;
  }
  if (cell !== "" && !WHOLE.test(cell)) return f.error("qty", "Use a whole number, 0 or more");
  if (!inStock(cell)) f.warn("qty", zeroText);
}

function barcode(f: Findings, cell: string, repeated: boolean, repeatedText: string, existing: ExistingValues): void {
  if (cell === "") return;
  if (!BARCODE.test(cell)) return f.error("barcode", "Letters and numbers only, 3 to 40 characters");
  if (repeated) f.error("barcode", repeatedText);
  const held = existing.barcodes.get(BarcodeForm.normal(cell));
  if (held) f.held("barcode", barcodeTakenText(cell, held));
}

function expiry(f: Findings, cells: Cells, ignored: boolean, today: string): void {
  const cell = cells.expiry_date ?? "";
  if (cell === "") return;
  if (!CLEAN_DAY.test(cell)) return f.error("expiry_date", "Use a date like 31/12/2026");
  if (!ImportValues.isRealDay(cell)) return f.error("expiry_date", "That day doesn't exist");
  if (ignored) return f.warn("expiry_date", IGNORED_FOR_VARIANTS);
  if (cell < today) f.warn("expiry_date", "Expiry date is in the past");
  if (!inStock(cells.qty ?? "")) f.warn("expiry_date", "No stock, so this date isn't kept");
}

/** File-wide facts the product checks compare with. */
export interface ProductFileFacts {
  ids: Map<string, number>;
  names: Map<string, number>;
  barcodes: Map<string, number>;
}

export function productFacts(rows: readonly ImportRow[]): ProductFileFacts {
  return { ids: tally(rows, "product_id"), names: tally(rows, "name", lower), barcodes: barcodeTally(rows) };
}

export const ImportValidators = {
  /** A blank product id becomes "row-<n>" before anything compares ids. */
  fillId(row: ImportRow): void {
    if ((row.cells.product_id ?? "").trim() === "") row.cells.product_id = generatedId(row.n);
  },

  /** The row's findings, replacing any it had; `today` is year/month/day. */
  validateRow(row: ImportRow, facts: ProductFileFacts, existing: ExistingValues, today: string): void {
    row.findings = [];
    const f = new Findings(row.findings);
    const c = row.cells;
    const id = c.product_id ?? "";
    if ((facts.ids.get(id) ?? 0) > 1) f.error("product_id", "Duplicate product_id in file");
    if (existing.ids.has(id)) f.held("product_id", ID_EXISTS);

    const name = lower(c.name ?? "");
    if (name === "") f.error("name", "Name is required");
    else if (tooLong(c.name ?? "")) f.error("name", FORM_TEXTS.nameTooLong);
    else {
      if ((facts.names.get(name) ?? 0) > 1) f.error("name", "Duplicate name in file");
      if (existing.names.has(name)) f.held("name", NAME_EXISTS);
    }

    const flag = c.has_variants ?? "";
    if (flag !== "" && !TRUE_VALS.includes(flag) && !FALSE_VALS.includes(flag)) f.error("has_variants", "Use yes or no (or leave it blank)");
    const variants = hasVariants(row);

    if (variants) {
      if ((c.sp ?? "") !== "") f.warn("sp", IGNORED_FOR_VARIANTS);
      if ((c.cp ?? "") !== "") f.warn("cp", IGNORED_FOR_VARIANTS);
    } else {
      price(f, c.sp ?? "", "Selling price is required", "Price is 0: this item will sell for nothing");
      cost(f, c.cp ?? "", "No cost price: profit uses an estimate until you add one");
    }
    quantity(f, c.qty ?? "", variants, "Zero quantity — item imported with no opening stock");
    barcode(f, c.barcode ?? "", (facts.barcodes.get(BarcodeForm.normal(c.barcode ?? "")) ?? 0) > 1, "Duplicate barcode in file", existing);

    const tax = c.tax_rate ?? "";
    if (tax !== "" && !((ImportValues.toNumber(tax) ?? -1) >= 0)) f.error("tax_rate", "Must be numeric ≥ 0");
    const low = c.low_stock_alert ?? "";
    if (low !== "" && !WHOLE.test(low)) f.error("low_stock_alert", "Must be an integer ≥ 0");
    expiry(f, c, variants, today);
  },
};

export const VariantValidators = {
  validateRow(row: ImportRow, barcodes: Map<string, number>, existing: ExistingValues, today: string): void {
    row.findings = [];
    const f = new Findings(row.findings);
    const c = row.cells;
    if ((c.product_id ?? "") === "") f.error("product_id", "product_id is required — must match a parent product");
    if ((c.name ?? "") === "") f.error("name", "name is required");
    else if (tooLong(c.name ?? "")) f.error("name", FORM_TEXTS.nameTooLong);
    barcode(f, c.barcode ?? "", (barcodes.get(BarcodeForm.normal(c.barcode ?? "")) ?? 0) > 1, "Duplicate barcode in variants file", existing);
    price(f, c.sp ?? "", "Variant selling price is required", "Price is 0: this variant will sell for nothing");
    cost(f, c.cp ?? "", "CP missing — fallback multiplier will be applied");
    quantity(f, c.qty ?? "", false, "Zero quantity — variant imported with no opening stock");
    expiry(f, c, false, today);
  },
};

export const CrossValidators = {
  /** Adds the findings that compare the files; run after both files' own checks. */
  check(products: readonly ImportRow[], variants: readonly ImportRow[]): void {
    const parents = new Set(products.filter(hasVariants).map((p) => p.cells.product_id ?? ""));
    const productBarcodes = new Set(products.map((p) => BarcodeForm.normal(p.cells.barcode ?? "")).filter((b) => b !== ""));
    const withRows = new Set(variants.map((v) => v.cells.product_id ?? ""));
    for (const p of products) {
      if (hasVariants(p) && !withRows.has(p.cells.product_id ?? "")) {
        p.findings.push({ column: "has_variants", level: "error", message: "has_variants is true but no variant rows found for this product in the variants file" });
      }
    }
    const names = new Map<string, number>();
    for (const v of variants) {
      const k = `${v.cells.product_id ?? ""}\u0000${lower(v.cells.name ?? "")}`;
      if (lower(v.cells.name ?? "") !== "") names.set(k, (names.get(k) ?? 0) + 1);
    }
    for (const v of variants) {
      const c = v.cells;
      const err = (column: string, message: string) => v.findings.push({ column, level: "error", message });
      if ((c.barcode ?? "") !== "" && productBarcodes.has(BarcodeForm.normal(c.barcode!))) err("barcode", "Same barcode as a product in the file");
      if ((c.product_id ?? "") !== "" && !parents.has(c.product_id!)) err("product_id", "No parent product found with has_variants=true for this product_id");
      if ((names.get(`${c.product_id ?? ""}\u0000${lower(c.name ?? "")}`) ?? 0) > 1) err("name", "Duplicate variant name within the same product");
    }
  },
};
