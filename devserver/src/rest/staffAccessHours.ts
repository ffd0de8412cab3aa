// When each member may use the shop: one access-hours row per member ("shop_scoped" follows the
// shop's opening hours, "specific" a window of its own or all day). Listing and changing need the
// staff right; the owner's access is never limited, so the owner's row cannot be changed.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";

const READ = 1;
const UPDATE = 4;
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;
const bad = (message: string) => new ApiFail(400, "bad_request", message);
const live = (r: Row) => r.deleted_at == null;
const flag = (v: unknown) => v === true || v === 1 || v === "true";

function accessRow(c: RestContext, shopId: string, userId: string): Row | null {
  return c.dev.store.allRows("staff_access_hours").find((r) => r.shop_id === shopId && r.user_id === userId && live(r)) ?? null;
}

function memberView(c: RestContext, shopId: string, userId: string): Row {
  const store = c.dev.store;
  const user = store.getRow("users", userId);
  const link = store.allRows("user_shop_roles").find((r) => r.user_id === userId && r.shop_id === shopId && live(r));
  const role = typeof link?.role_id === "string" ? store.getRow("roles", link.role_id) : null;
  const row = accessRow(c, shopId, userId);
  const owner = store.getRow("shops", shopId)?.owner_id === userId;
  return {
    id: row?.id ?? null,
    user_id: userId,
    full_name: user?.full_name ?? user?.email ?? "",
    role_name: owner ? "Owner" : (role?.name ?? ""),
    is_owner: owner,
    type: row?.type ?? "shop_scoped",
    is_24_hours: owner || flag(row?.is_24_hours),
    starts_at: row?.starts_at ?? null,
    ends_at: row?.ends_at ?? null,
  };
}

function memberIds(c: RestContext, shopId: string): string[] {
  const ids = c.dev.store.allRows("shop_members").filter((m) => m.shop_id === shopId && live(m) && m.is_active !== 0 && m.is_active !== false).map((m) => String(m.user_id));
  return [...new Set(ids)];
}

function saveAccess(c: RestContext): Row {
  const shopId = shopWithRight(c, "staff", UPDATE);
  const userId = c.params.member;
  if (!memberIds(c, shopId).includes(userId)) throw new ApiFail(404, "not_found", "Member not found");
  if (c.dev.store.getRow("shops", shopId)?.owner_id === userId) throw new ApiFail(403, "forbidden", "The owner's access can't be changed");
  const b = obj(c.body);
  const type = b.type;
  let fields: Row;
  if (type === "specific" && flag(b.is_24_hours)) fields = { type, is_24_hours: 1, starts_at: null, ends_at: null };
  else if (type === "specific") {
    if (typeof b.starts_at !== "string" || !TIME.test(b.starts_at) || typeof b.ends_at !== "string" || !TIME.test(b.ends_at)) {
      throw bad("Start and end times are required for specific hours.");
    }
    if (b.ends_at <= b.starts_at) throw bad("End time must be later than start time.");
    fields = { type, is_24_hours: 0, starts_at: b.starts_at, ends_at: b.ends_at };
  } else if (type === "shop_scoped") fields = { type, is_24_hours: 0, starts_at: null, ends_at: null };
  else throw bad("type must be shop_scoped or specific");
  const id = accessRow(c, shopId, userId)?.id ?? randomUUID();
  c.dev.store.write(shopId, (w) => w.upsert("staff_access_hours", { ...fields, id, shop_id: shopId, user_id: userId }));
  return memberView(c, shopId, userId);
}

export const STAFF_ACCESS_HOURS_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/staff-access-hours",
    handler: (c) => {
      const shopId = shopWithRight(c, "staff", READ);
      return memberIds(c, shopId).map((id) => memberView(c, shopId, id));
    },
  },
  { method: "PATCH", path: "/v1/shops/{shop}/settings/staff-access-hours/{member}", handler: saveAccess },
  {
    method: "GET",
    path: "/v1/shops/{shop}/settings/staff-access",
    handler: (c) => {
      const v = memberView(c, shopOf(c), c.userId);
      return { type: v.type, starts_at: v.starts_at, ends_at: v.ends_at, is_24_hours: v.is_24_hours };
    },
  },
];
