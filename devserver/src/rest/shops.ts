// The person's shops and a shop's own details: the list, a new shop with everything it starts with,
// an edit, the public id check, and a shop's locations added and renamed.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, text } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { RESOURCES, ROLE_MASKS } from "../seed.js";
import type { Row, Store } from "../store.js";
import { uploadsOf } from "../uploadStore.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

type Json = Record<string, unknown>;

const SHOP_FIELDS = ["name", "description", "phone", "email", "address", "city", "state", "country", "zip_code"] as const;
const LIMITS: Record<string, number> = { name: 120, description: 160, phone: 20, address: 200, city: 100, state: 100, country: 100, zip_code: 20 };
const ALERT_TYPES = ["low_stock", "expiry", "expense_spike", "trending", "no_sales"];
const UPDATE = 4;
const live = (r: Row) => r.deleted_at == null;

const bad = (message: string) => new ApiFail(400, "bad_request", message);

function optionalText(b: Json, k: string): string | null {
  const v = b[k];
  if (v === undefined || v === null) return null;
  if (typeof v !== "string") throw bad(`${k} must be text`);
  const t = v.trim();
  if (k === "name") {
    const long = pastLimit(NAME_LIMITS.shops.name, t);
    if (long) throw bad(long);
  } else if ([...t].length > (LIMITS[k] ?? Infinity)) throw bad(`${k} is too long`);
  return t === "" ? null : t;
}

function shopFields(b: Json): Record<(typeof SHOP_FIELDS)[number], string | null> {
  const out = Object.fromEntries(SHOP_FIELDS.map((f) => [f, optionalText(b, f)])) as Record<(typeof SHOP_FIELDS)[number], string | null>;
  if (!out.name) throw bad("name is required");
  return out;
}

const PUBLIC_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";
function publicIdTaken(store: Store, id: string): boolean {
  return store.allRows("shops").some((s) => s.public_id === id);
}
function newPublicId(store: Store): string {
  for (;;) {
    const bytes = crypto.getRandomValues(new Uint8Array(10));
    const id = [...bytes].map((b) => PUBLIC_ALPHABET[b % 36]).join("");
    if (!publicIdTaken(store, id)) return id;
  }
}

/** A proposed id from the body's `ids`, else a new one; an id already used is refused. */
function idFrom(store: Store, ids: Json, key: string, table: string): string {
  const v = ids[key];
  const id = typeof v === "string" && v !== "" ? v : crypto.randomUUID();
  if (store.getRow(table, id)) throw new ApiFail(409, "conflict", `${key} id is taken`);
  return id;
}

function listMine(c: RestContext) {
  const { store } = c.dev;
  const roles = store.allRows("user_shop_roles").filter((r) => r.user_id === c.userId && live(r));
  const shops = store
    .shopsOf(c.userId)
    .map((id) => store.getRow("shops", id)!)
    .sort((a, b) => String(a.created_at).localeCompare(String(b.created_at)) || String(a.id).localeCompare(String(b.id)))
    .map((s) => {
      const roleId = roles.find((r) => r.shop_id === s.id)?.role_id;
      const role = typeof roleId === "string" ? store.getRow("roles", roleId) : null;
      return {
        id: s.id, name: s.name, public_id: s.public_id ?? null, is_owner: s.owner_id === c.userId, role: role?.slug ?? null,
        owner_id: s.owner_id, logo_key: s.logo_key ?? null, email: s.email ?? null, city: s.city ?? null, state: s.state ?? null,
        country: s.country ?? null, created_at: s.created_at,
      };
    });
  return { shops };
}

