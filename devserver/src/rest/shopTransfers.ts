// Shop handovers (a shop's ownership passed to someone who works in it), kept in memory per server
// and emptied by /reset. An offer waits for the person to accept; an accepted one hands the shop over
// once its waiting period has passed, in one write of the shop row and both people's roles, so every
// till learns of it through the change feed. Time is the double's own handover clock, which a control
// call moves on so tests need not wait 72 hours.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { shopOf } from "../restArgs.js";
import { isOwner } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { codesOf } from "./signInCodes.js";
import { keepPerServer } from "../keep.js";

export const HANDOVER_WAIT_MS = 72 * 3_600_000;
/** An offer nobody answered lapses after a week. */
export const OFFER_TTL_MS = 7 * 24 * 3_600_000;

type Status = "pending" | "accepted" | "completed" | "declined" | "cancelled" | "expired";

interface ShopTransfer {
  id: string;
  shopId: string;
  fromUserId: string;
  toUserId: string;
  status: Status;
  createdAt: number;
  effectiveAt: number | null;
}

interface Book {
  list: ShopTransfer[];
  /** How far the handover clock runs ahead of the wall clock. */
  aheadMs: number;
}

const books = new WeakMap<DevServer, Book>();
keepPerServer("shop-transfers", books);

function bookOf(dev: DevServer): Book {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = { list: [], aheadMs: 0 }));
  return b;
}

export function resetShopTransfers(dev: DevServer): void {
  books.delete(dev);
}

const nowOf = (dev: DevServer) => Date.now() + bookOf(dev).aheadMs;
const live = (t: ShopTransfer) => t.status === "pending" || t.status === "accepted";

function nameOf(dev: DevServer, userId: string): string {
  const u = dev.store.getRow("users", userId);
  const name = typeof u?.full_name === "string" ? u.full_name.trim() : "";
  return name || (typeof u?.email === "string" ? u.email : "Someone");
}

function roleRowOf(dev: DevServer, shopId: string, userId: string): Row | null {
  return dev.store.allRows("user_shop_roles").find((r) => r.shop_id === shopId && r.user_id === userId && r.deleted_at == null) ?? null;
}

/** The new owner takes the owner's role and the old owner the role the new owner had. */
function handOver(dev: DevServer, t: ShopTransfer): void {
  const shop = dev.store.getRow("shops", t.shopId);
  if (!shop || shop.deleted_at != null) return;
  const fromRole = roleRowOf(dev, t.shopId, t.fromUserId);
  const toRole = roleRowOf(dev, t.shopId, t.toUserId);
  dev.store.write(t.shopId, (w) => {
    w.upsert("shops", { id: t.shopId, owner_id: t.toUserId });
    if (fromRole && toRole) {
      w.upsert("user_shop_roles", { id: fromRole.id, role_id: toRole.role_id });
      w.upsert("user_shop_roles", { id: toRole.id, role_id: fromRole.role_id });
    }
  });
}

/** Moves offers and accepted handovers on by the handover clock. */
function settle(dev: DevServer): void {
  const now = nowOf(dev);
  for (const t of bookOf(dev).list) {
    if (t.status === "pending" && now - t.createdAt >= OFFER_TTL_MS) t.status = "expired";
    if (t.status === "accepted" && t.effectiveAt !== null && now >= t.effectiveAt) {
      t.status = "completed";
      handOver(dev, t);
    }
  }
}

/** Control call: the handover clock moves on (default: just past the waiting period), and handovers settle. */
export function moveHandoverClock(dev: DevServer, ms: unknown): { ahead_ms: number } {
  const step = ms === undefined ? HANDOVER_WAIT_MS + 60_000 : ms;
  if (typeof step !== "number" || !Number.isFinite(step) || step < 0) throw new ApiFail(400, "bad_request", "ms must be a number of 0 or more");
  bookOf(dev).aheadMs += step;
  settle(dev);
  return { ahead_ms: bookOf(dev).aheadMs };
}

function shown(dev: DevServer, t: ShopTransfer): Record<string, unknown> {
  return {
    id: t.id, status: t.status, shop_id: t.shopId, shop_name: String(dev.store.getRow("shops", t.shopId)?.name ?? ""),
    from_user_id: t.fromUserId, from_name: nameOf(dev, t.fromUserId), to_user_id: t.toUserId, to_name: nameOf(dev, t.toUserId),
    created_at: new Date(t.createdAt).toISOString(), effective_at: t.effectiveAt === null ? null : new Date(t.effectiveAt).toISOString(),
    hold_note: null,
  };
}

