// Recording a product's photos and video on the server once their files are stored. On the desktop the
// video's row also goes through the write path, so the till shows it before the change feed returns it.
// Page thread only; no state.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";
import type { AssetRecord } from "./productUploads";
import { UPLOAD_TEXTS } from "./uploadRules";
import { productPath } from "./uploadApi";

/** A photo in form order: its new record, or only its id for a photo already stored. */
export type PhotoInOrder = AssetRecord | { id: string; position?: number };

const FIELDS = ["sha256", "base_path", "mime_type", "size_bytes", "width", "height", "duration_ms", "blurhash"] as const;

export function photosBody(images: readonly PhotoInOrder[]): Array<Record<string, unknown>> {
  return images.map((img, position) => {
    const out: Record<string, unknown> = { id: img.id, position, type: ("type" in img && img.type) || "image" };
    if ("base_path" in img) for (const f of FIELDS) out[f] = img[f] ?? null;
    return out;
  });
}

export const ProductMediaRemoteRepo = {
  /** Records the photos in form order; the server's rows back. */
  async syncImages(a: { itemId: string; images: readonly PhotoInOrder[]; shopId: string }): Promise<unknown[]> {
    const rows = await ApiClient.request<unknown[] | null>(productPath(a.shopId, a.itemId, "assets"), { method: "POST", body: { assets: photosBody(a.images) } });
    if (!rows || (Array.isArray(rows) && rows.length === 0 && a.images.length > 0)) throw new AppError(UPLOAD_TEXTS.noImagesSynced, "DB_ERROR");
    return rows;
  },

  /** Records the product's video; its asset id. */
  async upsertVideo(a: { itemId: string; shopId: string; video: AssetRecord }): Promise<string> {
    const v = a.video;
    const body = { base_path: v.base_path, mime_type: v.mime_type, size_bytes: v.size_bytes, duration_ms: v.duration_ms, sha256: v.sha256 };
    const answer = await ApiClient.request<{ id?: string } | null>(productPath(a.shopId, a.itemId, "video"), { method: "PUT", body }).catch(() => null);
    if (!answer?.id) throw new AppError(UPLOAD_TEXTS.videoNotSaved, "UPDATE_VIDEO_ERROR");
    if (!isWebRuntime()) {
      await SQLite.getLocalStore().write({
        shopId: a.shopId, tableName: "product_assets", operation: "upsert", rowId: answer.id,
        payload: { id: answer.id, ...body, shop_id: a.shopId, item_id: a.itemId, type: "video" },
      });
    }
    return answer.id;
  },

  /** Removes the product's video: on the desktop through the write path, in a browser on the server. */
  async removeVideo(a: { itemId: string; shopId: string }): Promise<void> {
    if (isWebRuntime()) {
      await ApiClient.request(productPath(a.shopId, a.itemId, "video"), { method: "DELETE" });
      return;
    }
    const rows = await SQLite.getLocalStore().db.query("SELECT id FROM product_assets WHERE item_id = ? AND type = 'video' AND deleted_at IS NULL", [a.itemId]);
    const now = new Date().toISOString();
    await SQLite.getLocalStore().transaction(async (w) => {
      for (const r of rows) await w.write({ shopId: a.shopId, tableName: "product_assets", operation: "upsert", rowId: String(r.id), payload: { id: r.id, deleted_at: now } });
    });
  },
};