function createShop(c: RestContext) {
  const { store } = c.dev;
  const b = obj(c.body);
  const shopId = typeof b.id === "string" && b.id !== "" ? b.id : crypto.randomUUID();
  if (store.getRow("shops", shopId)) throw new ApiFail(409, "conflict", "A shop with this id exists");
  const fields = shopFields(b);
  const currency = typeof b.currency === "string" && /^[A-Z]{3}$/.test(b.currency) ? b.currency : "NGN";
  let logoKey: string | null = null;
  if (b.logo_key != null) {
    logoKey = text(b.logo_key, "logo_key");
    const dir = `shops/${encodeURIComponent(shopId)}/logo/`;
    if (!logoKey.startsWith(dir) || !uploadsOf(c.dev).object(`${logoKey}/original.webp`)) throw bad("No uploaded logo under this key");
  }
  const ids = typeof b.ids === "object" && b.ids !== null ? (b.ids as Json) : {};
  const alertIds = typeof ids.alerts === "object" && ids.alerts !== null ? (ids.alerts as Json) : {};
  const owner = c.userId;
  const cashType = store.allRows("payment_method_types").find((t) => t.code === "cash" && live(t));
  if (!cashType) throw new ApiFail(500, "server_error", "Cash method type not found");
  const answerIds = {
    member: idFrom(store, ids, "member", "shop_members"),
    userRole: idFrom(store, ids, "userRole", "user_shop_roles"),
    location: idFrom(store, ids, "location", "shop_locations"),
    memberLocation: idFrom(store, ids, "memberLocation", "member_locations"),
    settings: idFrom(store, ids, "settings", "shop_settings"),
    customer: idFrom(store, ids, "customer", "customers"),
    paymentMethod: idFrom(store, ids, "paymentMethod", "shop_payment_methods"),
    supplier: idFrom(store, ids, "supplier", "suppliers"),
    alerts: Object.fromEntries(ALERT_TYPES.map((t) => [t, typeof alertIds[t] === "string" ? alertIds[t] : crypto.randomUUID()])),
  };
  const roleIds = Object.fromEntries(Object.keys(ROLE_MASKS).map((slug) => [slug, crypto.randomUUID()]));
  const { value: shop } = store.write(shopId, (w) => {
    const row = w.upsert("shops", { id: shopId, ...fields, logo_key: logoKey, owner_id: owner, public_id: newPublicId(store) });
    for (const [slug, masks] of Object.entries(ROLE_MASKS)) {
      w.upsert("roles", { id: roleIds[slug], shop_id: shopId, name: slug[0]!.toUpperCase() + slug.slice(1), slug, is_system: 1, is_mutable: slug === "owner" ? 0 : 1 });
      for (const resource of RESOURCES) {
        w.upsert("role_permissions", {
          id: crypto.randomUUID(), role_id: roleIds[slug], resource, actions_mask: masks[resource] ?? 0, read_window_hours: null,
          is_system: 1, view_own_records: 0, shop_id: shopId,
        });
      }
    }
    w.upsert("shop_members", { id: answerIds.member, user_id: owner, shop_id: shopId, is_active: 1 });
    w.upsert("user_shop_roles", { id: answerIds.userRole, user_id: owner, shop_id: shopId, role_id: roleIds.owner });
    w.upsert("shop_locations", { id: answerIds.location, name: "Main Location", shop_id: shopId, is_default: 1, is_archived: 0, is_public: 0 });
    w.upsert("member_locations", { id: answerIds.memberLocation, shop_id: shopId, user_id: owner, location_id: answerIds.location, is_default: 1, is_active: 1 });
    w.upsert("shop_settings", {
      id: answerIds.settings, shop_id: shopId, currency, sellers_note: null, enable_alerts: 1, default_tax_rate: 0,
      shop_description_on_receipt: 1, receipt_footer: null, send_daily_report: 1, show_returns_and_warranty: 0, tax_mode: "inclusive",
    });
    w.upsert("customers", { id: answerIds.customer, name: "Default", phone: "0000000000", shop_id: shopId, created_by: owner, is_active: 1, is_default: 1 });
    w.upsert("shop_payment_methods", { id: answerIds.paymentMethod, shop_id: shopId, type_id: cashType.id, name: "Cash", is_default: 1, is_active: 1 });
    w.upsert("member_payment_methods", { id: crypto.randomUUID(), shop_id: shopId, user_id: owner, method_id: answerIds.paymentMethod, is_default: 1, is_active: 1 });
    w.upsert("suppliers", { id: answerIds.supplier, shop_id: shopId, name: "General Supplier", phone: "0000000000", is_active: 1, is_default: 1 });
    return row;
  });
  return {
    status: 201,
    body: { shop, ids: answerIds, owner_role: { id: roleIds.owner, name: "Owner" }, cash_type: { id: cashType.id, label: cashType.label } },
  };
}

function updateShop(c: RestContext) {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const b = obj(c.body);
  const values: Row = { id: shopId };
  for (const f of SHOP_FIELDS) if (b[f] !== undefined) values[f] = optionalText(b, f);
  if ("name" in values && !values.name) throw bad("name is required");
  return c.dev.store.write(shopId, (w) => w.upsert("shops", values)).value;
}

function checkPublicId(c: RestContext) {
  const id = c.url.searchParams.get("public_id") ?? "";
  if (id === "") throw bad("public_id is required");
  return { available: !publicIdTaken(c.dev.store, id) };
}

function locationName(b: Json): string {
  const name = typeof b.name === "string" ? b.name.trim() : "";
  if (name === "") throw new ApiFail(400, "invalid_input", "Name is required");
  const long = pastLimit(NAME_LIMITS.shop_locations.name, name);
  if (long) throw new ApiFail(400, "invalid_input", long);
  return name;
}

function addLocation(c: RestContext) {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const name = locationName(obj(c.body));
  const row = c.dev.store.write(shopId, (w) =>
    w.upsert("shop_locations", { id: crypto.randomUUID(), shop_id: shopId, name, is_default: 0, is_archived: 0, is_public: 0 }),
  ).value;
  return { status: 201, body: row };
}

function renameLocation(c: RestContext) {
  const shopId = shopWithRight(c, "store_settings", UPDATE);
  const old = c.dev.store.getRow("shop_locations", c.params.location);
  if (!old || old.shop_id !== shopId || !live(old)) throw new ApiFail(404, "not_found", "Location not found");
  const name = locationName(obj(c.body));
  return c.dev.store.write(shopId, (w) => w.upsert("shop_locations", { id: old.id, name })).value;
}

export const SHOP_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/me/shops[?fresh=1]", handler: listMine },
  { method: "POST", path: "/v1/shops", handler: createShop },
  { method: "PATCH", path: "/v1/shops/{shop}", handler: updateShop },
  { method: "GET", path: "/v1/shops/check-public-id?public_id={public_id}", handler: checkPublicId },
  { method: "POST", path: "/v1/shops/{shop}/locations", handler: addLocation },
  { method: "PATCH", path: "/v1/shops/{shop}/locations/{location}", handler: renameLocation },
];