function reauth(c: RestContext): void {
  const header = c.req.headers["x-reauth-code"];
  const code = typeof header === "string" ? header.trim() : "";
  if (code === "") throw new ApiFail(403, "reauth_required", "Confirm with the code we e-mailed you.");
  if (!/^\d{6}$/.test(code) || !codesOf(c.dev).checkReauth(c.userId, code, true).ok) {
    throw new ApiFail(403, "reauth_invalid", "That code is wrong or has expired.");
  }
}

function ownedShop(c: RestContext): string {
  const shopId = shopOf(c);
  if (!isOwner(c, shopId, c.userId)) throw new ApiFail(403, "not_owner", "Only the shop's owner can do this.");
  return shopId;
}

function offerOf(c: RestContext): ShopTransfer {
  settle(c.dev);
  const t = bookOf(c.dev).list.find((x) => x.id === c.params.transfer && x.toUserId === c.userId);
  if (!t) throw new ApiFail(404, "transfer_not_found", "That handover no longer exists.");
  if (t.status === "expired") throw new ApiFail(409, "transfer_expired", "That offer has expired.");
  if (t.status !== "pending") throw new ApiFail(409, "transfer_closed", "That handover has already ended.");
  return t;
}

function shopList(c: RestContext, shopId: string): Record<string, unknown> {
  const mine = bookOf(c.dev).list.filter((t) => t.shopId === shopId).sort((a, b) => b.createdAt - a.createdAt);
  const current = mine.find(live) ?? null;
  return { live: current ? shown(c.dev, current) : null, transfers: mine.map((t) => shown(c.dev, t)) };
}

export const SHOP_TRANSFER_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/ownership-transfers",
    handler: (c) => {
      const shopId = ownedShop(c);
      settle(c.dev);
      return shopList(c, shopId);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/ownership-transfers",
    handler: (c) => {
      const shopId = ownedShop(c);
      const body = (c.body ?? {}) as Record<string, unknown>;
      const to = typeof body.to_user_id === "string" ? body.to_user_id : "";
      if (to === "") throw new ApiFail(400, "bad_request", "to_user_id is required");
      if (to === c.userId) throw new ApiFail(409, "transfer_to_self", "You already own this shop.");
      const member = c.dev.store
        .allRows("shop_members")
        .some((m) => m.shop_id === shopId && m.user_id === to && m.deleted_at == null && Number(m.is_active ?? 1) !== 0);
      if (!member) throw new ApiFail(409, "transfer_not_member", "Pick someone who works in this shop.");
      settle(c.dev);
      if (bookOf(c.dev).list.some((t) => t.shopId === shopId && live(t))) {
        throw new ApiFail(409, "transfer_exists", "This shop already has a handover in progress.");
      }
      reauth(c);
      const t: ShopTransfer = { id: randomUUID(), shopId, fromUserId: c.userId, toUserId: to, status: "pending", createdAt: nowOf(c.dev), effectiveAt: null };
      bookOf(c.dev).list.push(t);
      return { status: 201, body: shown(c.dev, t) };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/ownership-transfers/{transfer}",
    handler: (c) => {
      const shopId = ownedShop(c);
      settle(c.dev);
      const t = bookOf(c.dev).list.find((x) => x.id === c.params.transfer && x.shopId === shopId);
      if (!t) throw new ApiFail(404, "transfer_not_found", "That handover no longer exists.");
      if (!live(t)) throw new ApiFail(409, "transfer_closed", "That handover has already ended.");
      t.status = "cancelled";
      return shown(c.dev, t);
    },
  },
  {
    method: "GET",
    path: "/v1/me/ownership-transfers",
    handler: (c) => {
      settle(c.dev);
      const mine = bookOf(c.dev).list.filter((t) => t.toUserId === c.userId).sort((a, b) => b.createdAt - a.createdAt);
      return { transfers: mine.map((t) => shown(c.dev, t)) };
    },
  },
  {
    method: "POST",
    path: "/v1/me/ownership-transfers/{transfer}/accept",
    handler: (c) => {
      const t = offerOf(c);
      reauth(c);
      t.status = "accepted";
      t.effectiveAt = nowOf(c.dev) + HANDOVER_WAIT_MS;
      return shown(c.dev, t);
    },
  },
  {
    method: "POST",
    path: "/v1/me/ownership-transfers/{transfer}/decline",
    handler: (c) => {
      const t = offerOf(c);
      t.status = "declined";
      return shown(c.dev, t);
    },
  },
];
