// Receipts of recorded sales: a sale found by its receipt number, and a sale's receipt data for a
// reprint on a till that does not hold the sale yet. Read from the same shop rows the tills sync.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import type { Row } from "../store.js";

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
/** Two decimals, halves away from zero, as the tills round money. */
const round = (v: number): number => {
  if (!Number.isFinite(v)) return 0;
  const cents = Math.round(Number((Math.abs(v) * 100).toPrecision(15)));
  return cents === 0 ? 0 : (Math.sign(v) * cents) / 100;
};

const byTime = (a: Row, b: Row) =>
  String(a.created_at ?? "").localeCompare(String(b.created_at ?? "")) || String(a.id).localeCompare(String(b.id));

function saleOf(c: RestContext, shopId: string): Row {
  const sale = c.dev.store.getRow("sales", c.params.sale);
  if (!sale || sale.shop_id !== shopId) throw new ApiFail(404, "not_found", "Sale not found");
  return sale;
}

function lineName(c: RestContext, line: Row): string {
  const item = c.dev.store.getRow("inventory", String(line.item_id ?? ""));
  const variant = line.option_id ? c.dev.store.getRow("item_options", String(line.option_id)) : null;
  const name = textOrNull(item?.name);
  if (name) return textOrNull(variant?.name) ? `${name} - ${variant!.name}` : name;
  return textOrNull(line.item_details) ?? "Unknown";
}

/** The receipt data of a recorded sale, with the fields a till reads from its own database. */
export function receiptData(c: RestContext, shopId: string, sale: Row): Record<string, unknown> {
  const { store } = c.dev;
  const settings = store.getRow("shop_settings", shopId) ?? store.allRows("shop_settings").find((s) => s.shop_id === shopId && live(s));
  const shop = store.getRow("shops", shopId);
  const customer = sale.customer_id ? store.getRow("customers", String(sale.customer_id)) : null;
  const items = store
    .allRows("sold_items")
    .filter((l) => l.sales_id === sale.id && l.shop_id === shopId && live(l) && num(l.quantity) > 0)
    .sort(byTime)
    .map((l) => {
      const quantity = num(l.quantity);
      const free = num(l.free_qty);
      const total = num(l.total_price);
      return {
        name: lineName(c, l),
        quantity,
        free_qty: free,
        price: quantity - free > 0 ? round(total / (quantity - free)) : 0,
        total,
        tax_rate: num(l.tax_rate),
        tax_mode_used: textOrNull(l.tax_mode_used) ?? "inclusive", // the column's default
        pricing_name: textOrNull(l.pricing_name),
        pricing_multiplier: l.pricing_multiplier == null ? null : num(l.pricing_multiplier),
        line_note: textOrNull(l.line_note),
      };
    });
  const net = new Map<string, number>();
  for (const t of store.allRows("transactions").filter((t) => t.sales_id === sale.id && t.shop_id === shopId && live(t)).sort(byTime)) {
    if (t.type !== "sale" && t.type !== "sale_refund") continue;
    const method = String(t.payment_method_id);
    net.set(method, (net.get(method) ?? 0) + (t.type === "sale_refund" ? -num(t.amount) : num(t.amount)));
  }
  const payments = [...net]
    .map(([id, amount]) => ({ name: textOrNull(store.getRow("shop_payment_methods", id)?.name) ?? "Unknown", amount: round(amount) }))
    .filter((p) => p.amount > 0);
  const descriptionOn = settings?.shop_description_on_receipt;
  const seller = sale.sold_by ? store.getRow("users", String(sale.sold_by)) : null;
  return {
    receipt_no: String(sale.receipt_no ?? ""),
    date: String(sale.created_at ?? ""),
    customer_name: textOrNull(customer?.name),
    customer_email: textOrNull(customer?.email),
    cashier_name: textOrNull(seller?.full_name)?.trim() || null,
    payment_method: [...new Set(payments.map((p) => p.name))].join(", ") || null,
    subtotal: num(sale.total_price),
    discount: num(sale.discount),
    tax: num(sale.tax_amount),
    deposit: num(sale.deposit),
    total: sale.grand_total != null ? num(sale.grand_total) : num(sale.total_price),
    amount_due: Math.max(0, num(sale.amount_due)),
    currency: textOrNull(settings?.currency) ?? "NGN",
    shop_name: String(shop?.name ?? ""),
    shop_address: textOrNull(shop?.address),
    shop_phone: textOrNull(shop?.phone),
    shop_email: textOrNull(shop?.email),
    sellers_note: descriptionOn == null || num(descriptionOn) === 1 ? textOrNull(settings?.sellers_note) : null,
    returns_and_warranty: textOrNull(settings?.returns_and_warranty),
    show_returns_and_warranty: num(settings?.show_returns_and_warranty) === 1,
    items,
    payments,
  };
}

export const RECEIPT_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/sales/by-receipt?no={no}",
    handler: (c) => {
      const shopId = shopOf(c);
      const no = (c.url.searchParams.get("no") ?? "").trim();
      if (!no) throw new ApiFail(400, "bad_request", "no is required");
      const sale = c.dev.store.allRows("sales").find((s) => s.shop_id === shopId && live(s) && s.receipt_no === no);
      if (!sale) throw new ApiFail(404, "not_found", "Sale not found");
      return { saleId: sale.id };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/sales/{sale}/receipt",
    handler: (c) => {
      const shopId = shopOf(c);
      return receiptData(c, shopId, saleOf(c, shopId));
    },
  },
];
