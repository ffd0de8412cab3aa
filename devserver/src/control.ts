// The control API under /__control/: development sign-in, inspection, server-side changes and
// fault injection. It exists for tests and local development only; the server listens on
// 127.0.0.1 alone, and control calls are not written to the request log.

import type { IncomingMessage, ServerResponse } from "node:http";
import { ApiFail, envelope, parseJsonBody, readBody } from "./http.js";
import type { DevServer } from "./server.js";
import type { Row } from "./store.js";
import { toSyncEvent } from "./store.js";
import { resetPins, setTillWindow } from "./rest_pins.js";
import { resetFavourites } from "./rest/favourites.js";
import { resetLabelDesigns } from "./rest/labels.js";
import { resetPartners, setPartner } from "./rest/startup.js";
import { resetVoids } from "./rest/voids.js";
import { resetCashCounts } from "./rest/cashCounts.js";
import { resetShopSettings } from "./rest/shopSettings.js";
import { resetStorefront } from "./rest/storefront.js";
import { resetOrganise } from "./rest/categoryOrganise.js";
import { resetStaff } from "./rest/staff.js";
import { publishLegal, resetLegal } from "./rest/legal.js";
import { receiptEmailsOf, resetReceiptEmails } from "./rest/receiptEmails.js";
import { handoversOf, resetHandovers } from "./rest/handovers.js";
import { resetAsks } from "./rest/asks.js";
import { resetExports } from "./rest/exports.js";
import { resetStockTakes } from "./rest/stockTakes.js";
import { resetUploads } from "./uploadStore.js";
import { resetOffers } from "./rest/campaigns.js";
import { placeOnlineOrder, resetOnlineOrders, resetOrderPush } from "./rest/onlineOrders.js";
import { resetReviews } from "./rest/reviews.js";
import { resetSupportTickets, supportTicketsOf } from "./rest/supportTickets.js";
import { deviceSessionsOf, resetActivity, setClockSkew } from "./rest/deviceSessions.js";
import { resetWallet } from "./rest/wallet.js";
import { clearUpdateOffer, setUpdateOffer } from "./updates.js";
import { resetGoLive } from "./rest/goLive.js";
import { moveHandoverClock, resetShopTransfers } from "./rest/shopTransfers.js";
import { closeRestoreWindow, resetDeletion, setDeletionBlockers } from "./rest/deletion.js";

type Json = Record<string, unknown>;

