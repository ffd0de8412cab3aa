// Roles and their rights, the shop's staff and invitations. Roles, rights and memberships are shop
// rows, so every change here reaches tills through the change feed; invitations are kept in memory
// per running double and forgotten on the control API's reset.
//
// Who may do what: reading needs the staff resource's READ bit (the owner always may); creating,
// changing and deleting need the matching bit. Nobody but the owner hands out or edits the owner's
// role, changes their own role, or removes people from the shop; the owner's membership is never
// changed. The daily invitation limit is counted here too, against this double's own clock.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { isOwner, permissionsOf, roleOf } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { keepPerServer } from "../keep.js";
import { seesCosts } from "./exportRights.js";

type Json = Record<string, unknown>;

export const INVITES_PER_DAY = 30;
const INVITE_PAGE = 15;
const INVITE_DAYS = 30;
const DAY_MS = 86_400_000;
const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const DELETE = 8;
const OWNER_SLUG = "owner";
const RESOURCES = new Set([
  "sales", "orders", "purchases", "transfers", "expenses", "alerts", "discounts_and_freebies",
  "inventory", "customers", "staff", "reports", "finances", "store_settings",
]);

export interface InviteRecord {
  id: string;
  shopId: string;
  email: string;
  roleId: string;
  locationIds: string[];
  methodIds: string[];
  invitedBy: string;
  createdAt: string;
  status: "pending" | "cancelled" | "accepted" | "declined";
}

const books = new WeakMap<DevServer, Map<string, InviteRecord>>();
keepPerServer("invitations", books);

export function invites(dev: DevServer): Map<string, InviteRecord> {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = new Map()));
  return b;
}

export function resetStaff(dev: DevServer): void {
  books.delete(dev);
}

/** The invitations the double holds for a shop, oldest first (tests read them). */
export function invitesOf(dev: DevServer, shopId: string): InviteRecord[] {
  return [...invites(dev).values()].filter((i) => i.shopId === shopId);
}

const live = (r: Row) => r.deleted_at == null;
const rows = (c: RestContext, table: string, shopId: string) => c.dev.store.allRows(table).filter((r) => r.shop_id === shopId && live(r));

/** The shop, when the caller may use it and their role holds `bits` on the staff resource. */
const shopWith = (c: RestContext, bits: number): string => shopWithRight(c, "staff", bits);

function roleIn(c: RestContext, shopId: string, roleId: string): Row {
  const role = c.dev.store.getRow("roles", roleId);
  if (!role || !live(role) || role.shop_id !== shopId) throw new ApiFail(404, "not_found", "No such role");
  return role;
}

function ownerOnly(c: RestContext, shopId: string, what: string): void {
  if (!isOwner(c, shopId, c.userId)) throw new ApiFail(403, "forbidden", `Only the shop's owner may ${what}`);
}

function roleJson(r: Row): Json {
  return {
    id: r.id, name: r.name, slug: r.slug, is_system: Number(r.is_system ?? 0) === 1, is_mutable: Number(r.is_mutable ?? 1) === 1,
    base_role_id: r.base_role_id ?? null,
  };
}

interface PermissionRecord {
  resource: string;
  actions_mask: number;
  view_own_records: boolean;
  read_window_hours: number | null;
}

