// One pass over both files: ids filled, every row checked, the files checked against each other, and
// the table's order and summary built. Pure; the rows' findings are replaced in place.
import type { Cells } from "./importCsv";
import {
  CrossValidators, ImportValidators, VariantValidators, barcodeTally, hasVariants, productFacts,
  type ExistingValues, type ImportRow,
} from "./importChecks";

export interface MergedRow {
  kind: "product" | "variant";
  row: ImportRow;
  /** A product row that has variants: its own price, cost, stock, expiry and barcode are not edited. */
  locked: boolean;
}

export interface OrphanGroup {
  productId: string;
  rows: number;
}

export interface ImportSummary {
  products: number;
  variants: number;
  orphans: number;
  errors: number;
  warnings: number;
  blocking: boolean;
  /** Product ids marked as having variants that no variant row names. */
  missingVariants: string[];
}

export interface PipelineResult {
  merged: MergedRow[];
  orphans: ImportRow[];
  orphanGroups: OrphanGroup[];
  summary: ImportSummary;
}

/**
 * A file's cells as rows. `load` tells one loaded file from the next, so that a row of a file loaded
 * over another is never taken for the row at its place before (its box, its edits, its id).
 */
export const toRows = (prefix: "p" | "v", cells: readonly Cells[], load?: number): ImportRow[] =>
  cells.map((c, i) => ({ key: `${prefix}${i + 1}${load === undefined ? "" : `/${load}`}`, n: i + 1, cells: { ...c }, findings: [] }));

export const MergedRowBuilder = {
  /** Products in file order, each followed by its variants; variants without a product row apart. */
  build(products: readonly ImportRow[], variants: readonly ImportRow[]): { merged: MergedRow[]; orphans: ImportRow[] } {
    const byParent = new Map<string, ImportRow[]>();
    for (const v of variants) {
      const id = v.cells.product_id ?? "";
      byParent.set(id, [...(byParent.get(id) ?? []), v]);
    }
    const ids = new Set(products.map((p) => p.cells.product_id ?? ""));
    const merged: MergedRow[] = [];
    for (const p of products) {
      merged.push({ kind: "product", row: p, locked: hasVariants(p) });
      // A repeated id lists its variants once, under its first row.
      const own = byParent.get(p.cells.product_id ?? "") ?? [];
      byParent.delete(p.cells.product_id ?? "");
      for (const v of own) merged.push({ kind: "variant", row: v, locked: false });
    }
    return { merged, orphans: variants.filter((v) => !ids.has(v.cells.product_id ?? "")) };
  },
};

/** The checks and the table for the loaded files; `variants` is null while no variants file is loaded. */
export function runPipeline(products: ImportRow[], variants: ImportRow[] | null, existing: ExistingValues, today: string): PipelineResult {
  for (const p of products) ImportValidators.fillId(p);
  const facts = productFacts(products);
  for (const p of products) ImportValidators.validateRow(p, facts, existing, today);
  const vs = variants ?? [];
  const barcodes = barcodeTally(vs);
  for (const v of vs) VariantValidators.validateRow(v, barcodes, existing, today);
  if (variants !== null && products.length > 0) CrossValidators.check(products, vs);

  const { merged, orphans } = MergedRowBuilder.build(products, vs);
  const groups = new Map<string, number>();
  for (const o of orphans) groups.set(o.cells.product_id ?? "", (groups.get(o.cells.product_id ?? "") ?? 0) + 1);
  let errors = 0;
  let warnings = 0;
  for (const m of merged) {
    for (const f of m.row.findings) f.level === "error" ? errors++ : warnings++;
  }
  const named = new Set(vs.map((v) => v.cells.product_id ?? ""));
  const missingVariants = products.filter((p) => hasVariants(p) && !named.has(p.cells.product_id ?? "")).map((p) => p.cells.product_id ?? "");
  return {
    merged,
    orphans,
    orphanGroups: [...groups].map(([productId, rows]) => ({ productId, rows })),
    summary: {
      products: products.length, variants: merged.length - products.length, orphans: orphans.length, errors, warnings,
      blocking: errors > 0, missingVariants,
    },
  };
}
