// The columns an import file may hold, the other names people give them, and the row limits. Pure.
import { toCsv } from "../exports/spreadsheet";

export type ColumnType = "text" | "number" | "date" | "bool";
export type FileKind = "products" | "variants";

export interface ImportColumn {
  key: string;
  label: string;
  required: boolean;
  rule: string;
  type: ColumnType;
  example: string;
}

export const ROW_LIMIT = 5000;
export const VARIANT_ROW_LIMIT = 5000;

export const PRODUCT_COLUMNS: readonly ImportColumn[] = [
  { key: "product_id", label: "Product ID", required: false, type: "text", example: "TSHIRT-01", rule: "Only needed to link variants to their product; any text works." },
  { key: "name", label: "Name", required: true, type: "text", example: "Cotton T-Shirt", rule: "Unique per shop, case-insensitive." },
  { key: "has_variants", label: "Has Variants", required: false, type: "bool", example: "no", rule: "yes/true/1 when the product has variants; blank means no." },
  { key: "sp", label: "Selling Price", required: true, type: "number", example: "1200", rule: "Selling price, a number like 1200 or ₦1,200. Ignored for products with variants." },
  { key: "cp", label: "Cost Price", required: false, type: "number", example: "800", rule: "What you paid. Ignored for products with variants." },
  { key: "qty", label: "Quantity", required: false, type: "number", example: "10", rule: "Stock you have now. Blank means 0." },
  { key: "barcode", label: "Barcode", required: false, type: "text", example: "6001234567890", rule: "Letters and numbers, unique in your shop." },
  { key: "tax_rate", label: "Tax Rate", required: false, type: "number", example: "0", rule: "Numeric ≥ 0. Defaults to 0 if missing." },
  { key: "expiry_date", label: "Expiry Date", required: false, type: "date", example: "31/12/2026", rule: "31/12/2026 or 2026-12-31." },
  { key: "description", label: "Description", required: false, type: "text", example: "Plain white, 100% cotton", rule: "Free text description." },
  { key: "low_stock_alert", label: "Low Stock Alert", required: false, type: "number", example: "3", rule: "Integer ≥ 0. Defaults to 3 if missing." },
];

export const VARIANT_COLUMNS: readonly ImportColumn[] = [
  { key: "product_id", label: "Product ID", required: true, type: "text", example: "TSHIRT-01", rule: "Must match the product_id of the parent product row." },
  { key: "name", label: "Variant Name", required: true, type: "text", example: "Red / XL", rule: "Name of this variant e.g. Red / XL. Required. Unique per product." },
  { key: "barcode", label: "Variant Barcode", required: false, type: "text", example: "6001234567891", rule: "Letters and numbers, unique in your shop." },
  { key: "sp", label: "Selling Price", required: true, type: "number", example: "1500", rule: "Variant selling price." },
  { key: "cp", label: "Cost Price", required: false, type: "number", example: "900", rule: "Variant cost price. Fallback multiplier applied if missing." },
  { key: "qty", label: "Quantity", required: false, type: "number", example: "5", rule: "Stock you have now. Blank means 0." },
  { key: "expiry_date", label: "Expiry Date", required: false, type: "date", example: "", rule: "31/12/2026 or 2026-12-31." },
];

const PRODUCT_BARCODE_NAMES = ["barcode", "upc", "ean", "gtin", "barcodenumber"];
const SP_NAMES = ["sp", "sellingprice", "price", "saleprice", "retailprice", "unitprice", "sellprice", "amount"];
const CP_NAMES = ["cp", "costprice", "cost", "buyingprice", "purchaseprice", "unitcost", "buyprice"];
const QTY_NAMES = ["qty", "quantity", "stock", "instock", "stockqty", "onhand", "qtyonhand", "count", "units", "balance"];
const EXPIRY_NAMES = ["expirydate", "expiry", "expdate", "exp", "expires", "bestbefore", "expirationdate"];

export const PRODUCT_ALIASES: Readonly<Record<string, readonly string[]>> = {
  product_id: ["productid", "id", "itemid", "productcode", "itemcode", "code", "sku", "ref"],
  name: ["name", "productname", "itemname", "product", "item", "title"],
  has_variants: ["hasvariants", "variants", "hasvariant"],
  sp: SP_NAMES,
  cp: CP_NAMES,
  qty: QTY_NAMES,
  barcode: PRODUCT_BARCODE_NAMES,
  tax_rate: ["taxrate", "tax", "vat", "vatrate", "taxpercent"],
  expiry_date: EXPIRY_NAMES,
  description: ["description", "details", "notes", "note"],
  low_stock_alert: ["lowstockalert", "lowstock", "reorderlevel", "reorderpoint", "minstock", "minimumstock", "alertlevel"],
};

export const VARIANT_ALIASES: Readonly<Record<string, readonly string[]>> = {
  product_id: ["productid", "parentid", "parent", "productcode", "itemcode"],
  name: ["name", "variantname", "variant", "option", "size", "colour", "color"],
  barcode: [...PRODUCT_BARCODE_NAMES, "variantbarcode"],
  sp: SP_NAMES,
  cp: CP_NAMES,
  qty: QTY_NAMES,
  expiry_date: EXPIRY_NAMES,
};

export const columnsOf = (kind: FileKind): readonly ImportColumn[] => (kind === "products" ? PRODUCT_COLUMNS : VARIANT_COLUMNS);
export const aliasesOf = (kind: FileKind) => (kind === "products" ? PRODUCT_ALIASES : VARIANT_ALIASES);
export const limitOf = (kind: FileKind): number => (kind === "products" ? ROW_LIMIT : VARIANT_ROW_LIMIT);

/** The sample file: the column keys as the header and each column's example as one row, written as every CSV we write. */
export function templateCsv(kind: FileKind): string {
  const cols = columnsOf(kind);
  return toCsv(cols.map((c) => c.key), [cols.map((c) => c.example)]);
}