/** A records list as sent: known resources only, masks of four bits, windows positive whole hours. */
function recordsOf(v: unknown): PermissionRecord[] {
  if (!Array.isArray(v)) throw new ApiFail(400, "bad_request", "records must be a list");
  const seen = new Set<string>();
  return v.map((x) => {
    const r = obj(x);
    const resource = text(r.resource, "resource");
    if (!RESOURCES.has(resource) || seen.has(resource)) throw new ApiFail(400, "bad_request", `Unknown or repeated resource ${resource}`);
    seen.add(resource);
    const mask = Number(r.actions_mask);
    if (!Number.isInteger(mask) || mask < 0 || mask > 15) throw new ApiFail(400, "bad_request", "actions_mask must be 0 to 15");
    const hours = r.read_window_hours == null ? null : Number(r.read_window_hours);
    if (hours !== null && !(Number.isInteger(hours) && hours > 0)) throw new ApiFail(400, "bad_request", "read_window_hours must be a positive whole number");
    // The discounts right can always be read and never deleted, whatever the editor sent.
    const actions = resource === "discounts_and_freebies" ? (mask | READ) & ~DELETE : mask;
    return { resource, actions_mask: actions, view_own_records: r.view_own_records === true || r.view_own_records === 1, read_window_hours: hours };
  });
}

function writeRecords(c: RestContext, shopId: string, roleId: string, records: PermissionRecord[]): void {
  const old = c.dev.store.allRows("role_permissions").filter((p) => p.role_id === roleId && live(p));
  c.dev.store.write(shopId, (w) => {
    for (const rec of records) {
      const existing = old.find((p) => p.resource === rec.resource);
      w.upsert("role_permissions", {
        id: existing?.id ?? randomUUID(), role_id: roleId, resource: rec.resource, actions_mask: rec.actions_mask,
        view_own_records: rec.view_own_records ? 1 : 0, read_window_hours: rec.read_window_hours, is_system: 0, shop_id: shopId,
      });
    }
  });
}

function editableRole(c: RestContext, shopId: string, roleId: string): Row {
  const role = roleIn(c, shopId, roleId);
  if (Number(role.is_mutable ?? 1) !== 1 || role.slug === OWNER_SLUG) throw new ApiFail(409, "conflict", "This role can't be changed");
  return role;
}

// ---- staff ----------------------------------------------------------------------------------------

function membershipOf(c: RestContext, shopId: string, userId: string): Row | null {
  return rows(c, "shop_members", shopId).find((m) => m.user_id === userId) ?? null;
}

/** The 30 days the staff figures cover: today at the double's clock (UTC) and the 29 before it, oldest first. */
function last30Days(c: RestContext): string[] {
  const today = Date.parse(c.dev.store.nowIso().slice(0, 10));
  return Array.from({ length: 30 }, (_, i) => new Date(today - (29 - i) * DAY_MS).toISOString().slice(0, 10));
}

interface DayFigures {
  date: string;
  total_sales: number;
  total_orders: number;
  total_profit: number;
}

/** A member's figures for each of the last 30 days (every location summed), days without sales as zeros.
 * Profit is made from what goods cost: a caller who may not see costs gets it as 0. */
function performanceOf(c: RestContext, shopId: string, userId: string): DayFigures[] {
  const costs = seesCosts(c, shopId);
  const days = new Map(last30Days(c).map((date) => [date, { date, total_sales: 0, total_orders: 0, total_profit: 0 }]));
  for (const d of rows(c, "daily_staff_sales", shopId)) {
    const day = d.staff_id === userId ? days.get(String(d.date).slice(0, 10)) : undefined;
    if (!day) continue;
    day.total_sales += Number(d.total_sales ?? 0);
    day.total_orders += Number(d.total_orders ?? 0);
    if (costs) day.total_profit += Number(d.total_profit ?? 0);
  }
  return [...days.values()];
}

function salesFigures(c: RestContext, shopId: string, userId: string): { totalSales: number; totalOrders: number; totalProfit: number } {
  const days = performanceOf(c, shopId, userId);
  return {
    totalSales: days.reduce((n, d) => n + d.total_sales, 0),
    totalOrders: days.reduce((n, d) => n + d.total_orders, 0),
    totalProfit: days.reduce((n, d) => n + d.total_profit, 0),
  };
}

