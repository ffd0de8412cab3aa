// The variant sheet's lists: a tab per option type when there is more than one, and the search over
// name and barcode. Pure.
import type { SelectorItem } from "./cartTypes";

export const NO_VARIANTS_TEXT = "No variants";
export const RELOAD_VARIANTS_TEXT = "Reload variants";

/** Option types in the order their first variant appears; one type needs no tabs. */
function tabs(rows: readonly SelectorItem[]): string[] {
  const types = [...new Set(rows.map((r) => r.variantType ?? "custom"))];
  return types.length > 1 ? types : [];
}

function filter(rows: readonly SelectorItem[], text: string, type: string | null = null): SelectorItem[] {
  const q = text.trim().toLowerCase();
  return rows.filter(
    (r) => (type === null || (r.variantType ?? "custom") === type) && (q === "" || r.name.toLowerCase().includes(q) || (r.sku ?? "").toLowerCase().includes(q)),
  );
}

export const VariantSheet = { tabs, filter };
