// Where a stock count's data comes from and goes: the sheet (the shop database on the desktop, the
// server's pages in the browser), the removal categories a short count is filed under, and one take
// sent to the server. Page thread only; each call stands alone.
import { ApiClient } from "../api/client";
import { isWebRuntime, localRead, remoteRead } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { lineKey, STOCK_COUNT_LIMITS, type CountLine } from "./stockCountRules";
import { mergeRemovalReasons, RemovedItemCategoriesDbRepo, type RemovalCategory } from "../stock/removedItemCategoriesRepo";

type Json = Record<string, unknown>;

const shopPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory`;
const str = (v: unknown): string | null => (v == null ? null : String(v));
const num = (v: unknown): number => Number(v ?? 0) || 0;

// Every active product without live variants, and every active variant (unset counts as active) of an
// active product, with its first live barcode (the one shown) and all of them (each finds the line), its
// stock at the location and the product's picture.
const SHEET_SQL = `
WITH keys AS (
  SELECT i.id AS item_id, NULL AS option_id, i.name AS name, NULL AS variant_name, i.barcode AS own_code
  FROM inventory i
  WHERE i.shop_id = :shop AND i.is_active = 1 AND i.deleted_at IS NULL
    AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.shop_id = :shop AND o.item_id = i.id AND o.deleted_at IS NULL)
  UNION ALL
  SELECT i.id, o.id, i.name, o.name, NULL
  FROM item_options o JOIN inventory i ON i.id = o.item_id
  WHERE o.shop_id = :shop AND o.deleted_at IS NULL AND COALESCE(o.is_active, 1) = 1
    AND i.shop_id = :shop AND i.is_active = 1 AND i.deleted_at IS NULL
)
SELECT k.item_id, k.option_id, k.name, k.variant_name,
  COALESCE((SELECT b.barcode FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = k.item_id AND b.option_id IS k.option_id
    AND b.deleted_at IS NULL ORDER BY b.is_primary DESC, b.created_at ASC, b.id ASC LIMIT 1), k.own_code) AS barcode,
  (SELECT json_group_array(b.barcode) FROM item_barcodes b WHERE b.shop_id = :shop AND b.item_id = k.item_id AND b.option_id IS k.option_id
    AND b.deleted_at IS NULL) AS codes,
  COALESCE((SELECT s.quantity FROM stock_balance_lc s WHERE s.shop_id = :shop AND s.item_id = k.item_id AND s.option_id IS k.option_id
    AND s.location_id = :loc), 0) AS system_qty,
  (SELECT a.base_path FROM product_assets a WHERE a.shop_id = :shop AND a.item_id = k.item_id AND +a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_path,
  (SELECT a.blurhash FROM product_assets a WHERE a.shop_id = :shop AND a.item_id = k.item_id AND +a.type = 'image' AND a.deleted_at IS NULL
    ORDER BY a.is_primary DESC, a.position ASC LIMIT 1) AS img_blurhash
FROM keys k
ORDER BY k.name COLLATE NOCASE, COALESCE(k.variant_name, '') COLLATE NOCASE, k.item_id, COALESCE(k.option_id, '')`;

/** A line's codes as stored: a list, or its JSON text as the shop database groups it. */
function codesOf(v: unknown, shown: string | null): string[] {
  let list: unknown = v;
  if (typeof v === "string") {
    try {
      list = JSON.parse(v);
    } catch {
      list = [];
    }
  }
  const codes = Array.isArray(list) ? list.filter((c): c is string => typeof c === "string" && c !== "") : [];
  // An older product's own code, shown when it has no barcode rows, finds it too.
  return shown !== null && !codes.includes(shown) ? [...codes, shown] : codes;
}

function lineOf(r: Json): CountLine {
  const itemId = String(r.item_id);
  const optionId = str(r.option_id);
  const barcode = str(r.barcode);
  return {
    key: lineKey(itemId, optionId), itemId, optionId, name: String(r.name ?? ""), variantName: str(r.variant_name),
    barcode, codes: codesOf(r.codes, barcode), systemQty: num(r.system_qty), imgPath: str(r.img_path), imgBlurhash: str(r.img_blurhash),
  };
}

export type { RemovalCategory };

export interface TakeLineBody {
  item_id: string;
  option_id: string | null;
  seen_qty: number;
  counted_qty: number;
  expiry_date?: string;
}

export interface TakeBody {
  id: string;
  location_id: string;
  category_id: string | null;
  reason: string;
  lines: TakeLineBody[];
}

export interface TakeAnswer {
  replayed: boolean;
  lines: Array<{ item_id: string; option_id: string | null; after: number }>;
}

export const StockCountRepo = {
  async sheet(shopId: string, locationId: string): Promise<CountLine[]> {
    if (isWebRuntime()) {
      return remoteRead("Error getting stock count sheet", async () => {
        const out: CountLine[] = [];
        for (let page = 1; ; page++) {
          const q = new URLSearchParams({ location_id: locationId, page: String(page), limit: String(STOCK_COUNT_LIMITS.sheetPage) });
          const a = await ApiClient.request<{ data?: Json[]; has_more?: boolean }>(`${shopPath(shopId)}/stock-takes/sheet?${q}`);
          out.push(...(a.data ?? []).map(lineOf));
          if (!a.has_more || (a.data ?? []).length === 0) return out;
        }
      });
    }
    return localRead("StockCountRepo.sheet", "Couldn't read the stock count sheet", async () => {
      const db = await SQLite.getDb();
      return (await db.query(SHEET_SQL, { shop: shopId, loc: locationId })).map((r) => lineOf(r as Json));
    });
  },

  /**
   * Which of these takes' stock moves the shop database holds yet (a take's moves name it); the
   * browser's sheet is the server's, which holds every take it confirmed.
   */
  async landedTakes(shopId: string, takeIds: readonly string[]): Promise<Set<string>> {
    if (isWebRuntime() || takeIds.length === 0) return new Set(takeIds);
    return localRead("StockCountRepo.landedTakes", "Couldn't read the stock count sheet", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(
        "SELECT DISTINCT ref_id FROM stock_ledger WHERE shop_id = :shop AND ref_type = 'stock_takes' AND ref_id IN (SELECT value FROM json_each(:ids))",
        { shop: shopId, ids: JSON.stringify(takeIds) },
      );
      return new Set(rows.map((r) => String((r as Json).ref_id)));
    });
  },

  /**
   * Which of these takes, sent without an answer, the shop database shows applied: their moves came
   * through sync. The browser's sheet is the server's, which says nothing of a take it may have
   * applied: null, and the count asks the server by sending them again.
   */
  async appliedTakes(shopId: string, takeIds: readonly string[]): Promise<Set<string> | null> {
    if (isWebRuntime()) return null;
    return StockCountRepo.landedTakes(shopId, takeIds);
  },

  /** The removal categories of the shop (and the shared ones), merged by name. */
  /** The reasons offered for a short count: one per name, a built-in one winning. */
  async removalCategories(shopId: string): Promise<RemovalCategory[]> {
    return mergeRemovalReasons(await RemovedItemCategoriesDbRepo.list(shopId));
  },

  /** One take, as the server answers it; a refusal is the client's ApiError. */
  sendTake(shopId: string, body: TakeBody): Promise<TakeAnswer> {
    return ApiClient.request<TakeAnswer>(`${shopPath(shopId)}/stock-takes`, { method: "POST", body });
  },
};