function memberRow(c: RestContext, shopId: string, m: Row): Json {
  const user = c.dev.store.getRow("users", String(m.user_id)) ?? {};
  const role = roleOf(c, shopId, String(m.user_id));
  return {
    id: m.user_id, fullName: user.full_name ?? "", email: user.email ?? "", phone: user.phone_number ?? null, address: user.address ?? null,
    roleId: role?.id ?? null, roleName: role?.name ?? null, isActive: Number(m.is_active ?? 1) === 1,
    isOwner: isOwner(c, shopId, String(m.user_id)), ...salesFigures(c, shopId, String(m.user_id)),
  };
}

function memberOf(c: RestContext, shopId: string): Row {
  const m = membershipOf(c, shopId, c.params.member);
  if (!m) throw new ApiFail(404, "not_found", "No such member");
  return m;
}

function ids(v: unknown, what: string): string[] {
  if (!Array.isArray(v) || v.some((x) => typeof x !== "string" || x === "")) throw new ApiFail(400, "bad_request", `${what} must be a list of ids`);
  return [...new Set(v as string[])];
}

/** Sets a member's assignments of one kind: the listed ids on, every other live one off. */
function assign(c: RestContext, shopId: string, userId: string, table: "member_locations" | "member_payment_methods", column: string, chosen: string[], known: Set<string>): void {
  if (chosen.some((id) => !known.has(id))) throw new ApiFail(400, "bad_request", "Unknown id in the assignment");
  const current = rows(c, table, shopId).filter((r) => r.user_id === userId);
  c.dev.store.write(shopId, (w) => {
    for (const row of current) {
      const on = chosen.includes(String(row[column]));
      if ((Number(row.is_active ?? 1) === 1) !== on) w.upsert(table, { id: row.id, is_active: on ? 1 : 0 });
    }
    for (const id of chosen) {
      if (current.some((r) => r[column] === id)) continue;
      w.upsert(table, { id: randomUUID(), shop_id: shopId, user_id: userId, [column]: id, is_default: 0, is_active: 1 });
    }
  });
}

function changeMember(c: RestContext): Json {
  const b = obj(c.body);
  const keys = ["role_id", "is_active", "location_ids", "payment_method_ids"].filter((k) => k in b);
  if (keys.length !== 1) throw new ApiFail(400, "bad_request", "Send one of role_id, is_active, location_ids, payment_method_ids");
  const shopId = shopWith(c, UPDATE);
  const m = memberOf(c, shopId);
  const userId = String(m.user_id);
  const targetIsOwner = isOwner(c, shopId, userId);
  const { store } = c.dev;
  switch (keys[0]) {
    case "role_id": {
      const role = roleIn(c, shopId, text(b.role_id, "role_id"));
      if (targetIsOwner) throw new ApiFail(409, "conflict", "The owner's role can't be changed");
      if (role.slug === OWNER_SLUG || userId === c.userId) ownerOnly(c, shopId, "give this role");
      const link = rows(c, "user_shop_roles", shopId).find((r) => r.user_id === userId);
      store.write(shopId, (w) => w.upsert("user_shop_roles", { id: link?.id ?? randomUUID(), user_id: userId, shop_id: shopId, role_id: role.id }));
      return { ok: true, role: roleJson(role) };
    }
    case "is_active": {
      if (typeof b.is_active !== "boolean") throw new ApiFail(400, "bad_request", "is_active must be true or false");
      if (targetIsOwner) throw new ApiFail(409, "conflict", "The owner can't be suspended");
      if (userId === c.userId) throw new ApiFail(409, "conflict", "You can't suspend yourself");
      store.write(shopId, (w) => w.upsert("shop_members", { id: m.id, is_active: b.is_active ? 1 : 0 }));
      return { ok: true };
    }
    case "location_ids": {
      const known = new Set(rows(c, "shop_locations", shopId).map((l) => String(l.id)));
      assign(c, shopId, userId, "member_locations", "location_id", ids(b.location_ids, "location_ids"), known);
      return { ok: true };
    }
    default: {
      const known = new Set(rows(c, "shop_payment_methods", shopId).map((p) => String(p.id)));
      assign(c, shopId, userId, "member_payment_methods", "method_id", ids(b.payment_method_ids, "payment_method_ids"), known);
      return { ok: true };
    }
  }
}