function send(res: ServerResponse, status: number, body: unknown): void {
  const text = JSON.stringify(body);
  res.writeHead(status, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

function obj(v: unknown): Json {
  if (v === undefined) return {};
  if (typeof v !== "object" || v === null || Array.isArray(v)) throw new ApiFail(400, "bad_request", "Body must be a JSON object");
  return v as Json;
}

function defaultShop(dev: DevServer): string {
  const shops = dev.store.allRows("shops");
  if (shops.length === 0) throw new ApiFail(400, "bad_request", "The seed has no shop");
  return String(shops[0].id);
}

export async function handleControl(dev: DevServer, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  const method = req.method ?? "GET";
  const path = url.pathname.slice("/__control".length);
  try {
    const body = obj(parseJsonBody(await readBody(req)));
    const out = route(dev, method, path, url.searchParams, body);
    send(res, 200, out);
  } catch (e) {
    if (!(e instanceof ApiFail)) throw e;
    send(res, e.status, envelope(e.code, e.message));
  }
}

function route(dev: DevServer, method: string, path: string, q: URLSearchParams, body: Json): unknown {
  const { store } = dev;
  const key = `${method} ${path}`;
  switch (key) {
    case "POST /legal/publish":
      return publishLegal(dev, body);
    case "POST /dev-sign-in":
      return devSignIn(dev, body);
    case "POST /revoke-token": {
      const t = typeof body.token === "string" ? body.token : typeof body.token_id === "string" ? body.token_id : null;
      if (t === null) throw new ApiFail(400, "bad_request", "token or token_id is required");
      return { revoked: dev.tokens.revoke(t) };
    }
    case "GET /seed": {
      const shops = store.allRows("shops");
      const users = store.allRows("users");
      return {
        shops: shops.map((s) => ({ id: s.id, name: s.name, owner_id: s.owner_id })),
        users: users.map((u) => ({ id: u.id, full_name: u.full_name, email: u.email, shops: store.shopsOf(String(u.id)) })),
        current_lsn: store.currentLsn,
      };
    }
    case "POST /reset":
      // Back to the seeded shop; faults, rules and the log go too, so the next test starts clean.
      dev.releaseHung();
      dev.faults.clear();
      dev.pushRules.clear();
      dev.recentPushes.clear();
      dev.log.clear();
      store.reset();
      resetPins(dev);
      resetStaff(dev);
      resetLegal(dev);
      resetActivity(dev);
      resetFavourites(dev);
      resetLabelDesigns(dev);
      resetPartners(dev);
      resetVoids(dev);
      resetCashCounts(dev);
      resetShopSettings(dev);
      resetReceiptEmails(dev);
      resetHandovers(dev);
      resetAsks(dev);
      resetExports(dev);
      resetStorefront(dev);
      resetOrganise(dev);
      resetStockTakes(dev);
      resetUploads(dev);
      resetOffers(dev);
      resetWallet(dev);
      resetOnlineOrders(dev);
      resetOrderPush(dev);
      resetReviews(dev);
      clearUpdateOffer(dev);
      resetGoLive(dev);
      resetShopTransfers(dev);
      resetSupportTickets(dev);
      resetDeletion(dev);
      dev.realtime.resyncAll();
      return { current_lsn: store.currentLsn };
    case "GET /receipt-emails":
      return { emails: receiptEmailsOf(dev) };
    case "GET /handovers":
      return { handovers: handoversOf(dev) };
    case "GET /faults":
      return { faults: dev.faults.all() };
    case "POST /faults":
      return dev.faults.add(body);
    case "DELETE /faults":
      dev.faults.clear();
      dev.releaseHung();
      return { cleared: true };
    case "GET /push-rules":
      return { rules: dev.pushRules.all() };
    case "POST /push-rules":
      return dev.pushRules.add(body);
    case "DELETE /push-rules":
      dev.pushRules.clear();
      return { cleared: true };
    case "GET /requests":
      return { requests: dev.log.list(Number(q.get("since") ?? 0) || 0) };
    case "DELETE /requests":
      dev.log.clear();
      return { cleared: true };
    case "POST /changes":
      return serverChanges(dev, body);
    case "GET /rows": {
      const table = q.get("table");
      if (!table || !store.table(table)) throw new ApiFail(404, "not_found", "Unknown table");
      const id = q.get("id");
      if (id !== null) {
        const row = store.getRow(table, id);
        if (!row) throw new ApiFail(404, "not_found", "No such row");
        return { row };
      }
      return { rows: store.allRows(table) };
    }
    case "GET /turns":
      return { turns: store.turns(q.get("shop_id") ?? defaultShop(dev)) };
    case "GET /realtime":
      return {
        connections: [...dev.realtime.connections].map((c) => ({
          id: c.id, user_id: c.userId, token_id: c.tokenId, shop_id: c.shopId, ready: c.ready, silent: c.silent,
        })),
      };
    case "POST /realtime/drop":
      return {
        dropped: dev.realtime.drop({
          shopId: typeof body.shop_id === "string" ? body.shop_id : undefined,
          terminate: body.mode === "terminate",
          code: typeof body.code === "number" ? body.code : undefined,
        }),
      };
    case "POST /realtime/send": {
      if (!Array.isArray(body.frames)) throw new ApiFail(400, "bad_request", "frames must be an array");
      return { sent: dev.realtime.sendRaw(body.frames, typeof body.shop_id === "string" ? body.shop_id : undefined) };
    }
    case "POST /till-window":
      return setTillWindow(dev, typeof body.shop_id === "string" ? body.shop_id : defaultShop(dev), body);
    case "POST /clock-skew":
      return setClockSkew(dev, body.skew_ms);
    case "GET /device-sessions":
      return { sessions: deviceSessionsOf(dev, q.get("shop_id") ?? defaultShop(dev)) };
    case "GET /support-tickets":
      return { tickets: supportTicketsOf(dev) };
    case "POST /realtime/ping":
      return { pinged: dev.realtime.pingAll() };
    case "POST /partner": {
      if (typeof body.is_partner !== "boolean") throw new ApiFail(400, "bad_request", "is_partner must be true or false");
      const shopId = typeof body.shop_id === "string" ? body.shop_id : defaultShop(dev);
      setPartner(dev, shopId, body.is_partner);
      return { shop_id: shopId, is_partner: body.is_partner };
    }
    case "POST /online-orders":
      // A marketplace buyer's order: items [{item_id, quantity}] (default: two of the shop's products).
      return placeOnlineOrder(dev, typeof body.shop_id === "string" ? body.shop_id : defaultShop(dev), body);
    case "POST /update-offer":
      return setUpdateOffer(dev, body);
    case "DELETE /update-offer":
      return clearUpdateOffer(dev);
    case "POST /shop-transfers/clock":
      return moveHandoverClock(dev, body.ms);
    case "POST /deletion/blockers":
      return setDeletionBlockers(dev, body);
    case "POST /deletion/close-window":
      return closeRestoreWindow(dev, typeof body.shop_id === "string" ? body.shop_id : defaultShop(dev));
    default: {
      if (method === "DELETE" && path.startsWith("/faults/")) {
        const ok = dev.faults.remove(decodeURIComponent(path.slice("/faults/".length)));
        if (!ok) throw new ApiFail(404, "not_found", "No such fault");
        dev.releaseHung();
        return { removed: true };
      }
      throw new ApiFail(404, "not_found", `No control call ${key}`);
    }
  }
}

/** Development sign-in: a bearer token for a seeded user, by id or e-mail (default: the first shop's owner). */
function devSignIn(dev: DevServer, body: Json): unknown {
  const { store } = dev;
  let user: Row | null = null;
  if (typeof body.user_id === "string") user = store.getRow("users", body.user_id);
  else if (typeof body.email === "string") {
    const email = body.email.toLowerCase();
    user = store.allRows("users").find((u) => String(u.email).toLowerCase() === email) ?? null;
  } else {
    const owner = store.getRow("shops", defaultShop(dev))?.owner_id;
    user = typeof owner === "string" ? store.getRow("users", owner) : null;
  }
  if (!user) throw new ApiFail(404, "not_found", "No such user");
  let ttl: number | null = 12 * 3600;
  if (body.ttl_seconds === null) ttl = null;
  else if (body.ttl_seconds !== undefined) {
    if (typeof body.ttl_seconds !== "number" || !Number.isFinite(body.ttl_seconds)) {
      throw new ApiFail(400, "bad_request", "ttl_seconds must be a number or null");
    }
    ttl = body.ttl_seconds;
  }
  const refreshToken = dev.tokens.issueRefresh(String(user.id));
  const { token, info } = dev.tokens.issue(String(user.id), ttl, refreshToken);
  return {
    access_token: token,
    refresh_token: refreshToken,
    expires_in: ttl,
    token_type: "Bearer",
    token_id: info.tokenId,
    expires_at: info.expiresAt,
    user: { id: user.id, full_name: user.full_name, email: user.email },
    shops: store.shopsOf(String(user.id)),
  };
}

/**
 * A change made on the server's side, as another till or the back office would make it. All the
 * listed changes commit together and share one LSN.
 */
function serverChanges(dev: DevServer, body: Json): unknown {
  const { store } = dev;
  const shopId = typeof body.shop_id === "string" ? body.shop_id : defaultShop(dev);
  const list = Array.isArray(body.changes) ? body.changes : [body];
  const checked = list.map((c, i) => {
    const ch = obj(c);
    const def = typeof ch.table === "string" ? store.table(ch.table) : undefined;
    if (!def) throw new ApiFail(400, "bad_request", `changes[${i}]: unknown table`);
    const op = ch.operation ?? "upsert";
    if (op === "delete") {
      if (typeof ch.id !== "string") throw new ApiFail(400, "bad_request", `changes[${i}]: id is required`);
      return { def, op, id: ch.id, row: null as Row | null };
    }
    if (op !== "upsert") throw new ApiFail(400, "bad_request", `changes[${i}]: operation must be upsert or delete`);
    const row = obj(ch.row);
    if (typeof row.id !== "string" || row.id === "") throw new ApiFail(400, "bad_request", `changes[${i}]: row needs a text id`);
    const unknown = Object.keys(row).filter((k) => !def.columns.includes(k));
    if (unknown.length) throw new ApiFail(400, "bad_request", `changes[${i}]: unknown columns ${unknown.join(", ")}`);
    return { def, op, id: row.id, row };
  });
  const { changes } = store.write(shopId, (w) => {
    for (const c of checked) {
      if (c.op === "delete") w.delete(c.def.name, c.id);
      else w.upsert(c.def.name, c.row!);
    }
  });
  return { lsn: changes.length ? changes[0].lsn : null, events: changes.map((c) => ({ id: c.id, ...toSyncEvent(c) })) };
}
