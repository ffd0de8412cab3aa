// The products screen's own rules: which optional columns show (kept in local storage), the typed
// price range that settles 2 seconds after the last change, what a scan on the screen does, and the
// scope the restock plan opens with.
// Pure apart from the storage and timers handed in.
import { readAmount, typedValue } from "../ui/typedNumbers";
import { AppError } from "../api/errors";
import { BarcodeForm } from "../products/barcodeForm";
import { pickHolder, sharedCodeText, type CodeHolder } from "../products/codeHolders";
import { isPossibleBarcode, ScannedBarcode, type ScanTimers } from "../selling/cartScan";
import { PRODUCT_COLUMN_VIEW, type ProductColumn, type ProductListFilters, type ProductListRow } from "./productListRepo";

/** The optional columns in the order "Toggle columns" lists them. */
export const OPTIONAL_COLUMNS: ReadonlyArray<[ProductColumn, string]> = [
  ["createdAt", "Created date"],
  ["lastSoldAt", "Last sold"],
  ["rev30d", "Revenue (30d)"],
  ["sold30d", "Sold qty (30d)"],
  ["avg30d", "Avg/day (30d)"],
  ["profitAllTime", "Profit (all time)"],
  ["soldAllTime", "Sold (all time)"],
  ["avgAllTime", "Avg/day (all time)"],
  ["revAllTime", "Revenue (all time)"],
];

/**
 * What shows what products cost or earn the shop: the cost and profit columns and sorts, offered only
 * to those who may see costs. The kept choice is left as it is, so it comes back with the right.
 */
const COST_COLUMNS: ReadonlySet<ProductColumn> = new Set(["cost", "profitAllTime"]);
const COST_SORT_KEYS: ReadonlySet<string> = new Set(["cost", "profitAllTime", "profit30d"]);
export const DEFAULT_PRODUCT_SORT = { key: "createdAt", dir: "desc" } as const;

export const CostColumns = {
  /** The optional columns "Toggle columns" lists. */
  offered(seesCosts: boolean): ReadonlyArray<[ProductColumn, string]> {
    return seesCosts ? OPTIONAL_COLUMNS : OPTIONAL_COLUMNS.filter(([c]) => !COST_COLUMNS.has(c));
  },
  /** The columns shown: the kept choice, less the cost columns for someone who may not see costs. */
  shown(choice: Record<ProductColumn, boolean>, seesCosts: boolean): Record<ProductColumn, boolean> {
    if (seesCosts) return choice;
    const out = { ...choice };
    for (const c of COST_COLUMNS) out[c] = false;
    return out;
  },
  /** The sort the list runs: a sort on cost or profit is the default one for someone who may not see costs. */
  sort<S extends { key: string; dir: "asc" | "desc" }>(chosen: S, seesCosts: boolean): S | typeof DEFAULT_PRODUCT_SORT {
    return seesCosts || !COST_SORT_KEYS.has(chosen.key) ? chosen : DEFAULT_PRODUCT_SORT;
  },
};

const COLUMNS_KEY = "products_columns";
type Store = Pick<Storage, "getItem" | "setItem">;

export const ColumnChoice = {
  /** The kept choice over the defaults; a broken or foreign value leaves the default. */
  load(storage: Store): Record<ProductColumn, boolean> {
    const out = { ...PRODUCT_COLUMN_VIEW };
    let kept: unknown = null;
    try {
      kept = JSON.parse(storage.getItem(COLUMNS_KEY) ?? "null");
    } catch {
      return out;
    }
    if (kept && typeof kept === "object" && !Array.isArray(kept)) {
      for (const k of Object.keys(out) as ProductColumn[]) {
        const v = (kept as Record<string, unknown>)[k];
        if (typeof v === "boolean") out[k] = v;
      }
    }
    return out;
  },
  /** Whether the person has chosen columns themselves, rather than seeing the defaults. */
  chosen(storage: Store): boolean {
    try {
      return storage.getItem(COLUMNS_KEY) != null;
    } catch {
      return false;
    }
  },
  toggle(storage: Store, now: Record<ProductColumn, boolean>, column: ProductColumn): Record<ProductColumn, boolean> {
    const next = { ...now, [column]: !now[column] };
    try {
      storage.setItem(COLUMNS_KEY, JSON.stringify(next));
    } catch {
      // A full or refused storage keeps the choice for this visit only.
    }
    return next;
  },
};

const DAY_MS = 86_400_000;

/** Units sold a day: over the 30 days, or since the product was created (at least one day). */
export function perDay(row: Pick<ProductListRow, "sold30d" | "soldAllTime" | "createdAt">, window: "30d" | "allTime", now: number): number {
  if (window === "30d") return row.sold30d / 30;
  const created = Date.parse(row.createdAt);
  const days = Number.isFinite(created) ? Math.max(1, Math.ceil((now - created) / DAY_MS)) : 1;
  return row.soldAllTime / days;
}

/** What a typed price bound means: a positive number, else no bound. */
/** Whether a typed bound reads as an amount or is empty; anything else is said beside its box. */
const boundReads = (text: string): boolean => ["number", "blank"].includes(readAmount(text).kind);

export function priceBound(text: string): number | null {
  const n = typedValue(readAmount(text));
  return n !== null && n > 0 ? n : null;
}

export const PRICE_RANGE_SETTLE_MS = 2000;

