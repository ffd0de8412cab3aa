// Deleting and restoring shops and accounts. A deleted shop keeps its rows with `deleted_at` set and
// can be restored by its owner for RESTORE_DAYS; an account being deleted keeps signing in, but every
// call other than reading and restoring it is refused with "account_pending_deletion". Blockers are
// whatever a test sets through the control API (the double has no unpaid bills of its own), plus a
// live handover for a shop a test marks so. Destructive calls use up the e-mailed re-authentication
// code. Frames "revoked" tell open tills at once.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import type { DevServer } from "../server.js";
import { codesOf } from "./signInCodes.js";
import { keepPerServer } from "../keep.js";

export const RESTORE_DAYS = 30;
const DAY_MS = 86_400_000;

export interface Blocker {
  code: string;
  message: string;
}

interface DeletionBook {
  /** Blockers by shop id, or by "user:<id>" for an account's own. */
  blockers: Map<string, Blocker[]>;
  /** Shops deleted: when their restore window closes and whether they went with the account. */
  deleted: Map<string, { purgeAfter: number; withAccount: boolean }>;
  /** Accounts being deleted, with their purge time. */
  accounts: Map<string, number>;
}

const books = new WeakMap<DevServer, DeletionBook>();
keepPerServer("deletion", books);

function book(dev: DevServer): DeletionBook {
  let b = books.get(dev);
  if (!b) books.set(dev, (b = { blockers: new Map(), deleted: new Map(), accounts: new Map() }));
  return b;
}

export function resetDeletion(dev: DevServer): void {
  books.delete(dev);
}

/** Control: sets the blockers of a shop (`shop_id`) or of an account (`user_id`). */
export function setDeletionBlockers(dev: DevServer, body: Record<string, unknown>): unknown {
  const key = typeof body.shop_id === "string" ? body.shop_id : typeof body.user_id === "string" ? `user:${body.user_id}` : null;
  if (key === null) throw new ApiFail(400, "bad_request", "shop_id or user_id is required");
  const list = Array.isArray(body.blockers) ? body.blockers.map((x) => obj(x)) : [];
  const blockers = list.map((x) => ({ code: String(x.code ?? ""), message: String(x.message ?? "") }));
  book(dev).blockers.set(key, blockers);
  return { blockers };
}

/** Control: moves a deleted shop's restore window into the past. */
export function closeRestoreWindow(dev: DevServer, shopId: string): unknown {
  const d = book(dev).deleted.get(shopId);
  if (!d) throw new ApiFail(404, "not_found", "That shop is not deleted");
  d.purgeAfter = Date.now() - 1;
  return { ok: true };
}

/** Refuses every call of an account being deleted, except reading the account and restoring it. */
export function refusePendingAccount(dev: DevServer, userId: string, method: string, path: string): void {
  if (!book(dev).accounts.has(userId)) return;
  if ((method === "GET" && path === "/v1/me") || (method === "POST" && path === "/v1/me/restore")) return;
  throw new ApiFail(403, "account_pending_deletion", "This account is being deleted");
}

/** The pending deletion of an account, as GET /v1/me shows it. */
export function accountDeletionOf(dev: DevServer, userId: string): { purge_after: string } | null {
  const at = book(dev).accounts.get(userId);
  return at === undefined ? null : { purge_after: new Date(at).toISOString() };
}

const sameName = (a: string, b: string) => {
  const norm = (s: string) => s.replace(/\s+/g, " ").trim();
  return norm(a) !== "" && norm(a) === norm(b);
};

/** Uses up the re-authentication code in the request's header. */
function spendCode(c: RestContext): void {
  const header = c.req.headers["x-reauth-code"];
  const code = typeof header === "string" ? header.trim() : "";
  if (code === "") throw new ApiFail(403, "reauth_required", "Confirm with the code we e-mailed you.");
  if (!codesOf(c.dev).checkReauth(c.userId, code, true).ok) throw new ApiFail(403, "reauth_invalid", "That code is wrong or has expired.");
}

function ownedShop(c: RestContext, shopId: string): Record<string, unknown> {
  const shop = c.dev.store.getRow("shops", shopId);
  if (!shop || shop.owner_id !== c.userId) throw new ApiFail(403, "not_owner", "Only the shop's owner can do this.");
  return shop;
}

const hasLiveHandover = (blockers: Blocker[]) => blockers.some((b) => b.code === "transfer_live");

function shopBlockers(dev: DevServer, shopId: string): Blocker[] {
  return book(dev).blockers.get(shopId) ?? [];
}

/** Marks the shop deleted and tells the tills that have it open: its owner may restore it. */
function deleteShopNow(dev: DevServer, shopId: string, withAccount: boolean): number {
  const purgeAfter = Date.now() + RESTORE_DAYS * DAY_MS;
  const shop = dev.store.getRow("shops", shopId)!;
  dev.store.write(shopId, (w) => w.upsert("shops", { id: shopId, deleted_at: new Date().toISOString() }));
  book(dev).deleted.set(shopId, { purgeAfter, withAccount });
  dev.realtime.tell((conn) =>
    conn.shopId === shopId
      ? { type: "revoked", scope: "shop", shop_id: shopId, reason: conn.userId === shop.owner_id ? "shop_pending_deletion" : "shop_deleted" }
      : null,
  );
  return purgeAfter;
}

function restoreShopNow(dev: DevServer, shopId: string): void {
  dev.store.write(shopId, (w) => w.upsert("shops", { id: shopId, deleted_at: null }));
  book(dev).deleted.delete(shopId);
}

