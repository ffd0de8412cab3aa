// A seller's day ("My day") for a browser, which has no till database to sum it from: the same
// figures a till works out from its own rows, over the sales and money rows the server holds. The
// seller's sales in the range, what of them went on credit, payments taken in the range for older
// sales, refunds paid out, and the money per payment method. Anyone may read their own day (the
// seller of a live selling turn, else the account); another seller's needs the sales read right
// over everyone's records.

import { ApiFail } from "../http.js";
import { roundMoney } from "../money.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import { readAccess } from "../restRights.js";
import { meOf } from "../rest_pins.js";
import type { Row } from "../store.js";
import { live } from "./productRows.js";

const num = (v: unknown) => Number(v ?? 0) || 0;
const textOr = (v: unknown, fallback: string) => (typeof v === "string" && v.trim() !== "" ? v : fallback);

function instant(c: RestContext, key: string): string {
  const v = c.url.searchParams.get(key) ?? "";
  const t = Date.parse(v);
  if (v === "" || Number.isNaN(t)) throw new ApiFail(400, "bad_request", `${key} must be a time`);
  return new Date(t).toISOString();
}

function daySummary(c: RestContext) {
  const shopId = shopOf(c);
  const me = meOf(c, shopId);
  const seller = c.url.searchParams.get("seller_id") || me;
  if (seller !== me) {
    const access = readAccess(c, "sales");
    if (access.ownOnly !== null || access.floor !== null) throw new ApiFail(403, "forbidden", "Your role may not do this");
  }
  const from = instant(c, "from");
  const to = instant(c, "to");
  if (to <= from) throw new ApiFail(400, "bad_request", "to must be after from");
  const { store } = c.dev;
  const inRange = (r: Row) => String(r.created_at ?? "") >= from && String(r.created_at ?? "") < to;

  const sales = store.allRows("sales").filter((s) => live(s) && s.shop_id === shopId && s.sold_by === seller && inRange(s));
  let salesTotal = 0;
  let credit = 0;
  for (const s of sales) {
    salesTotal += s.grand_total != null ? num(s.grand_total) : num(s.total_price);
    if (num(s.amount_due) > 0) credit += num(s.amount_due);
  }

  let debt = 0;
  let refunds = 0;
  const methods = new Map<string, { method_name: string; code: string; amount: number }>();
  for (const t of store.allRows("transactions")) {
    if (!live(t) || t.shop_id !== shopId || t.created_by !== seller || !inRange(t) || (t.type !== "sale" && t.type !== "sale_refund")) continue;
    const sale = t.sales_id ? store.getRow("sales", String(t.sales_id)) : null;
    if (!sale) continue;
    const refund = t.type === "sale_refund";
    const amount = Math.abs(num(t.amount));
    if (refund) refunds += amount;
    else if (String(sale.created_at ?? "") < from) debt += amount;
    const method = t.payment_method_id ? store.getRow("shop_payment_methods", String(t.payment_method_id)) : null;
    const type = t.payment_method_type_id ? store.getRow("payment_method_types", String(t.payment_method_type_id)) : null;
    const name = textOr(method?.name, "Unknown");
    const m = methods.get(name) ?? { method_name: name, code: textOr(type?.code, ""), amount: 0 };
    m.amount += refund ? -amount : amount;
    methods.set(name, m);
  }
  const rounded = [...methods.values()].map((m) => ({ ...m, amount: roundMoney(m.amount) })).sort((a, b) => a.method_name.localeCompare(b.method_name));
  const settings = store.allRows("shop_settings").find((s) => live(s) && s.shop_id === shopId);
  return {
    staff_name: textOr(store.getRow("users", seller)?.full_name, ""),
    shop_name: textOr(store.getRow("shops", shopId)?.name, ""),
    currency: textOr(settings?.currency, "NGN"),
    sales_count: sales.length,
    sales_total: roundMoney(salesTotal),
    credit_total: roundMoney(credit),
    debt_collected: roundMoney(debt),
    refunds_total: roundMoney(refunds),
    methods: rounded,
    collected_total: roundMoney(rounded.reduce((n, m) => n + m.amount, 0)),
  };
}

export const DAY_SUMMARY_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/shops/{shop}/sales/day-summary?…", handler: daySummary }];
