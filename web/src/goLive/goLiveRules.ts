// Bringing a shop that already sells up to date from its spreadsheet: the rows sent for matching, the
// plan built from the server's answer (what is already in the shop, what is new, what is skipped and
// why), and the requests that apply it. Pure; the file's rows come from the product import.
import { hasVariants, heldByText, isGeneratedId, type ImportRow } from "../productImport/importChecks";
import { ImportValues } from "../productImport/importValues";

export const GO_LIVE_LIMITS = { linesPerRequest: 1000 } as const;

/** Prices closer than this are the same price. */
const PRICE_EPSILON = 0.005;

export const GO_LIVE_REASON = "Go-live: stock from file";

export type SkipWhy = "ambiguous" | "shared" | "duplicate" | "kind" | "newVariant";

const counted = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export const GO_LIVE_COPY = {
  title: "Update from your file",
  intro: "Some of these products are already in Brenvik. Nothing is added twice.",
  matched: (n: number) => `${counted(n, "product")} already in Brenvik`,
  stock: (n: number) => (n > 0 ? `Stock set to the file's figures · ${counted(n, "change")}` : "Stock already matches the file"),
  added: (products: number, variants: number) => `${counted(products, "new product")}${variants > 0 ? ` · ${counted(variants, "variant")}` : ""}`,
  addedNote: "Added as they are in the file",
  prices: (n: number) => counted(n, "price change"),
  pricesQuestion: "Prices for products already in Brenvik",
  useFile: "Use the file's",
  keepOurs: "Keep Brenvik's",
  missing: (n: number) => `${counted(n, "product")} in Brenvik not in the file`,
  missingNote: "Left as they are",
  skipped: (n: number) => `${counted(n, "row")} skipped`,
  more: (n: number) => `and ${n} more`,
  why: {
    ambiguous: "More than one product in Brenvik has this name",
    shared: "This code is on more than one product in Brenvik",
    duplicate: "Another row in the file is the same product",
    kind: "Set up with or without variants differently in Brenvik",
    newVariant: "A new variant of a product you have: add it on the product",
  } satisfies Record<SkipWhy, string>,
  /** A code two products hold, neither as the file spells it: which ones, so the person gives each its own. */
  sharedCode: (code: string, holders: readonly string[]) => `${code} is on ${heldByText(holders)}`,
  reasonQuestion: "Why is some stock lower?",
  pickReason: "Pick why some stock is lower",
  button: (n: number, added: number) => `Update ${n}${added > 0 ? `, add ${added}` : ""}`,
  busy: "Updating…",
  done: (n: number, added: number) => `${counted(n, "product")} updated${added > 0 ? `, ${added} added` : ""}`,
  cancel: "Cancel",
} as const;

/** One row as the server matches it: a product, or a variant under its product's key. */
export interface MatchRequestRow {
  key: string;
  parent_key: string | null;
  ref: string | null;
  barcode: string | null;
  name: string | null;
}

/**
 * The server's answer for one row; `by` null when nothing in the shop matches it, "shared" when its
 * code is on several products and none holds it as the file spells it (`holders` names them).
 */
export interface MatchAnswerRow {
  key: string;
  by: string | null;
  holders?: string[];
  item_id: string | null;
  option_id: string | null;
  has_variants: boolean | null;
  qty: number | null;
  selling_price: number | null;
  cost_price: number | null;
}

export interface MissingProduct {
  item_id: string;
  option_id: string | null;
  name: string;
  variant_name: string | null;
  qty: number;
}

export interface MatchAnswer {
  rows: MatchAnswerRow[];
  missing: MissingProduct[];
}

export interface RefLink {
  itemId: string;
  optionId: string | null;
  ref: string;
}

export interface PriceLink {
  itemId: string;
  optionId: string | null;
  sellingPrice: number | null;
  costPrice: number | null;
}

export interface StockChange {
  itemId: string;
  optionId: string | null;
  seenQty: number;
  countedQty: number;
}

export interface Skipped {
  key: string;
  name: string;
  why: SkipWhy;
  /** For a shared code: the code as the file has it and the products holding it. */
  code?: { text: string; holders: string[] };
}

/** What the sheet says of a skipped row. */
export const skipText = (k: Skipped): string => (k.code ? GO_LIVE_COPY.sharedCode(k.code.text, k.code.holders) : GO_LIVE_COPY.why[k.why]);

