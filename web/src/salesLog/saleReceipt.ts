// A recorded sale's receipt data as the snapshot the receipt dialog delivers: the same reprint (symbol,
// nothing negative due, the per-method rows only when they add up) whichever way it leaves. Pure.
import type { ReceiptSnapshot } from "../selling/checkoutSale";
import { toReprint, type ReceiptData } from "../selling/receiptData";

export function reprintSnapshot(data: ReceiptData, saleId: string, shopImgUrl: string | null): ReceiptSnapshot {
  const src = toReprint(data);
  return {
    ...src,
    shop_name: data.shop_name,
    customer_email: data.customer_email,
    cashier_name: data.cashier_name ?? null,
    payment_method: data.payment_method ?? null,
    show_returns_and_warranty: data.show_returns_and_warranty,
    amount_due: src.amount_due ?? 0,
    // Without a breakdown every document falls back to one "Paid" row, as for an empty list.
    payments_breakdown: src.payments_breakdown ?? [],
    shop_img_url: shopImgUrl,
    receipt_no: data.receipt_no,
    sale_id: saleId,
  };
}
