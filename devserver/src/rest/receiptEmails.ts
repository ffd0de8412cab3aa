// E-mailed receipts: the double records each one it accepts and sends nothing. A sale the till has not
// pushed yet answers 404, as the backend does, so the till's retries can be seen.

import { ApiFail } from "../http.js";
import type { RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { serverLists } from "../serverLists.js";

export interface SentReceipt {
  shop_id: string;
  sale_id: string;
  email: string;
  user_id: string;
  at: string;
}

const outboxes = serverLists<SentReceipt>("receipt-emails");
export const receiptEmailsOf = outboxes.of;
export const resetReceiptEmails = outboxes.reset;

const ADDRESS = /^[^\s@,<>]+@[^\s@,<>]+\.[^\s@,<>]+$/;

export const RECEIPT_EMAIL_ROUTES: RestRoute[] = [
  {
    method: "POST",
    path: "/v1/shops/{shop}/emails/receipt",
    handler: (c) => {
      const shopId = shopOf(c);
      const body = obj(c.body);
      const saleId = text(body.saleId, "saleId");
      const email = typeof body.email === "string" ? body.email.trim() : "";
      if (!ADDRESS.test(email)) throw new ApiFail(400, "bad_request", "Enter a valid email address");
      const sale = c.dev.store.getRow("sales", saleId);
      if (!sale || sale.shop_id !== shopId || sale.deleted_at != null) throw new ApiFail(404, "not_found", "Sale not found");
      receiptEmailsOf(c.dev).push({ shop_id: shopId, sale_id: saleId, email, user_id: c.userId, at: new Date().toISOString() });
      return { sent: true };
    },
  },
];