function staffPage(c: RestContext): Json {
  const shopId = shopWith(c, READ);
  const q = c.url.searchParams;
  const limit = Math.min(100, Math.max(1, Number(q.get("limit") ?? 20) || 20));
  const page = Math.max(1, Number(q.get("page") ?? 1) || 1);
  const search = (q.get("search") ?? "").trim().toLowerCase();
  let list = rows(c, "shop_members", shopId).map((m) => memberRow(c, shopId, m));
  if (search) list = list.filter((r) => String(r.fullName).toLowerCase().includes(search) || String(r.email).toLowerCase().includes(search));
  const roleId = q.get("role_id");
  if (roleId) list = list.filter((r) => r.roleId === roleId);
  const status = q.get("status");
  if (status === "active") list = list.filter((r) => r.isActive);
  if (status === "inactive") list = list.filter((r) => !r.isActive);
  const perf = q.get("performance");
  if (perf === "has-sales") list = list.filter((r) => Number(r.totalOrders) > 0);
  if (perf === "no-sales") list = list.filter((r) => Number(r.totalOrders) === 0);
  // Nor is the list ordered by profit for who may not see it: the order would tell it.
  const keys = seesCosts(c, shopId) ? ["name", "totalSales", "totalOrders", "totalProfit"] : ["name", "totalSales", "totalOrders"];
  const sortKey = keys.includes(q.get("sort_key") ?? "") ? q.get("sort_key")! : "name";
  const dir = q.get("sort_dir") === "desc" ? -1 : 1;
  list.sort((a, b) =>
    dir * (sortKey === "name" ? String(a.fullName).localeCompare(String(b.fullName)) : Number(a[sortKey]) - Number(b[sortKey])) ||
    String(a.id).localeCompare(String(b.id)),
  );
  const start = (page - 1) * limit;
  return { data: list.slice(start, start + limit), has_more: list.length > start + limit };
}

function memberDetail(c: RestContext): Json {
  const shopId = shopWith(c, READ);
  const m = memberOf(c, shopId);
  const userId = String(m.user_id);
  const mine = (table: string) => rows(c, table, shopId).filter((r) => r.user_id === userId && Number(r.is_active ?? 1) === 1);
  return {
    ...memberRow(c, shopId, m),
    performance: performanceOf(c, shopId, userId),
    locations: mine("member_locations").map((l) => ({ location_id: l.location_id, is_default: Number(l.is_default ?? 0) === 1 })),
    payment_methods: mine("member_payment_methods").map((p) => ({ method_id: p.method_id, is_default: Number(p.is_default ?? 0) === 1 })),
  };
}

function removeMember(c: RestContext): Json {
  const shopId = shopOf(c);
  ownerOnly(c, shopId, "remove people from the shop");
  const m = memberOf(c, shopId);
  const userId = String(m.user_id);
  if (isOwner(c, shopId, userId)) throw new ApiFail(409, "conflict", "The owner can't be removed");
  const stamp = c.dev.store.nowIso();
  c.dev.store.write(shopId, (w) => {
    for (const table of ["shop_members", "user_shop_roles", "member_locations", "member_payment_methods"]) {
      for (const r of rows(c, table, shopId).filter((x) => x.user_id === userId)) w.upsert(table, { id: r.id, deleted_at: stamp });
    }
  });
  return { ok: true };
}

