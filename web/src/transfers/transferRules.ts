// The pure rules of a stock transfer: the request built from the transfer screen's lines, the key
// that names a transfer's content for its retry id, the edit's changed items, the reason check and
// the edit stepper's bounds. No React, no bridge.
import { readWhole } from "../ui/typedNumbers";
import { AppError } from "../api/errors";

export const TRANSFER_TEXTS = {
  missingLocation: "No new location selected",
  noItems: "No items selected",
  sameLocations: "Choose two different locations",
  quantityAboveZero: "Every quantity must be more than 0",
  serverPrefix: "Couldn't move the stock: ",
  offline: "Moving stock needs an internet connection.",
  editPrefix: "Error editing transfer: ",
  editOffline: "Editing a transfer needs an internet connection.",
  deletePrefix: "Error deleting transfer: ",
  deleteOffline: "Deleting a transfer needs an internet connection.",
  reasonWords: "Please enter a reason with at least 2 words.",
  updated: "Transfer updated successfully.",
  updateFailed: "Failed to update transfer. Please try again.",
  deleted: "Transfer deleted successfully.",
  deleteFailed: "Failed to delete transfer. Please try again.",
  submitted: "Transfer submitted successfully",
  needDestination: "Select a destination location",
  needLine: "Select at least one item",
  wholeNumbers: "Whole numbers only",
  atMost: (n: number) => `At most ${n} can be moved`,
  notFound: "Transfer not found",
  logFailed: "Error getting transfers log: ",
  remoteLogFailed: "Error fetching transfers log",
  remoteDetailFailed: "Error fetching transfer detail",
  earlierMade:
    "Your earlier transfer went through while the connection was lost, so this one was not sent. It is in the Transfer log, where you can edit it.",
};

/** Ready reasons the deletion dialog offers; each has at least two words. */
export const DELETE_REASONS = ["Incorrect transfer", "Transfer cancelled", "Duplicate record", "Test transfer"] as const;

/** A transfer line as the transfer screen's cart holds it. */
export interface TransferLine {
  productId: string;
  /** Set when the line is a variant. */
  optionId?: string | null;
  selectedQty: number;
  cost: number;
}

export interface TransferItemParam {
  product_id: string;
  option_id: string | null;
  quantity: number;
  cost_price: number;
}

export interface TransferParams {
  p_shop_id: string;
  p_old_location_id: string;
  p_new_location_id: string;
  p_items: TransferItemParam[];
  p_user_id: string;
}

export interface TransferDraft {
  shopId: string;
  userId: string;
  fromLocationId: string;
  toLocationId: string | null;
  lines: readonly TransferLine[];
}

export const TransferCheckout = {
  /** The request for the chosen locations and lines; only lines with something selected become items. */
  buildParams(d: TransferDraft): TransferParams {
    if (!d.toLocationId || d.toLocationId === d.fromLocationId) throw new AppError(TRANSFER_TEXTS.missingLocation, "MISSING_LOCATION");
    const items = d.lines
      .filter((l) => Number(l.selectedQty) > 0)
      .map((l) => ({ product_id: l.productId, option_id: l.optionId ?? null, quantity: Number(l.selectedQty), cost_price: Number(l.cost) || 0 }));
    if (items.length === 0) throw new AppError(TRANSFER_TEXTS.noItems, "NO_ITEMS_SELECTED");
    return { p_shop_id: d.shopId, p_old_location_id: d.fromLocationId, p_new_location_id: d.toLocationId, p_items: items, p_user_id: d.userId };
  },
};

/** The submission's own checks, before anything is sent. */
export function transferRefusal(p: TransferParams): string | null {
  if (!p.p_old_location_id || p.p_old_location_id === p.p_new_location_id) return TRANSFER_TEXTS.sameLocations;
  if (p.p_items.some((i) => !(Number(i.quantity) > 0))) return TRANSFER_TEXTS.quantityAboveZero;
  return null;
}

/**
 * What names a transfer's content: the shop, both locations and the items (product, variant or
 * empty, quantity) sorted by product and variant. Cost is not part of it: the same stock moved is
 * the same transfer.
 */
export function transferContentKey(p: TransferParams): string {
  const items = p.p_items
    .map((i) => [i.product_id, i.option_id ?? "", Number(i.quantity)] as const)
    .sort((a, b) => (a[0] === b[0] ? (a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0) : a[0] < b[0] ? -1 : 1));
  return JSON.stringify([p.p_shop_id, p.p_old_location_id, p.p_new_location_id, items]);
}

/** The shop a content key names, or null for a key this version did not write. */
export function transferKeyShop(key: string): string | null {
  try {
    const v = JSON.parse(key) as unknown;
    return Array.isArray(v) && typeof v[0] === "string" ? v[0] : null;
  } catch {
    return null;
  }
}

/** A reason counts with at least two words separated by whitespace. */
export function reasonRefusal(reason: string): string | null {
  return reason.trim().split(/\s+/).filter(Boolean).length >= 2 ? null : TRANSFER_TEXTS.reasonWords;
}

export interface TransferEditItem {
  transferItemId: string;
  movedQty: number;
  newQty: number;
  remove: boolean;
}

export interface TransferEditRequest {
  p_shop_id: string;
  p_transfer_id: string;
  p_items: Array<{ transfer_item_id: string; new_qty: number; should_delete: boolean }>;
}

export const TransferEditParams = {
  /** The edit's arguments: the changed items only. */
  build(shopId: string, transferId: string, items: readonly TransferEditItem[]): TransferEditRequest {
    return {
      p_shop_id: shopId,
      p_transfer_id: transferId,
      p_items: items
        .filter((i) => i.remove || i.newQty !== i.movedQty)
        .map((i) => ({ transfer_item_id: i.transferItemId, new_qty: i.remove ? 0 : i.newQty, should_delete: i.remove })),
    };
  },
};

/** Stock left at the source for the edit dialog, never below 0. */
export const moreAvailable = (sourceStock: number): number => Math.max(0, Number(sourceStock) || 0);

/** The edit stepper's new quantity: above 0 and at most what was moved plus what the source has left. */
export function clampEditQty(qty: number, movedQty: number, sourceStock: number): number {
  const max = Math.max(1, movedQty + moreAvailable(sourceStock));
  const whole = Math.trunc(Number(qty) || 0);
  return Math.min(Math.max(whole, 1), max);
}

/**
 * Why a quantity typed in the edit dialog cannot be taken, or null (nothing typed included): above 0
 * and at most what was moved plus what the source has left, refused as typed, never held to that.
 */
export function editQtyRefusal(typed: string, movedQty: number, sourceStock: number): string | null {
  const r = readWhole(typed);
  if (r.kind === "blank") return null;
  if (r.kind !== "number") return TRANSFER_TEXTS.wholeNumbers;
  const n = r.value;
  if (n < 1) return TRANSFER_TEXTS.quantityAboveZero;
  const most = movedQty + moreAvailable(sourceStock);
  return n > most ? TRANSFER_TEXTS.atMost(most) : null;
}

/** A typed quantity on the transfer screen: a whole number, or the refusal to show. */
export function wholeQuantity(typed: string): { qty: number } | { refusal: string } {
  const r = readWhole(typed);
  return r.kind === "number" ? { qty: r.value } : { refusal: TRANSFER_TEXTS.wholeNumbers };
}
