// Which products hold a code, read from the shop database: for a scan that must not take one of
// several silently, and for the owner's list of codes that more than one product holds. Every value is
// bound; the look-up by a code's form is served by the shop's barcode index. In a browser the server
// tells a code's holders. Page thread only.
import { ApiClient } from "../api/client";
import { isWebRuntime, localRead } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import { BarcodeForm } from "./barcodeForm";
import type { CodeHolder } from "./codeHolders";

/** A code more than one product (or variant) holds, with their names ("Product · Variant"). */
export interface SharedCode {
  code: string;
  products: string[];
}

const NAME = "CASE WHEN o.id IS NULL THEN i.name ELSE i.name || ' · ' || o.name END";
const LIVE = `b.deleted_at IS NULL AND i.deleted_at IS NULL AND (b.option_id IS NULL OR o.deleted_at IS NULL)`;

const HOLDERS_SQL = `SELECT b.item_id, b.barcode FROM item_barcodes b JOIN inventory i ON i.id = b.item_id LEFT JOIN item_options o ON o.id = b.option_id
  WHERE b.shop_id = :shop AND ${BarcodeForm.matches("b.barcode", ":code")} AND ${LIVE}
  ORDER BY i.name, i.id`;

// Forms held by more than one live row are found in the barcode index alone, read in its order; only
// their rows are read, and those of one product (or variant) count once.
const SHARED_SQL = `SELECT code, json_group_array(name) AS products FROM (
    SELECT DISTINCT ${BarcodeForm.sql("b.barcode")} AS code, ${NAME} AS name, b.item_id, b.option_id
      FROM item_barcodes b JOIN inventory i ON i.id = b.item_id LEFT JOIN item_options o ON o.id = b.option_id
     WHERE b.shop_id = :shop AND ${LIVE}
       AND ${BarcodeForm.sql("b.barcode")} IN (SELECT ${BarcodeForm.sql("x.barcode")} FROM item_barcodes x WHERE x.shop_id = :shop AND x.deleted_at IS NULL
             GROUP BY ${BarcodeForm.sql("x.barcode")} HAVING COUNT(*) > 1)
     ORDER BY name)
  GROUP BY code HAVING COUNT(*) > 1 ORDER BY code`;

interface HeldRow {
  item_id?: unknown;
  barcode?: unknown;
  name?: unknown;
}

/** The server's live codes of the form of `read`, products' and variants', of live products only (those it names). */
async function byProductRemote(shopId: string, read: string): Promise<CodeHolder<string>[]> {
  const ask = (kind: string) =>
    ApiClient.request<HeldRow[]>(`/v1/shops/${encodeURIComponent(shopId)}/inventory/${kind}/check-barcodes`, { method: "POST", body: { barcodes: [read.trim()] } });
  const rows = (await Promise.all([ask("products"), ask("variants")])).flat().filter((r) => typeof r?.name === "string" && typeof r.item_id === "string");
  rows.sort((a, b) => String(a.name).localeCompare(String(b.name)) || String(a.item_id).localeCompare(String(b.item_id)));
  return rows.map((r) => ({ stored: String(r.barcode ?? ""), key: String(r.item_id), target: String(r.item_id) }));
}

export const CodeHoldersRepo = {
  /**
   * Every live code of the shop holding the form of `read`, by product (variants count as their
   * product, which a products list opens), in name order.
   */
  async byProduct(shopId: string, read: string): Promise<CodeHolder<string>[] | null> {
    if (isWebRuntime()) return byProductRemote(shopId, read);
    return localRead("CodeHoldersRepo.byProduct", "Couldn't read products on this device", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(HOLDERS_SQL, { shop: shopId, code: BarcodeForm.normal(read) });
      return rows.map((r) => ({ stored: String(r.barcode ?? ""), key: String(r.item_id), target: String(r.item_id) }));
    });
  },

  /** Codes held by more than one product or variant of the shop, by code; none in a browser. */
  async shared(shopId: string): Promise<SharedCode[]> {
    if (isWebRuntime()) return [];
    return localRead("CodeHoldersRepo.shared", "Couldn't read products on this device", async () => {
      const db = await SQLite.getDb();
      const rows = await db.query(SHARED_SQL, { shop: shopId });
      return rows.map((r) => ({ code: String(r.code), products: JSON.parse(String(r.products)) as string[] }));
    });
  },
};
