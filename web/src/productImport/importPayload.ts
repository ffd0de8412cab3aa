// The import request built from the checked rows. Pure. Ids come from the caller's keeper, so an
// import sent again after a lost answer carries the same ids and the server makes nothing twice.
import { FormNumbers, MONEY_DECIMALS, roundTo } from "../products/formNumbers";
import { hasVariants, isGeneratedId, type ImportRow } from "./importChecks";
import { ImportValues } from "./importValues";
import { BarcodeForm } from "../products/barcodeForm";

export interface ImportProduct {
  id: string;
  name: string;
  description: string | null;
  barcode: string | null;
  has_variants: boolean;
  tax_rate: number;
  cost_price: number;
  selling_price: number;
  qty: number;
  expiry_date: string | null;
  low_stock_alert: number | null;
  ref: string | null;
}

export interface ImportVariant {
  id: string;
  product_id: string;
  name: string;
  barcode: string | null;
  cost_price: number;
  selling_price: number;
  qty: number;
  expiry_date: string | null;
}

export interface ImportBody {
  location_id: string;
  products: ImportProduct[];
  variants: ImportVariant[];
}

const num = (cell: string | undefined) => ImportValues.toNumber(cell ?? "");
const textOrNull = (cell: string | undefined) => ((cell ?? "").trim() === "" ? null : cell!.trim());
const day = (cell: string | undefined) => (ImportValues.isRealDay(cell ?? "") ? cell!.replace(/\//g, "-") : null);

/** A price as sent; the cost guessed from it by the shop's ratio when none was given. */
function prices(row: ImportRow, ratio: number): { selling_price: number; cost_price: number } {
  const price = roundTo(num(row.cells.sp) ?? 0, MONEY_DECIMALS);
  const cost = num(row.cells.cp);
  return { selling_price: price, cost_price: cost === null ? FormNumbers.resolveCost(null, price, ratio) : cost };
}

/** The ids of one import, kept by row until an answer is confirmed or the files change. */
export class ImportIds {
  private readonly ids = new Map<string, string>();
  constructor(private readonly newId: () => string) {}
  of(rowKey: string): string {
    let id = this.ids.get(rowKey);
    if (id === undefined) this.ids.set(rowKey, (id = this.newId()));
    return id;
  }
  /** Ids handed out so far: the rows a lost answer may already have made. */
  all(): Set<string> {
    return new Set(this.ids.values());
  }
}

/** A file's code as the file spells it (trimmed): the shop compares codes in their barcode form, but keeps them as spelt. */
const codeOrNull = (cell: string | undefined): string | null => (BarcodeForm.normal(cell ?? "") === "" ? null : (cell ?? "").trim());

export function buildImportBody(products: readonly ImportRow[], variants: readonly ImportRow[], ids: ImportIds, locationId: string, costRatio: number): ImportBody {
  const byFileId = new Map<string, string>();
  const out: ImportProduct[] = products.map((p) => {
    const c = p.cells;
    const id = ids.of(p.key);
    const fileId = c.product_id ?? "";
    if (!byFileId.has(fileId)) byFileId.set(fileId, id);
    const withVariants = hasVariants(p);
    return {
      id, name: (c.name ?? "").trim(), description: textOrNull(c.description), barcode: codeOrNull(c.barcode), has_variants: withVariants,
      tax_rate: num(c.tax_rate) ?? 0, ...prices(p, costRatio), qty: withVariants ? 0 : num(c.qty) ?? 0, expiry_date: day(c.expiry_date),
      low_stock_alert: num(c.low_stock_alert), ref: fileId === "" || isGeneratedId(fileId) ? null : fileId,
    };
  });
  const vs: ImportVariant[] = [];
  for (const v of variants) {
    const parent = byFileId.get(v.cells.product_id ?? "");
    if (parent === undefined) continue;
    const c = v.cells;
    vs.push({
      id: ids.of(v.key), product_id: parent, name: (c.name ?? "").trim(), barcode: codeOrNull(c.barcode), ...prices(v, costRatio),
      qty: num(c.qty) ?? 0, expiry_date: day(c.expiry_date),
    });
  }
  return { location_id: locationId, products: out, variants: vs };
}