export interface GoLivePlan {
  matched: number;
  refLinks: RefLink[];
  priceLinks: PriceLink[];
  stock: StockChange[];
  stockDown: number;
  /** Row keys of the file's products that are new to the shop. */
  newProductIds: string[];
  newVariants: number;
  skipped: Skipped[];
  missing: MissingProduct[];
}

export interface LinkBody {
  item_id: string;
  option_id: string | null;
  ref?: string;
  selling_price?: number;
  cost_price?: number;
}

export interface StockTakeBody {
  id: string;
  location_id: string;
  category_id: string | null;
  reason: string;
  lines: Array<{ item_id: string; option_id: string | null; seen_qty: number; counted_qty: number }>;
}

const blankToNull = (v: string | undefined) => (v ?? "").trim() || null;

/** The file's product id when it is the person's own (not blank, not one the import made up). */
export function fileRef(row: ImportRow): string | null {
  const id = (row.cells.product_id ?? "").trim();
  return id === "" || isGeneratedId(id) ? null : id;
}

export const rowKey = (kind: "product" | "variant", index: number) => `${kind}:${index}`;

/** The file's variant rows by their product id, in file order. */
export function variantsByProduct(variants: readonly ImportRow[]): Map<string, Array<{ row: ImportRow; index: number }>> {
  const m = new Map<string, Array<{ row: ImportRow; index: number }>>();
  variants.forEach((row, index) => {
    const id = (row.cells.product_id ?? "").trim();
    m.set(id, [...(m.get(id) ?? []), { row, index }]);
  });
  return m;
}

/** Each product row followed by its variant rows; a repeated product id lists its variants once. */
export function matchRows(products: readonly ImportRow[], variants: readonly ImportRow[]): MatchRequestRow[] {
  const byProduct = variantsByProduct(variants);
  const out: MatchRequestRow[] = [];
  products.forEach((p, i) => {
    const key = rowKey("product", i);
    out.push({ key, parent_key: null, ref: fileRef(p), barcode: blankToNull(p.cells.barcode), name: blankToNull(p.cells.name) });
    const id = (p.cells.product_id ?? "").trim();
    for (const v of byProduct.get(id) ?? []) {
      out.push({ key: rowKey("variant", v.index), parent_key: key, ref: null, barcode: blankToNull(v.row.cells.barcode), name: blankToNull(v.row.cells.name) });
    }
    byProduct.delete(id);
  });
  return out;
}

const FAILED_MATCH = new Set(["ambiguous", "shared", "duplicate"]);

// The tolerance keeps binary fractions from moving a difference of exactly half a cent below it.
const differs = (file: number | null, shop: number | null) => file !== null && (shop === null || Math.abs(file - shop) >= PRICE_EPSILON - 1e-9);

/** A cell's whole number of at least 0, else null. */
function wholeCount(cell: string | undefined): number | null {
  const n = ImportValues.toNumber(cell ?? "");
  return n !== null && Number.isInteger(n) && n >= 0 ? n : null;
}

/** Price and stock of one matched row (product without variants, or variant). */
function compare(plan: GoLivePlan, row: ImportRow, a: MatchAnswerRow): void {
  // Only stock the shop counts can be set or priced from the file.
  if (a.qty === null || a.item_id === null) return;
  const sellingPrice = ImportValues.toNumber(row.cells.sp ?? "");
  const costPrice = ImportValues.toNumber(row.cells.cp ?? "");
  if (differs(sellingPrice, a.selling_price) || differs(costPrice, a.cost_price)) {
    plan.priceLinks.push({ itemId: a.item_id, optionId: a.option_id, sellingPrice, costPrice });
  }
  const counted = wholeCount(row.cells.qty);
  if (counted !== null && counted !== a.qty) {
    plan.stock.push({ itemId: a.item_id, optionId: a.option_id, seenQty: a.qty, countedQty: counted });
    if (counted < a.qty) plan.stockDown += 1;
  }
}

const label = (p: ImportRow, v?: ImportRow) => {
  const name = (p.cells.name ?? "").trim();
  return v ? `${name} · ${(v.cells.name ?? "").trim()}` : name;
};

/** A row skipped for a failed match: a shared code's skip names the code's products. */
function failedSkip(key: string, name: string, a: MatchAnswerRow, row: ImportRow): Skipped {
  const why = a.by as SkipWhy;
  const code = (row.cells.barcode ?? "").trim();
  return why === "shared" ? { key, name, why, code: { text: code, holders: a.holders ?? [] } } : { key, name, why };
}

