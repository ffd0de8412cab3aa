// What one label describes, made from a product or a variant as the product search finds it, and the
// queue of labels to print: one entry per product or variant, its copies held to what a run takes. Pure.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { campaignUnitPrice } from "../selling/linePricing";
import type { BarcodeHit } from "../selling/cartProductsRepo";
import type { SelectorItem } from "../selling/cartTypes";
import { LABEL_COPIES_MAX, copiesRefusal, type LabelItem } from "./labelDesign";

export interface QueueEntry {
  /** The product's or the variant's id. */
  key: string;
  item: LabelItem;
  copies: number;
  /** The copies box's text while it is not `copies`: kept as typed, refused beside the box when it does not read. */
  typed?: string;
}

/** The price and sale of a product row: the campaign's price, a sale only when it is below the list price. */
function priced(row: SelectorItem): Pick<LabelItem, "price" | "sale"> {
  const price = Number.isFinite(row.price) ? row.price : 0;
  const now = campaignUnitPrice(price, row.discountType, row.discountValue);
  if (!(now < price)) return { price, sale: null };
  return {
    price: now,
    sale: { was: price, percentOff: row.discountType === "percentage" ? row.discountValue : null, endsAt: row.discountEndsAt ?? null },
  };
}

const skuOf = (row: SelectorItem) => (row.sku && row.sku.trim() !== "" ? row.sku : null);

/** A product without variants: its name and SKU. */
export function itemFromProduct(row: SelectorItem): QueueEntry {
  return { key: row.id, item: { name: row.name, variant: null, barcode: skuOf(row), ...priced(row) }, copies: 1 };
}

/** A variant of `product`: the product's name, the variant's name and SKU. */
export function itemFromVariant(product: Pick<SelectorItem, "name">, variant: SelectorItem): QueueEntry {
  return { key: variant.id, item: { name: variant.productName || product.name, variant: variant.name, barcode: skuOf(variant), ...priced(variant) }, copies: 1 };
}

export const NO_PRODUCT_FOR_SCAN = "No product with this barcode";

/**
 * What a scanned code does on the labels screen: its product's or variant's label joins the queue; a
 * product with variants is searched for, so that its variants are picked from its list; a code several
 * products hold asks which one.
 */
export function scannedEntry(hit: BarcodeHit): { add: QueueEntry } | { search: string } | { say: string } | { choose: Extract<BarcodeHit, { kind: "shared" }> } {
  if (hit.kind === "none" || hit.kind === "not_stocked") return { say: NO_PRODUCT_FOR_SCAN };
  if (hit.kind === "shared") return { choose: hit };
  if (hit.kind === "variant") return { add: itemFromVariant({ name: hit.row.productName ?? "" }, hit.row) };
  return hit.row.hasVariants ? { search: hit.row.name } : { add: itemFromProduct(hit.row) };
}

/** One more copy of an entry already queued (never past the most a run takes), else the entry appended. */
export function addToQueue(queue: QueueEntry[], entry: QueueEntry): QueueEntry[] {
  const at = queue.findIndex((q) => q.key === entry.key);
  if (at < 0) return [...queue, { ...entry, copies: 1 }];
  return queue.map((q, i) => (i === at ? { ...q, copies: Math.min(LABEL_COPIES_MAX, q.copies + 1) } : q));
}

/** The entry after its copies box changed: the text kept as typed, the copies taken only when it reads as 1..500. */
export function typeCopies(entry: QueueEntry, text: string): QueueEntry {
  const copies = copiesRefusal(text) === null ? typedValue(readWhole(text)) : null;
  return copies !== null ? { ...entry, copies, typed: text } : { ...entry, typed: text };
}

/** The entry with its copies set by a button: the box shows them again. */
export function setCopies(entry: QueueEntry, copies: number): QueueEntry {
  const { typed: _gone, ...rest } = entry;
  return { ...rest, copies };
}

/** The entries whose copies box holds text that does not read as copies. */
export const refusedCopies = (queue: readonly QueueEntry[]): QueueEntry[] => queue.filter((q) => q.typed !== undefined && copiesRefusal(q.typed) !== null);

export const totalCopies = (queue: readonly QueueEntry[]): number => queue.reduce((n, q) => n + q.copies, 0);
