// The invited person's side of invitations: their pending invitations, accepting (which makes them a
// member of the shop with the invited role, locations and payment methods) and declining. Only the
// account the invitation was sent to may answer it; to anyone else it does not exist.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import type { Row } from "../store.js";
import { invites, type InviteRecord } from "./staff.js";

type Json = Record<string, unknown>;

const INVITE_DAYS = 30;
const DAY_MS = 86_400_000;

const emailOf = (c: RestContext) => String(c.dev.store.getRow("users", c.userId)?.email ?? "").trim().toLowerCase();
const live = (r: Row) => r.deleted_at == null;

function openFor(c: RestContext, rec: InviteRecord | undefined): rec is InviteRecord {
  if (!rec || rec.status !== "pending" || rec.email !== emailOf(c)) return false;
  const shop = c.dev.store.getRow("shops", rec.shopId);
  return !!shop && live(shop) && Date.parse(rec.createdAt) >= Date.parse(c.dev.store.nowIso()) - INVITE_DAYS * DAY_MS;
}

function myInvites(c: RestContext): Json {
  const list = [...invites(c.dev).values()]
    .filter((i) => openFor(c, i))
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
    .map((i) => ({
      id: i.id,
      shop_id: i.shopId,
      shop_name: c.dev.store.getRow("shops", i.shopId)?.name ?? "",
      invited_by: c.dev.store.getRow("users", i.invitedBy)?.full_name ?? "",
      role_name: c.dev.store.getRow("roles", i.roleId)?.name ?? "",
      created_at: i.createdAt,
    }));
  return { invites: list };
}

function accept(c: RestContext): Json {
  const rec = invites(c.dev).get(c.params.invite);
  if (!openFor(c, rec)) throw new ApiFail(404, "not_found", "This invite has expired or was withdrawn");
  const { store } = c.dev;
  const membership = store.allRows("shop_members").find((m) => m.shop_id === rec.shopId && m.user_id === c.userId && live(m));
  if (membership && Number(membership.is_active ?? 1) === 0) throw new ApiFail(403, "member_suspended", "Your access to this shop is suspended");
  if (membership || store.getRow("shops", rec.shopId)?.owner_id === c.userId) {
    rec.status = "accepted";
    throw new ApiFail(409, "already_member", "Already a member of this shop");
  }
  const locations = rec.locationIds.length
    ? rec.locationIds
    : store.allRows("shop_locations").filter((l) => l.shop_id === rec.shopId && live(l) && Number(l.is_default ?? 0) === 1).map((l) => String(l.id));
  store.write(rec.shopId, (w) => {
    w.upsert("shop_members", { id: randomUUID(), user_id: c.userId, shop_id: rec.shopId, is_active: 1 });
    w.upsert("user_shop_roles", { id: randomUUID(), user_id: c.userId, shop_id: rec.shopId, role_id: rec.roleId });
    locations.forEach((id, i) =>
      w.upsert("member_locations", { id: randomUUID(), shop_id: rec.shopId, user_id: c.userId, location_id: id, is_default: i === 0 ? 1 : 0, is_active: 1 }),
    );
    rec.methodIds.forEach((id, i) =>
      w.upsert("member_payment_methods", { id: randomUUID(), shop_id: rec.shopId, user_id: c.userId, method_id: id, is_default: i === 0 ? 1 : 0, is_active: 1 }),
    );
  });
  rec.status = "accepted";
  return { ok: true, shop_id: rec.shopId };
}

function decline(c: RestContext): Json {
  const rec = invites(c.dev).get(c.params.invite);
  if (!openFor(c, rec)) throw new ApiFail(404, "not_found", "No such invite");
  rec.status = "declined";
  return { ok: true };
}

export const INVITE_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/me/invites", handler: myInvites },
  { method: "POST", path: "/v1/invites/{invite}/accept", handler: accept },
  { method: "DELETE", path: "/v1/invites/{invite}", handler: decline },
];