/**
 * The typed minimum and maximum: each change restarts the wait; 2 seconds after the last one the
 * range is applied (null when neither bound is set). `stop` drops a pending change. `putBack` is a
 * box put back as it was before a scanner's burst: the bounds last applied wait for nothing, so the
 * burst's first keys are never applied and the list is not read again for them.
 */
export function priceRangeInput(apply: (range: { min: number | null; max: number | null } | null) => void, timers: ScanTimers) {
  let handle: unknown = null;
  let applied = ["", ""];
  const typed = (min: string, max: string): void => {
    if (handle !== null) timers.clear(handle);
    handle = null;
    // A bound that is no amount is said beside its box, and the range stays as it was until it is fixed.
    if (!boundReads(min) || !boundReads(max)) return;
    handle = timers.set(() => {
      handle = null;
      applied = [min, max];
      const range = { min: priceBound(min), max: priceBound(max) };
      apply(range.min === null && range.max === null ? null : range);
    }, PRICE_RANGE_SETTLE_MS);
  };
  return {
    typed,
    putBack(min: string, max: string): void {
      if (min !== applied[0] || max !== applied[1]) return typed(min, max);
      if (handle !== null) timers.clear(handle);
      handle = null;
    },
    stop(): void {
      if (handle !== null) timers.clear(handle);
      handle = null;
    },
  };
}

export const SCAN_TEXTS = { invalid: "Barcode seems to be invalid", notFound: "Product not found" } as const;

export type ScanOutcome =
  | { kind: "invalid"; say: string }
  /** A row already on screen carries the code: it opens. */
  | { kind: "open"; rows: ProductListRow[]; id: string }
  /** The list found it: these rows join the screen's and the first opens. */
  | { kind: "found"; rows: ProductListRow[]; id: string }
  /** Several products hold the code and none alone as it was read: the screen lists them by the code. */
  | { kind: "shared"; code: string; say: string }
  | { kind: "failed"; error: AppError };

const notFound = (): ScanOutcome => ({ kind: "failed", error: new AppError(SCAN_TEXTS.notFound, "PRODUCT_NOT_FOUND") });

/**
 * A scan on the products screen: cleaned, checked, its product named by the shop's codes (`holders`:
 * every live code holding its form, with its product; null where they cannot be read, as in a browser,
 * where the list's rows carrying the code stand for them), then opened from the screen's rows or
 * through the list query.
 */
export async function scanOnProducts(
  raw: string,
  shown: readonly ProductListRow[],
  query: (code: string) => Promise<ProductListRow[]>,
  holders: (raw: string) => Promise<CodeHolder<string>[] | null> = async () => null,
): Promise<ScanOutcome> {
  const code = ScannedBarcode.clean(raw);
  if (!isPossibleBarcode(code)) return { kind: "invalid", say: SCAN_TEXTS.invalid };
  const shared = (count: number): ScanOutcome => ({ kind: "shared", code, say: sharedCodeText(code, count) });
  try {
    const held = await holders(raw);
    if (held !== null) {
      const pick = pickHolder(held, raw);
      if (pick.kind === "none") return notFound();
      if (pick.kind === "shared") return shared(pick.targets.length);
      const known = shown.find((r) => r.id === pick.target);
      if (known) return { kind: "open", rows: [known], id: known.id };
      const rows = await query(code);
      const row = rows.find((r) => r.id === pick.target);
      return row ? { kind: "found", rows: [row, ...rows.filter((r) => r !== row)], id: row.id } : notFound();
    }
    const rows = await query(code);
    const carrying = rows.filter((r) => r.sku != null && BarcodeForm.normal(r.sku) === code);
    if (carrying.length > 1) return shared(carrying.length);
    if (rows.length === 0) return notFound();
    return { kind: "found", rows, id: (carrying[0] ?? rows[0]!).id };
  } catch (e) {
    return { kind: "failed", error: e instanceof AppError ? e : new AppError(e instanceof Error ? e.message : String(e), "DB_ERROR", e) };
  }
}

/** The screen's rows with the found ones joined: those already there are replaced in place. */
export function joinRows(shown: readonly ProductListRow[], found: readonly ProductListRow[]): ProductListRow[] {
  const byId = new Map(found.map((r) => [r.id, r]));
  const kept = shown.map((r) => byId.get(r.id) ?? r);
  const have = new Set(shown.map((r) => r.id));
  return [...found.filter((r) => !have.has(r.id)), ...kept];
}

/**
 * A list's answer with the rows a scan found kept at its head: those the answer holds take its newer
 * version in its own place.
 */
export function keepFound(answer: readonly ProductListRow[], found: readonly ProductListRow[]): ProductListRow[] {
  const have = new Set(answer.map((r) => r.id));
  return [...found.filter((r) => !have.has(r.id)), ...answer];
}

export const RESTOCK_PLAN_ADDRESS = "/dashboard?tab=restockPlan";

/** Where a product's Edit and Duplicate lead: the editor's page, or the create section holding a copy. */
export function productPageAddress(kind: "edit" | "duplicate", itemId: string): string {
  const id = encodeURIComponent(itemId);
  return kind === "edit" ? `/edit-product?id=${id}` : `/dashboard?tab=createProduct&duplicate=${id}`;
}

/** The list's scope for the restock plan: its location and brand, and its category when only one is ticked. */
export function restockScope(locationId: string | null, f: Pick<ProductListFilters, "brandId" | "categoryIds">) {
  return { locationId, brandId: f.brandId, categoryId: f.categoryIds.size === 1 ? [...f.categoryIds][0]! : null };
}
