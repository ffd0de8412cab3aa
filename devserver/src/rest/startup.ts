// What the dashboard loads before it opens: the shop's initial data with the person's role and access
// hours, judged against this server's own clock, and the storefront partner flag. Access hours are
// the server's to enforce: a member outside their hours gets no initial data for the shop.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { keepPerServer } from "../keep.js";

const live = (r: Row) => r.deleted_at == null;
const truthy = (v: unknown) => v === true || v === "true" || v === 1 || v === "1";

const partners = new WeakMap<DevServer, Set<string>>();
keepPerServer("partners", partners);

/** Marks a shop as a storefront partner (or not) until the control API's reset. */
export function setPartner(dev: DevServer, shopId: string, on: boolean): void {
  let set = partners.get(dev);
  if (!set) partners.set(dev, (set = new Set()));
  if (on) set.add(shopId);
  else set.delete(shopId);
}

export function isPartner(dev: DevServer, shopId: string): boolean {
  return partners.get(dev)?.has(shopId) ?? false;
}

export function resetPartners(dev: DevServer): void {
  partners.delete(dev);
}

export interface AccessAnswer {
  type: string;
  starts_at: string | null;
  ends_at: string | null;
  is_24_hours: boolean;
  /** Whether the member may use the shop at the server's time. */
  allowed: boolean;
}

const minutes = (hhmm: unknown): number | null => {
  const m = /^(\d{1,2}):(\d{2})/.exec(typeof hhmm === "string" ? hhmm : "");
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
};

const dayOf = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;

function covers(e: Row, now: Date): boolean {
  const edge = (v: unknown, start: boolean) => {
    const s = String(v ?? "");
    if (/^\d{4}-\d{2}-\d{2}$/.test(s)) return start ? s <= dayOf(now) : dayOf(now) <= s;
    const t = Date.parse(s);
    return Number.isFinite(t) && (start ? t <= now.getTime() : now.getTime() <= t);
  };
  return edge(e.starts_at, true) && edge(e.ends_at, false);
}

/** The shop's hours at `now`: today's row, or the newest exception covering now. */
function shopHours(dev: DevServer, shopId: string, now: Date): [string, string] | null {
  const exceptions = dev.store
    .allRows("shop_operating_exceptions")
    .filter((e) => e.shop_id === shopId && live(e) && covers(e, now))
    .sort((a, b) => String(b.created_at ?? "").localeCompare(String(a.created_at ?? "")));
  const ex = exceptions[0];
  if (ex) return ex.type === "custom_hours" && ex.opens_at && ex.closes_at ? [String(ex.opens_at), String(ex.closes_at)] : null;
  const today = dev.store.allRows("shop_operating_hours").find((h) => h.shop_id === shopId && live(h) && Number(h.day_of_week) === now.getDay());
  return today && !truthy(today.is_closed) ? [String(today.opens_at), String(today.closes_at)] : null;
}

/**
 * A person's access hours in a shop at the server's time. The owner and members without an access
 * row are not limited here; a row limits its member to its hours (or the shop's, when shop-scoped).
 */
export function accessOf(dev: DevServer, shopId: string, userId: string): AccessAnswer {
  const now = new Date(dev.store.nowIso());
  const owner = dev.store.getRow("shops", shopId)?.owner_id === userId;
  const row = owner ? undefined : dev.store.allRows("staff_access_hours").find((r) => r.shop_id === shopId && r.user_id === userId && live(r));
  if (!row) return { type: owner ? "owner" : "shop_scoped", starts_at: null, ends_at: null, is_24_hours: true, allowed: true };
  const is24 = truthy(row.is_24_hours);
  const hours = row.type === "shop_scoped" ? shopHours(dev, shopId, now) : [row.starts_at, row.ends_at];
  const from = minutes(hours?.[0]);
  const to = minutes(hours?.[1]);
  const at = now.getHours() * 60 + now.getMinutes();
  return {
    type: String(row.type),
    starts_at: hours?.[0] == null ? null : String(hours[0]),
    ends_at: hours?.[1] == null ? null : String(hours[1]),
    is_24_hours: is24,
    allowed: is24 || (from !== null && to !== null && from <= at && at <= to),
  };
}

function initialData(c: RestContext) {
  const { store } = c.dev;
  const asked = c.url.searchParams.get("shop_id");
  if (asked && !store.canAccess(c.userId, asked)) throw new ApiFail(403, "forbidden", "No access to this shop");
  // Without a shop named, the person's own shop comes before shops they only work at.
  const mine = store.shopsOf(c.userId);
  const shopId = asked || mine.find((id) => store.getRow("shops", id)?.owner_id === c.userId) || mine[0];
  if (!shopId) return { shop: null, settings: null, role: null, is_price_checker: false };
  const access = accessOf(c.dev, shopId, c.userId);
  if (!access.allowed) throw new ApiFail(403, "outside_access_hours", "Outside your access hours for this shop");
  const roleId = store.allRows("user_shop_roles").find((r) => r.user_id === c.userId && r.shop_id === shopId && live(r))?.role_id;
  const role = typeof roleId === "string" ? store.getRow("roles", roleId) : null;
  const { allowed: _allowed, ...staff_access } = access;
  return {
    shop: store.getRow("shops", shopId),
    settings: store.allRows("shop_settings").find((r) => r.shop_id === shopId && live(r)) ?? null,
    role: role ? { id: role.id, name: role.name } : null,
    staff_access,
    // The price-checker role's slug as the roles screen knows it; a shop's own copy keeps the prefix.
    is_price_checker: role?.slug === "price_checker" || String(role?.slug ?? "").startsWith("price-checker"),
  };
}

export const STARTUP_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/initial-data[?shop_id=…&device_token=…]", handler: initialData },
  {
    method: "GET",
    path: "/v1/shops/{shop}/partner",
    handler: (c) => ({ is_partner: partners.get(c.dev)?.has(shopOf(c)) ?? false }),
  },
];
