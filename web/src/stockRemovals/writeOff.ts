// The expiring list's two actions and where they lead. Write off opens the batch correction that the
// stock screens own, on its "remove" tab with every unit left and the expiry category; that dialog
// registers itself here (`StockRemovalJoins.setBatchCorrection`). Mark down belongs to campaigns, which
// register their opener the same way. Until an opener is set, the action says it is not available.
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import { EXPIRY_TEXTS, WRITE_OFF_FIND_MS, writeOffCategory } from "./expiryRules";
import type { ExpiryItem } from "./expiryRepo";
import type { RemovalCategory } from "../stock/removedItemCategoriesRepo";

/** What the batch correction opens with. */
export interface BatchCorrectionRequest {
  shopId: string;
  batchId: string;
  itemId: string;
  optionId: string | null;
  locationId: string;
  tab: "remove";
  /** The quantity typed in: every unit left, as just read. */
  qty: number;
  /** What the user saw left, so the correction can tell a sale that came in between. */
  seenRemaining: number;
  categoryId: string | null;
  /** Told once the correction is saved (a browser hears of no table change to read again on). */
  onDone?: () => void;
}

export interface MarkDownRequest {
  shopId: string;
  batchId: string;
  itemId: string;
  optionId: string | null;
  /** As the list showed them: the clearance is named after the product and ends with the expiry day. */
  itemName?: string;
  expiryDate?: string;
  /** Told once the mark-down is made. */
  onDone?: () => void;
}

type Opener<T> = ((r: T) => void) | null;
let batchCorrection: Opener<BatchCorrectionRequest> = null;
let markDown: Opener<MarkDownRequest> = null;

export const StockRemovalJoins = {
  setBatchCorrection(open: Opener<BatchCorrectionRequest>): void {
    batchCorrection = open;
  },
  setMarkDown(open: Opener<MarkDownRequest>): void {
    markDown = open;
  },
  batchCorrection: (): Opener<BatchCorrectionRequest> => batchCorrection,
  markDown: (): Opener<MarkDownRequest> => markDown,
};

export const NOT_YET = "That isn't available in this version yet.";

/** What is left of a batch now, or null when it is gone; read where this runtime reads batches. */
export type BatchLookup = (shopId: string, item: ExpiryItem) => Promise<number | null>;

export const readBatchRemaining: BatchLookup = async (shopId, item) => {
  if (isWebRuntime()) {
    const query = queryOf({ option_id: item.optionId, location_id: item.locationId, only_remaining: "true", page: 1, limit: 100 });
    const a = await ApiClient.request<{ data?: Array<{ id: string; qty_remaining: number }> } | null>(
      `/v1/shops/${encodeURIComponent(shopId)}/inventory/products/${encodeURIComponent(item.itemId)}/stock-batches${query}`,
    );
    const b = a?.data?.find((x) => x.id === item.batchId);
    return b ? Number(b.qty_remaining) || 0 : null;
  }
  const db = await SQLite.getDb();
  const row = await db.queryOne("SELECT qty_remaining FROM stock_batches_effective WHERE id = :id AND shop_id = :shop AND deleted_at IS NULL", {
    id: item.batchId,
    shop: shopId,
  });
  return row ? Number(row.qty_remaining) || 0 : null;
};

export type WriteOffPlan = { ok: true; request: BatchCorrectionRequest } | { ok: false; message: string };

/**
 * Finds the batch again (within `timeoutMs`) and builds what the correction opens with. A batch that
 * is gone, has nothing left, or cannot be read in time is "Couldn't find that batch".
 */
export async function planWriteOff(
  shopId: string,
  item: ExpiryItem,
  categories: readonly RemovalCategory[],
  lookup: BatchLookup = readBatchRemaining,
  timeoutMs = WRITE_OFF_FIND_MS,
): Promise<WriteOffPlan> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), timeoutMs);
  });
  let left: number | null;
  try {
    left = await Promise.race([lookup(shopId, item), late]);
  } catch {
    left = null;
  } finally {
    clearTimeout(timer);
  }
  if (left === null || !(left > 0)) return { ok: false, message: EXPIRY_TEXTS.batchGone };
  return {
    ok: true,
    request: {
      shopId,
      batchId: item.batchId,
      itemId: item.itemId,
      optionId: item.optionId,
      locationId: item.locationId,
      tab: "remove",
      qty: left,
      seenRemaining: left,
      categoryId: writeOffCategory(categories)?.id ?? null,
    },
  };
}
