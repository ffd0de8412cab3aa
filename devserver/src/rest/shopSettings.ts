// The shop's receipt settings as a browser saves them: the receipt flags (kept as JSON text, as the
// tills keep them), the footer texts and the default receipt method, on the shop's one settings row.
// The caller must belong to the shop and hold the right to change its settings; the row reaches the
// tills through the change feed.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";
import type { DevServer } from "../server.js";
import { CASH_ALERT_ROUTES, resetCashAlert } from "./cashAlert.js";
import { ORDER_EMAIL_ROUTES, resetOrderEmails } from "./orderEmails.js";
import { SHOP_CONFIG_ROUTES } from "./shopConfig.js";
import { SHOP_HOURS_ROUTES } from "./shopHours.js";
import { STAFF_ACCESS_HOURS_ROUTES } from "./staffAccessHours.js";

const UPDATE = 4;
const TEXTS = ["receipt_footer", "sellers_note", "returns_and_warranty"] as const;
const METHODS = ["", "pdf", "thermal"];

const bad = (message: string) => new ApiFail(400, "bad_request", message);

function configText(v: unknown): string {
  let value = v;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      throw bad("receipt_config must be a JSON object");
    }
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw bad("receipt_config must be a JSON object");
  return JSON.stringify(value);
}

/** The fields the body names, checked; a field it leaves out stays as it is. */
function receiptFields(body: Record<string, unknown>): Row {
  const out: Row = {};
  if ("receipt_config" in body) out.receipt_config = configText(body.receipt_config);
  for (const k of TEXTS) {
    const v = body[k];
    if (v === undefined) continue;
    if (v !== null && typeof v !== "string") throw bad(`${k} must be text`);
    out[k] = v;
  }
  if ("show_returns_and_warranty" in body) {
    const v = body.show_returns_and_warranty;
    if (![0, 1, true, false].includes(v as number | boolean)) throw bad("show_returns_and_warranty must be 0 or 1");
    out.show_returns_and_warranty = v === true || v === 1 ? 1 : 0;
  }
  if ("default_receipt_method" in body) {
    const v = body.default_receipt_method ?? "";
    if (typeof v !== "string" || !METHODS.includes(v)) throw bad("default_receipt_method must be pdf, thermal or empty");
    out.default_receipt_method = v;
  }
  return out;
}

function saveReceipt(c: RestContext): Row {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const fields = receiptFields(obj(c.body));
  const store = c.dev.store;
  // A shop's row keeps the id it was made with; a shop without one gets it under its own id.
  const current = store.allRows("shop_settings").find((r) => r.shop_id === shopId && r.deleted_at == null);
  const id = current ? String(current.id) : shopId;
  store.write(shopId, (w) => w.upsert("shop_settings", { ...fields, id, shop_id: shopId }));
  return store.getRow("shop_settings", id)!;
}

/** Every shop-settings route: receipt, tax and currency, hours, staff access, order e-mails, cash alert. */
export const SHOP_SETTINGS_ROUTES: RestRoute[] = [
  { method: "PATCH", path: "/v1/shops/{shop}/settings/receipt", handler: saveReceipt },
  ...SHOP_CONFIG_ROUTES,
  ...SHOP_HOURS_ROUTES,
  ...STAFF_ACCESS_HOURS_ROUTES,
  ...ORDER_EMAIL_ROUTES,
  ...CASH_ALERT_ROUTES,
];

/** Forgets the settings the double keeps outside the shop's rows. */
export function resetShopSettings(dev: DevServer): void {
  resetOrderEmails(dev);
  resetCashAlert(dev);
}