function liveOwnedShops(c: RestContext): Record<string, unknown>[] {
  return c.dev.store.allRows("shops").filter((s) => s.owner_id === c.userId && s.deleted_at == null);
}

export const DELETION_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/deletion-check",
    handler: (c) => {
      const shopId = shopOf(c);
      const shop = ownedShop(c, shopId);
      const blockers = shopBlockers(c.dev, shopId);
      return { shop_id: shopId, name: shop.name, can_delete: blockers.length === 0, blockers };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}",
    handler: (c) => {
      const shopId = shopOf(c);
      const shop = ownedShop(c, shopId);
      const b = obj(c.body ?? {});
      if (typeof b.confirm_name !== "string" || !sameName(b.confirm_name, String(shop.name ?? ""))) {
        throw new ApiFail(400, "confirm_name_mismatch", "The name doesn't match the shop's.");
      }
      const blockers = shopBlockers(c.dev, shopId);
      if (blockers.length > 0) throw new ApiFail(409, "deletion_blocked", "This shop can't be deleted yet.", { blockers });
      spendCode(c);
      const purgeAfter = deleteShopNow(c.dev, shopId, false);
      return { shop_id: shopId, purge_after: new Date(purgeAfter).toISOString() };
    },
  },
  {
    method: "GET",
    path: "/v1/me/deletion-check",
    handler: (c) => ({
      blockers: book(c.dev).blockers.get(`user:${c.userId}`) ?? [],
      owned_shops: liveOwnedShops(c).map((s) => ({ shop_id: s.id, name: s.name, blockers: shopBlockers(c.dev, String(s.id)) })),
    }),
  },
  {
    method: "DELETE",
    path: "/v1/me",
    handler: (c) => {
      const b = obj(c.body ?? {});
      const asked = new Map<string, string>();
      for (const x of Array.isArray(b.shops) ? b.shops : []) {
        const o = obj(x);
        if (typeof o.shop_id !== "string" || (o.action !== "transfer" && o.action !== "delete")) {
          throw new ApiFail(400, "bad_request", "shops[] needs shop_id and an action of transfer or delete");
        }
        asked.set(o.shop_id, o.action);
      }
      const owned = liveOwnedShops(c);
      const blocked: Blocker[] = [...(book(c.dev).blockers.get(`user:${c.userId}`) ?? [])];
      for (const s of owned) {
        const id = String(s.id);
        const list = shopBlockers(c.dev, id);
        const action = asked.get(id) ?? "delete";
        if (action === "transfer" && !hasLiveHandover(list)) throw new ApiFail(409, "transfer_missing", "Start a handover for that shop first.");
        if (action === "delete") blocked.push(...list.map((x) => ({ ...x, message: `${s.name}: ${x.message}` })));
      }
      if (blocked.length > 0) throw new ApiFail(409, "deletion_blocked", "Your account can't be deleted yet.", { blockers: blocked });
      spendCode(c);
      const purgeAfter = Date.now() + RESTORE_DAYS * DAY_MS;
      for (const s of owned) if ((asked.get(String(s.id)) ?? "delete") === "delete") deleteShopNow(c.dev, String(s.id), true);
      book(c.dev).accounts.set(c.userId, purgeAfter);
      c.dev.realtime.tell((conn) => (conn.userId === c.userId ? { type: "revoked", scope: "user", shop_id: "", reason: "account_deleted" } : null));
      return { purge_after: new Date(purgeAfter).toISOString() };
    },
  },
  {
    method: "POST",
    path: "/v1/me/restore",
    handler: (c) => {
      const b = book(c.dev);
      if (!b.accounts.has(c.userId)) throw new ApiFail(409, "nothing_to_restore", "There's nothing to restore.");
      b.accounts.delete(c.userId);
      for (const [shopId, d] of [...b.deleted]) {
        if (d.withAccount && c.dev.store.getRow("shops", shopId)?.owner_id === c.userId) restoreShopNow(c.dev, shopId);
      }
      return { restored: true };
    },
  },
  {
    method: "GET",
    path: "/v1/me/deleted-shops",
    handler: (c) => {
      const shops = [...book(c.dev).deleted]
        .map(([shopId, d]) => ({ shop: c.dev.store.getRow("shops", shopId), d, shopId }))
        .filter(({ shop, d }) => shop?.owner_id === c.userId && d.purgeAfter > Date.now())
        .map(({ shop, d, shopId }) => ({
          shop_id: shopId,
          name: shop!.name,
          deleted_at: shop!.deleted_at,
          purge_after: new Date(d.purgeAfter).toISOString(),
          with_account: d.withAccount,
        }));
      return { shops };
    },
  },
  {
    method: "POST",
    path: "/v1/me/shops/{shop}/restore",
    handler: (c) => {
      const shopId = c.params.shop;
      const shop = c.dev.store.getRow("shops", shopId);
      const d = book(c.dev).deleted.get(shopId);
      if (!shop || shop.owner_id !== c.userId || !d) throw new ApiFail(409, "nothing_to_restore", "There's nothing to restore.");
      if (d.purgeAfter <= Date.now()) throw new ApiFail(409, "restore_window_closed", "The 30 days to restore have passed.");
      if (d.withAccount) throw new ApiFail(409, "restore_with_account", "This shop comes back when you restore your account.");
      restoreShopNow(c.dev, shopId);
      return { shop_id: shopId, restored: true };
    },
  },
];
