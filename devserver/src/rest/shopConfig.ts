// The shop's tax and currency as the settings screens save them, the settings row a browser reads, and
// a category's tax applied to its products at once. Each write lands on the shop's rows, so tills get
// it through the change feed. Changing needs the store-settings right (inventory for a category).

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";

const UPDATE = 4;
const SHOP_TAX_MODES = ["exclusive", "inclusive", "none", "global"];
const bad = (message: string) => new ApiFail(400, "bad_request", message);
const live = (r: Row) => r.deleted_at == null;

function settingsRow(c: RestContext, shopId: string): Row | null {
  return c.dev.store.allRows("shop_settings").find((r) => r.shop_id === shopId && live(r)) ?? null;
}

/** Writes the fields onto the shop's one settings row (made under the shop's id when it has none). */
function saveFields(c: RestContext, shopId: string, fields: Row): Row {
  const id = String(settingsRow(c, shopId)?.id ?? shopId);
  c.dev.store.write(shopId, (w) => w.upsert("shop_settings", { ...fields, id, shop_id: shopId }));
  return c.dev.store.getRow("shop_settings", id)!;
}

function onlyKeys(body: Row, allowed: string[]): void {
  const extra = Object.keys(body).find((k) => !allowed.includes(k));
  if (extra) throw bad(`${extra} is not a tax or currency setting`);
}

function taxRate(v: unknown): number {
  const n = typeof v === "string" && v.trim() !== "" ? Number(v) : v;
  if (typeof n !== "number" || !Number.isFinite(n) || n < 0 || n > 100) throw bad("default_tax_rate must be a number from 0 to 100");
  return n;
}

function saveTax(c: RestContext): Row {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const body = obj(c.body);
  onlyKeys(body, ["default_tax_rate", "tax_mode"]);
  const fields: Row = {};
  if ("default_tax_rate" in body) fields.default_tax_rate = taxRate(body.default_tax_rate);
  if ("tax_mode" in body) {
    if (!SHOP_TAX_MODES.includes(body.tax_mode as string)) throw bad("tax_mode must be exclusive, inclusive, none or global");
    fields.tax_mode = body.tax_mode;
  }
  return saveFields(c, shopId, fields);
}

function saveCurrency(c: RestContext): Row {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const body = obj(c.body);
  onlyKeys(body, ["currency"]);
  const code = typeof body.currency === "string" ? body.currency.trim() : "";
  if (!/^[A-Z]{3}$/.test(code)) throw bad("currency must be three capital letters");
  return saveFields(c, shopId, { currency: code });
}

/** Sets one rate and mode on every live, active product of the category. */
function setCategoryTax(c: RestContext): Row {
  const shopId = shopWithRight(c, "inventory", UPDATE);
  const category = c.dev.store.getRow("item_categories", c.params.category);
  if (!category || category.shop_id !== shopId || !live(category)) throw new ApiFail(404, "not_found", "Category not found");
  const body = obj(c.body);
  const rate = taxRate(body.tax_rate);
  if (!SHOP_TAX_MODES.includes(body.tax_mode as string)) throw bad("tax_mode must be exclusive, inclusive, none or global");
  const store = c.dev.store;
  const itemIds = new Set(store.allRows("item_category_lists").filter((l) => l.category_id === category.id && live(l)).map((l) => String(l.item_id)));
  const items = store.allRows("inventory").filter((i) => itemIds.has(String(i.id)) && i.shop_id === shopId && live(i) && i.is_active !== 0 && i.is_active !== false);
  if (items.length > 0) {
    store.write(shopId, (w) => {
      for (const i of items) w.upsert("inventory", { id: i.id, tax_rate: rate, tax_mode: body.tax_mode });
    });
  }
  return { updated_count: items.length };
}

export const SHOP_CONFIG_ROUTES: RestRoute[] = [
  { method: "PATCH", path: "/v1/shops/{shop}/settings/tax", handler: saveTax },
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/tax",
    handler: (c) => {
      const row = settingsRow(c, shopOf(c));
      return { default_tax_rate: Number(row?.default_tax_rate ?? 0), tax_mode: row?.tax_mode ?? null };
    },
  },
  { method: "PATCH", path: "/v1/shops/{shop}/settings/currency", handler: saveCurrency },
  { method: "GET", path: "/v1/shops/{shop}/settings/shop", handler: (c) => settingsRow(c, shopOf(c)) },
  { method: "POST", path: "/v1/shops/{shop}/inventory/categories/{category}/set-tax", handler: setCategoryTax },
];