// ---- invitations ----------------------------------------------------------------------------------

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function invite(c: RestContext): Json {
  const shopId = shopWith(c, CREATE);
  const b = obj(c.body);
  const email = text(b.email, "email").trim().toLowerCase();
  if (!EMAIL.test(email)) throw new ApiFail(400, "bad_request", "That email address doesn't look right");
  const role = roleIn(c, shopId, text(b.role_id, "role_id"));
  if (role.slug === OWNER_SLUG) ownerOnly(c, shopId, "invite someone with this role");
  const locations = b.assigned_location_ids == null ? [] : ids(b.assigned_location_ids, "assigned_location_ids");
  const methods = b.assigned_payment_method_ids == null ? [] : ids(b.assigned_payment_method_ids, "assigned_payment_method_ids");
  const now = c.dev.store.nowIso();
  const today = now.slice(0, 10);
  const sentToday = invitesOf(c.dev, shopId).filter((i) => i.createdAt.slice(0, 10) === today).length;
  if (sentToday >= INVITES_PER_DAY) {
    throw new ApiFail(429, "invite_limit", `You've reached the daily invite limit (${INVITES_PER_DAY}) for this shop.`);
  }
  const pending = invitesOf(c.dev, shopId).find((i) => i.email === email && i.status === "pending");
  if (pending) throw new ApiFail(409, "conflict", "This email already has a pending invite");
  const rec: InviteRecord = {
    id: randomUUID(), shopId, email, roleId: String(role.id), locationIds: locations, methodIds: methods, invitedBy: c.userId,
    createdAt: now, status: "pending",
  };
  invites(c.dev).set(rec.id, rec);
  return { ok: true, invite_id: rec.id };
}

function inviteList(c: RestContext): Json {
  const shopId = shopWith(c, READ);
  const q = c.url.searchParams;
  const limit = Math.min(100, Math.max(1, Number(q.get("limit") ?? INVITE_PAGE) || INVITE_PAGE));
  const page = Math.max(1, Number(q.get("page") ?? 1) || 1);
  const search = (q.get("search") ?? "").trim().toLowerCase();
  const since = Date.parse(c.dev.store.nowIso()) - INVITE_DAYS * DAY_MS;
  const list = invitesOf(c.dev, shopId)
    .filter((i) => i.status === "pending" && Date.parse(i.createdAt) >= since && (!search || i.email.includes(search)))
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt) || b.id.localeCompare(a.id))
    .map((i) => ({
      id: i.id, email: i.email, role_id: i.roleId, role_name: c.dev.store.getRow("roles", i.roleId)?.name ?? null, created_at: i.createdAt,
      status: i.status,
    }));
  const start = (page - 1) * limit;
  return { data: list.slice(start, start + limit), has_more: list.length > start + limit };
}

function cancelInvite(c: RestContext): Json {
  const shopId = shopWith(c, DELETE);
  const rec = invites(c.dev).get(c.params.invite);
  if (!rec || rec.shopId !== shopId || rec.status !== "pending") throw new ApiFail(404, "not_found", "No such invite");
  rec.status = "cancelled";
  return { ok: true };
}

// ---- routes ---------------------------------------------------------------------------------------

const base = "/v1/shops/{shop}";

