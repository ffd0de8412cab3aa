// A customer's invoice for a browser, which has no till database to read it from: everything the
// customer still owes the shop, each unpaid sale with its lines (as its receipt shows them), its
// payments and refunds, and its earliest reminder's due day, oldest sale first. The sales read are
// those the caller's role lets them read (their own only, within the role's read window); none left
// answers an empty list, which the invoice screen tells as nothing owed.

import { ApiFail } from "../http.js";
import { roundMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { readAccess } from "../restRights.js";
import type { Row } from "../store.js";
import { live } from "./productRows.js";
import { receiptData } from "./receipts.js";

const num = (v: unknown) => Number(v ?? 0) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const byTime = (a: Row, b: Row) => String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) || String(a.id).localeCompare(String(b.id));

function invoice(c: RestContext) {
  const { shopId, ownOnly, floor } = readAccess(c, "sales");
  const { store } = c.dev;
  const customer = store.getRow("customers", c.params.customer);
  if (!live(customer) || customer.shop_id !== shopId) throw new ApiFail(404, "not_found", "Customer not found");
  const sales = store
    .allRows("sales")
    .filter((s) => live(s) && s.shop_id === shopId && s.customer_id === customer.id && num(s.amount_due) > 0)
    .filter((s) => (ownOnly === null || s.sold_by === ownOnly) && (floor === null || Date.parse(String(s.created_at ?? "")) >= floor))
    .sort(byTime)
    .map((s) => {
      const receipt = receiptData(c, shopId, s);
      const dues = store
        .allRows("reminders")
        .filter((r) => live(r) && r.sale_id === s.id && typeof r.due_on === "string")
        .map((r) => String(r.due_on))
        .sort();
      const payments = store
        .allRows("transactions")
        .filter((t) => live(t) && t.sales_id === s.id && t.shop_id === shopId && (t.type === "sale" || t.type === "sale_refund"))
        .sort(byTime)
        .map((t) => ({
          date: String(t.created_at ?? ""),
          method_name: textOrNull(store.getRow("shop_payment_methods", String(t.payment_method_id ?? ""))?.name) ?? "Unknown",
          amount: roundMoney(t.type === "sale_refund" ? -Math.abs(num(t.amount)) : num(t.amount)),
        }));
      return {
        id: s.id, receipt_no: String(s.receipt_no ?? ""), date: String(s.created_at ?? ""), due_on: dues[0] ?? null,
        total: receipt.total, paid: num(s.deposit), amount_due: roundMoney(num(s.amount_due)), items: receipt.items, payments,
      };
    });
  const shop = store.getRow("shops", shopId);
  const settings = store.allRows("shop_settings").find((s) => live(s) && s.shop_id === shopId);
  return {
    customer_name: String(customer.name ?? ""), customer_phone: textOrNull(customer.phone), customer_email: textOrNull(customer.email),
    currency: textOrNull(settings?.currency) ?? "NGN", shop_name: String(shop?.name ?? ""), shop_address: textOrNull(shop?.address),
    shop_phone: textOrNull(shop?.phone), shop_email: textOrNull(shop?.email), sales,
  };
}

export const CUSTOMER_INVOICE_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/customers/{customer}/invoice", handler: invoice }];
