// Finding a sale by its receipt number: the till's own rows first, then the server for sales this
// till has not downloaded. Page thread only; stateless.
import { ApiClient } from "../api/client";
import { ApiError } from "../api/errors";
import { HostDbAdapter } from "../db/host";
import { ReceiptText } from "./recordRules";

export const SalesByReceipt = {
  number: ReceiptText.number,
  looksLikeReceipt: ReceiptText.looksLikeReceipt,

  /** The sale's id, or null when neither the till nor the server knows the number. */
  async find(text: string, shopId: string, db: HostDbAdapter = new HostDbAdapter()): Promise<string | null> {
    const no = ReceiptText.number(text);
    const rows = await db.query("SELECT id FROM sales WHERE shop_id = ? AND receipt_no = ? AND deleted_at IS NULL LIMIT 1", [shopId, no]);
    if (typeof rows[0]?.id === "string") return rows[0].id;
    try {
      const answer = await ApiClient.request<{ saleId?: unknown }>(
        `/v1/shops/${encodeURIComponent(shopId)}/sales/by-receipt?no=${encodeURIComponent(no)}`,
      );
      return typeof answer?.saleId === "string" ? answer.saleId : null;
    } catch (e) {
      if (ApiError.hasStatus(e, 404)) return null;
      throw e;
    }
  },
};