export const STAFF_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: `${base}/roles`,
    handler: (c) => {
      const shopId = shopWith(c, READ);
      const list = rows(c, "roles", shopId).sort((a, b) => Number(b.is_system ?? 0) - Number(a.is_system ?? 0) || String(a.name).localeCompare(String(b.name)));
      return { data: list.map(roleJson) };
    },
  },
  {
    method: "POST",
    path: `${base}/roles`,
    handler: (c) => {
      const shopId = shopWith(c, CREATE);
      const b = obj(c.body);
      const name = text(typeof b.name === "string" ? b.name.trim() : b.name, "name");
      const slug = text(b.slug, "slug");
      if (!/^[a-z0-9-]+$/.test(slug) || slug === OWNER_SLUG) throw new ApiFail(400, "bad_request", "slug may hold only a-z, 0-9 and -");
      if (rows(c, "roles", shopId).some((r) => r.slug === slug)) throw new ApiFail(409, "conflict", "A role with this slug exists");
      const baseId = typeof b.base_role_id === "string" && b.base_role_id !== "" ? roleIn(c, shopId, b.base_role_id).id : null;
      const records = b.records == null ? [] : recordsOf(b.records);
      const id = randomUUID();
      c.dev.store.write(shopId, (w) => w.upsert("roles", { id, shop_id: shopId, name, slug, is_system: 0, is_mutable: 1, base_role_id: baseId }));
      writeRecords(c, shopId, id, records);
      return { status: 201, body: { role_id: id } };
    },
  },
  {
    method: "PATCH",
    path: `${base}/roles/{role}`,
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const b = obj(c.body);
      const name = text(typeof b.name === "string" ? b.name.trim() : b.name, "name");
      const role = editableRole(c, shopId, c.params.role);
      c.dev.store.write(shopId, (w) => w.upsert("roles", { id: role.id, name }));
      return { ok: true };
    },
  },
  {
    method: "DELETE",
    path: `${base}/roles/{role}`,
    handler: (c) => {
      const shopId = shopWith(c, DELETE);
      const role = editableRole(c, shopId, c.params.role);
      if (Number(role.is_system ?? 0) === 1) throw new ApiFail(409, "conflict", "A built-in role can't be deleted");
      if (rows(c, "user_shop_roles", shopId).some((r) => r.role_id === role.id)) throw new ApiFail(409, "conflict", "Move its staff to another role first");
      const stamp = c.dev.store.nowIso();
      const perms = c.dev.store.allRows("role_permissions").filter((p) => p.role_id === role.id && live(p));
      c.dev.store.write(shopId, (w) => {
        for (const p of perms) w.upsert("role_permissions", { id: p.id, deleted_at: stamp });
        w.upsert("roles", { id: role.id, deleted_at: stamp });
      });
      return { ok: true };
    },
  },
  {
    method: "GET",
    path: `${base}/roles/{role}/permissions`,
    handler: (c) => {
      const shopId = shopWith(c, READ);
      const role = roleIn(c, shopId, c.params.role);
      // The row ids let a device mirror the records onto the very rows its sync will later update.
      const rowIds = new Map(c.dev.store.allRows("role_permissions").filter((p) => p.role_id === role.id && live(p)).map((p) => [p.resource, p.id]));
      return { data: permissionsOf(c, role).map((p) => ({ id: rowIds.get(p.resource), ...p })) };
    },
  },
  {
    method: "PUT",
    path: `${base}/roles/{role}/permissions`,
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const role = editableRole(c, shopId, c.params.role);
      writeRecords(c, shopId, String(role.id), recordsOf(obj(c.body).records));
      return { ok: true };
    },
  },
  { method: "GET", path: `${base}/staff?…`, handler: staffPage },
  {
    method: "GET",
    path: `${base}/staff/setup`,
    handler: (c) => {
      const shopId = shopWith(c, READ);
      return {
        roles: rows(c, "roles", shopId).map(roleJson),
        locations: rows(c, "shop_locations", shopId).filter((l) => Number(l.is_archived ?? 0) !== 1).map((l) => ({ id: l.id, name: l.name, is_default: Number(l.is_default ?? 0) === 1 })),
        payment_methods: rows(c, "shop_payment_methods", shopId).filter((p) => Number(p.is_active ?? 1) === 1).map((p) => ({ id: p.id, name: p.name, is_default: Number(p.is_default ?? 0) === 1 })),
      };
    },
  },
  { method: "GET", path: `${base}/staff/{member}`, handler: memberDetail },
  { method: "PATCH", path: `${base}/staff/{member}`, handler: changeMember },
  { method: "DELETE", path: `${base}/staff/{member}`, handler: removeMember },
  { method: "POST", path: `${base}/staff/invites`, handler: invite },
  { method: "GET", path: `${base}/staff/invites?…`, handler: inviteList },
  { method: "DELETE", path: `${base}/staff/invites/{invite}`, handler: cancelInvite },
];