/** The plan for the file against the server's answer. */
export function buildPlan(products: readonly ImportRow[], variants: readonly ImportRow[], answer: MatchAnswer): GoLivePlan {
  const byKey = new Map(answer.rows.map((r) => [r.key, r]));
  const byProduct = variantsByProduct(variants);
  const plan: GoLivePlan = {
    matched: 0, refLinks: [], priceLinks: [], stock: [], stockDown: 0, newProductIds: [], newVariants: 0, skipped: [], missing: answer.missing,
  };
  products.forEach((p, i) => {
    const key = rowKey("product", i);
    const id = (p.cells.product_id ?? "").trim();
    const own = byProduct.get(id) ?? [];
    byProduct.delete(id);
    const a = byKey.get(key);
    if (!a || a.by === null || (a.item_id === null && !FAILED_MATCH.has(a.by))) {
      plan.newProductIds.push(key);
      plan.newVariants += own.length;
      return;
    }
    const skip = FAILED_MATCH.has(a.by) ? failedSkip(key, label(p), a, p) : a.has_variants !== hasVariants(p) ? { key, name: label(p), why: "kind" as const } : null;
    if (skip !== null) {
      plan.skipped.push(skip);
      for (const v of own) plan.skipped.push({ ...skip, key: rowKey("variant", v.index), name: label(p, v.row) });
      return;
    }
    plan.matched += 1;
    const ref = fileRef(p);
    if (ref !== null) plan.refLinks.push({ itemId: a.item_id!, optionId: null, ref });
    if (!a.has_variants) compare(plan, p, a);
    for (const v of own) {
      const vk = rowKey("variant", v.index);
      const va = byKey.get(vk);
      if (!va || va.by === null || (va.item_id === null && !FAILED_MATCH.has(va.by))) {
        plan.skipped.push({ key: vk, name: label(p, v.row), why: "newVariant" });
      } else if (FAILED_MATCH.has(va.by)) plan.skipped.push(failedSkip(vk, label(p, v.row), va, v.row));
      else compare(plan, v.row, va);
    }
  });
  return plan;
}

/** Whether the file has anything to bring up to date: not offered when nothing matched or was skipped. */
export const planOffered = (plan: GoLivePlan) => plan.matched > 0 || plan.skipped.length > 0;

/** A reason is needed when some stock goes down. */
export const needsReason = (plan: GoLivePlan) => plan.stockDown > 0;

export function chunks<T>(list: readonly T[], size: number = GO_LIVE_LIMITS.linesPerRequest): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

const linkKey = (itemId: string, optionId: string | null) => `${itemId}/${optionId ?? ""}`;

/** The ref links, with the price links merged into them by item and option when the file's prices are used. */
export function linkBodies(plan: GoLivePlan, usePrices: boolean): LinkBody[] {
  const out = new Map<string, LinkBody>();
  for (const l of plan.refLinks) out.set(linkKey(l.itemId, l.optionId), { item_id: l.itemId, option_id: l.optionId, ref: l.ref });
  if (usePrices) {
    for (const p of plan.priceLinks) {
      const k = linkKey(p.itemId, p.optionId);
      const body = out.get(k) ?? { item_id: p.itemId, option_id: p.optionId };
      if (p.sellingPrice !== null) body.selling_price = p.sellingPrice;
      if (p.costPrice !== null) body.cost_price = p.costPrice;
      out.set(k, body);
    }
  }
  return [...out.values()];
}

/**
 * The stock count requests, one per chunk of lines, each with its own id from `takeIds` (kept by the
 * caller, so a request sent again after a lost answer is the same count and moves nothing twice).
 */
export function stockTakeBodies(plan: GoLivePlan, takeIds: readonly string[], locationId: string, categoryId: string | null): StockTakeBody[] {
  return chunks(plan.stock).map((lines, i) => ({
    id: takeIds[i]!,
    location_id: locationId,
    category_id: lines.some((l) => l.countedQty < l.seenQty) ? categoryId : null,
    reason: GO_LIVE_REASON,
    lines: lines.map((l) => ({ item_id: l.itemId, option_id: l.optionId, seen_qty: l.seenQty, counted_qty: l.countedQty })),
  }));
}

/** How many stock requests the plan needs. */
export const stockRequestCount = (plan: GoLivePlan) => Math.ceil(plan.stock.length / GO_LIVE_LIMITS.linesPerRequest);
