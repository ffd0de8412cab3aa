// Requests between a shop's people ("asks"), kept in memory per server and emptied by /reset.
// The person is the seller of a live selling turn, else the signed-in account (as "me" calls read it).
// Who may handle a kind follows the role rights: product kinds need inventory Edit, purchase kinds
// purchases Add, a sale's removal sales Remove and its change sales Edit; "other" goes to anyone.
// Every change sends an "ask" frame to the two people's connections, "asks_changed" to the whole shop
// (a shared till signs in as one account and sells as another) and, for holds, "ask_holds".

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { isOwner, members, meOf, permissionsOf, roleOf } from "../rest_pins.js";
import type { DevServer } from "../server.js";
import { serverLists } from "../serverLists.js";
import { applySaleDelete, applySaleEdit, moneyBackOf } from "./saleChanges.js";

type Json = Record<string, unknown>;

export const ASK_KINDS = [
  "price_check", "pack_price", "restock", "item_hold", "other", "purchase_received", "purchase_request", "sale_delete", "sale_change",
] as const;
type Kind = (typeof ASK_KINDS)[number];
const SALE_KINDS: ReadonlySet<string> = new Set(["sale_delete", "sale_change"]);
const ITEM_KINDS: ReadonlySet<string> = new Set(["price_check", "pack_price", "restock", "item_hold"]);
const NEEDS_NOTE: ReadonlySet<string> = new Set(["item_hold", "other"]);
const BOXES = ["for_you", "asked", "done"];
const OUTCOMES = ["done", "declined", "closed"];
const NOTE_MAX = 500;
const HISTORY_PAGE = 20;

/** The right a kind's handler needs: resource and action bit (READ 1, CREATE 2, UPDATE 4, DELETE 8). */
const HANDLER_RIGHT: Record<Kind, [string, number] | null> = {
  price_check: ["inventory", 4],
  pack_price: ["inventory", 4],
  item_hold: ["inventory", 4],
  restock: ["purchases", 2],
  purchase_received: ["purchases", 2],
  purchase_request: ["purchases", 2],
  sale_delete: ["sales", 8],
  sale_change: ["sales", 4],
  other: null,
};

interface Person {
  id: string;
  name: string;
}

interface Message {
  id: string;
  author: Person;
  body: string;
  at: string;
}

export interface Ask {
  id: string;
  shopId: string;
  kind: Kind;
  status: "open" | "done" | "declined" | "closed";
  from: Person;
  to: Person;
  doneBy: Person | null;
  itemId: string | null;
  optionId: string | null;
  itemName: string | null;
  saleId: string | null;
  note: string | null;
  payload: Json;
  messages: Message[];
  openedAt: string | null;
  stillNeedAt: string | null;
  closedReason: string | null;
  declineReason: string | null;
  createdAt: string;
  updatedAt: string;
  doneAt: string | null;
}

const books = serverLists<Ask>("asks");
export const asksOf = books.of;
export const resetAsks = books.reset;

const optText = (v: unknown, what: string): string | null => {
  if (v === undefined || v === null || v === "") return null;
  if (typeof v !== "string") throw new ApiFail(400, "bad_request", `${what} must be text`);
  return v;
};

function personOf(c: RestContext, userId: string): Person {
  const u = c.dev.store.getRow("users", userId);
  return { id: userId, name: typeof u?.full_name === "string" ? u.full_name : "" };
}

function mayHandle(c: RestContext, shopId: string, userId: string, kind: Kind): boolean {
  if (!c.dev.store.canAccess(userId, shopId)) return false;
  const right = HANDLER_RIGHT[kind];
  if (!right || isOwner(c, shopId, userId)) return true;
  const p = permissionsOf(c, roleOf(c, shopId, userId)).find((x) => x.resource === right[0]);
  return (Number(p?.actions_mask ?? 0) & right[1]) !== 0;
}

/** The owner, and anyone whose role may view staff, see the whole shop's past requests. */
function canSeeShop(c: RestContext, shopId: string, userId: string): boolean {
  if (isOwner(c, shopId, userId)) return true;
  const staff = permissionsOf(c, roleOf(c, shopId, userId)).find((p) => p.resource === "staff");
  return (Number(staff?.actions_mask ?? 0) & 1) !== 0;
}

/** Who may handle a kind, the sender left out; the owner last, so that the default is the team's. */
function peopleFor(c: RestContext, shopId: string, me: string, kind: Kind): Person[] {
  const owner = c.dev.store.getRow("shops", shopId)?.owner_id;
  return members(c, shopId)
    .filter((u) => u.id !== me && mayHandle(c, shopId, String(u.id), kind))
    .sort((a, b) => Number(a.id === owner) - Number(b.id === owner))
    .map((u) => ({ id: String(u.id), name: String(u.full_name ?? "") }));
}

function kindOf(v: unknown): Kind {
  if (typeof v !== "string" || !(ASK_KINDS as readonly string[]).includes(v)) throw new ApiFail(400, "bad_request", "kind is not a kind of request");
  return v as Kind;
}

/** The ask as the web application reads it; lists leave the messages out. */
function shown(a: Ask, withMessages: boolean): Json {
  const { shopId, messages, ...rest } = a;
  const last = messages.at(-1);
  return {
    ...rest,
    shopId,
    ...(withMessages ? { messages } : {}),
    lastMessage: last ? { author: last.author.name, body: last.body } : null,
  };
}

function askOf(c: RestContext, shopId: string): Ask {
  const a = asksOf(c.dev).find((x) => x.id === c.params.ask && x.shopId === shopId);
  if (!a) throw new ApiFail(404, "not_found", "Request not found");
  return a;
}

function openOf(c: RestContext, shopId: string): Ask {
  const a = askOf(c, shopId);
  if (a.status !== "open") throw new ApiFail(409, "conflict", "This request is no longer open");
  return a;
}

function send(dev: DevServer, shopId: string, frames: Array<{ frame: Json; users?: Set<string> }>): void {
  for (const conn of dev.realtime.connections) {
    if (!conn.ready || conn.shopId !== shopId || conn.ws.readyState !== conn.ws.OPEN) continue;
    for (const f of frames) if (!f.users || f.users.has(conn.userId)) conn.ws.send(JSON.stringify(f.frame));
  }
}

function changed(c: RestContext, a: Ask): void {
  a.updatedAt = c.dev.store.nowIso();
  const frames: Array<{ frame: Json; users?: Set<string> }> = [
    { frame: { type: "ask", data: shown(a, false) }, users: new Set([a.from.id, a.to.id]) },
    { frame: { type: "asks_changed", data: { shop_id: a.shopId } } },
  ];
  if (a.kind === "item_hold") frames.push({ frame: { type: "ask_holds", data: { shop_id: a.shopId } } });
  send(c.dev, a.shopId, frames);
}

function finish(c: RestContext, a: Ask, status: Ask["status"], by: string): void {
  a.status = status;
  a.doneBy = personOf(c, by);
  a.doneAt = c.dev.store.nowIso();
}

/** Money back and the way it goes, for a sale request: what carrying it out would give back now. */
function saleFields(c: RestContext, shopId: string, kind: string, saleId: string, payload: Json): Json {
  const sale = c.dev.store.getRow("sales", saleId);
  if (!sale || sale.shop_id !== shopId || sale.deleted_at != null) throw new ApiFail(404, "not_found", "Sale not found");
  const newTotal = typeof payload.newTotal === "number" && Number.isFinite(payload.newTotal) ? Math.max(0, payload.newTotal) : 0;
  const paid = c.dev.store.allRows("transactions").find((t) => t.sales_id === saleId && t.deleted_at == null && t.payment_method_id);
  const method = paid ? c.dev.store.getRow("shop_payment_methods", String(paid.payment_method_id)) : null;
  const request = typeof payload.request === "object" && payload.request !== null ? (payload.request as Json) : {};
  return {
    request,
    newTotal,
    back: moneyBackOf(sale, kind === "sale_delete" ? "delete" : "edit", request),
    refundMethodId: method ? method.id : null,
    refundMethodTypeId: method ? method.type_id : null,
    refundMethodName: method ? method.name : null,
    lines: Array.isArray(request.lines) ? request.lines : [],
  };
}

function refundOf(c: RestContext, shopId: string, v: unknown): Json | null {
  if (v === undefined || v === null) return null;
  const r = obj(v);
  const method = c.dev.store.getRow("shop_payment_methods", text(r.methodId, "refund.methodId"));
  if (!method || method.shop_id !== shopId || Number(method.is_active ?? 1) !== 1 || method.deleted_at != null) {
    throw new ApiFail(400, "bad_request", "refund.methodId is not an active payment method of this shop");
  }
  return { refundMethodId: method.id, refundMethodTypeId: method.type_id, refundMethodName: method.name };
}

/** A variant named beside a product must be one of that product's live variants. */
function checkVariant(c: RestContext, itemId: string, optionId: unknown, what: string): void {
  if (optionId === undefined || optionId === null) return;
  const o = typeof optionId === "string" ? c.dev.store.getRow("item_options", optionId) : null;
  if (!o || o.item_id !== itemId || o.deleted_at != null) throw new ApiFail(400, "bad_request", `${what} is not a variant of that product`);
}

/** The sale a removal asks for, while it is still there to remove. */
function liveSale(c: RestContext, shopId: string, a: Ask): string {
  const sale = c.dev.store.getRow("sales", a.saleId ?? "");
  if (!sale || sale.shop_id !== shopId || sale.deleted_at != null) throw new ApiFail(409, "conflict", "The sale is gone");
  return String(sale.id);
}

/** The change the sender asked for, with the money back going where the approver chose. */
function changeOf(a: Ask): Json {
  const request = typeof a.payload.request === "object" && a.payload.request !== null ? (a.payload.request as Json) : {};
  if (request.payment_method_id || !a.payload.refundMethodId) return request;
  return { ...request, payment_method_id: a.payload.refundMethodId, payment_method_type_id: a.payload.refundMethodTypeId ?? null };
}

/** A purchase request lists products of the shop, each with a quantity above 0. */
function purchaseItems(c: RestContext, shopId: string, payload: Json): void {
  const items = payload.items;
  if (!Array.isArray(items) || items.length === 0) throw new ApiFail(400, "bad_request", "payload.items must list at least one product");
  for (const [i, v] of items.entries()) {
    const it = obj(v);
    const item = typeof it.itemId === "string" ? c.dev.store.getRow("inventory", it.itemId) : null;
    if (!item || item.shop_id !== shopId || item.deleted_at != null) throw new ApiFail(400, "bad_request", `payload.items[${i}].itemId is not a product of this shop`);
    checkVariant(c, String(item.id), it.optionId, `payload.items[${i}].optionId`);
    if (typeof it.qty !== "number" || !Number.isFinite(it.qty) || it.qty <= 0) throw new ApiFail(400, "bad_request", `payload.items[${i}].qty must be above 0`);
    if (it.expiry !== undefined && it.expiry !== null && (typeof it.expiry !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(it.expiry))) {
      throw new ApiFail(400, "bad_request", `payload.items[${i}].expiry must be a year-month-day date`);
    }
  }
}

function createAsk(c: RestContext): Ask {
  const shopId = shopOf(c);
  const me = meOf(c, shopId);
  const body = obj(c.body);
  const kind = kindOf(body.kind);
  const clientId = optText(body.id, "id");
  if (clientId) {
    // A retried send answers with what the first one made.
    const earlier = asksOf(c.dev).find((a) => a.id === clientId);
    if (earlier) {
      if (earlier.shopId !== shopId || earlier.from.id !== me) throw new ApiFail(409, "conflict", "id is taken");
      return earlier;
    }
  }
  const to = text(body.to, "to");
  if (to === me) throw new ApiFail(400, "bad_request", "A request goes to someone else");
  if (!mayHandle(c, shopId, to, kind)) throw new ApiFail(403, "forbidden", "That person may not handle this kind of request");
  const raw = optText(body.note, "note");
  const note = raw === null ? null : raw.trim() || null;
  if (note && [...note].length > NOTE_MAX) throw new ApiFail(400, "bad_request", `note is longer than ${NOTE_MAX} characters`);
  if (NEEDS_NOTE.has(kind) && !note) throw new ApiFail(400, "bad_request", "note is required");
  const itemId = optText(body.itemId, "itemId");
  const optionId = optText(body.optionId, "optionId");
  const saleId = optText(body.saleId, "saleId");
  const payload = body.payload === undefined || body.payload === null ? {} : obj(body.payload);
  let itemName: string | null = null;
  if (ITEM_KINDS.has(kind)) {
    const item = itemId ? c.dev.store.getRow("inventory", itemId) : null;
    if (!item || item.shop_id !== shopId || item.deleted_at != null) throw new ApiFail(400, "bad_request", "itemId is not a product of this shop");
    checkVariant(c, String(item.id), optionId, "optionId");
    itemName = String(item.name ?? "");
  }
  if (kind === "purchase_received" || kind === "purchase_request") purchaseItems(c, shopId, payload);
  if (SALE_KINDS.has(kind) && !saleId) throw new ApiFail(400, "bad_request", "saleId is required");
  const now = c.dev.store.nowIso();
  const ask: Ask = {
    id: clientId ?? randomUUID(),
    shopId,
    kind,
    status: "open",
    from: personOf(c, me),
    to: personOf(c, to),
    doneBy: null,
    itemId,
    optionId,
    itemName,
    saleId,
    note,
    payload: SALE_KINDS.has(kind) ? saleFields(c, shopId, kind, saleId!, payload) : payload,
    messages: [],
    openedAt: null,
    stillNeedAt: null,
    closedReason: null,
    declineReason: null,
    createdAt: now,
    updatedAt: now,
    doneAt: null,
  };
  asksOf(c.dev).push(ask);
  changed(c, ask);
  return ask;
}

/** The handler of an open ask: the person it went to, or anyone else whose role may handle its kind. */
function handlerOf(c: RestContext, shopId: string, a: Ask): string {
  const me = meOf(c, shopId);
  if (me !== a.to.id && (me === a.from.id || !mayHandle(c, shopId, me, a.kind))) throw new ApiFail(403, "forbidden", "Only its recipient may answer this request");
  return me;
}

/** A POST on an open ask: `act` checks and changes it; the change then goes out and the ask comes back. */
function step(action: string, act: (c: RestContext, shopId: string, a: Ask, me: string) => void): RestRoute {
  return {
    method: "POST",
    path: `/v1/shops/{shop}/asks/{ask}/${action}`,
    handler: (c) => {
      const shopId = shopOf(c);
      const a = openOf(c, shopId);
      act(c, shopId, a, meOf(c, shopId));
      changed(c, a);
      return { ask: shown(a, true) };
    },
  };
}

const newestFirst = (x: Ask, y: Ask) => y.updatedAt.localeCompare(x.updatedAt);
const endOf = (a: Ask) => a.doneAt ?? a.updatedAt;

export const ASK_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/asks",
    handler: (c) => {
      const shopId = shopOf(c);
      const me = meOf(c, shopId);
      const box = c.url.searchParams.get("box") ?? "for_you";
      if (!BOXES.includes(box)) throw new ApiFail(400, "bad_request", "box is not a box");
      const mine = asksOf(c.dev).filter((a) => a.shopId === shopId);
      const inBox = mine.filter((a) =>
        box === "for_you" ? a.status === "open" && a.to.id === me
        : box === "asked" ? a.status === "open" && a.from.id === me
        : a.status !== "open" && (a.to.id === me || a.from.id === me));
      return {
        asks: inBox.sort(newestFirst).slice(0, 100).map((a) => shown(a, false)),
        waitingOnMe: mine.filter((a) => a.status === "open" && a.to.id === me).length,
      };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/asks/people",
    handler: (c) => {
      const shopId = shopOf(c);
      return { people: peopleFor(c, shopId, meOf(c, shopId), kindOf(c.url.searchParams.get("kind"))) };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/asks/holds",
    handler: (c) => {
      const shopId = shopOf(c);
      const holds = asksOf(c.dev)
        .filter((a) => a.shopId === shopId && a.kind === "item_hold" && a.status === "open")
        .map((a) => ({ askId: a.id, itemId: a.itemId, optionId: a.optionId, itemName: a.itemName, reason: a.note ?? "", by: a.from, at: a.createdAt }));
      return { holds };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/asks/history",
    handler: (c) => {
      const shopId = shopOf(c);
      const me = meOf(c, shopId);
      const q = c.url.searchParams;
      const seeShop = canSeeShop(c, shopId, me);
      const scope = q.get("scope") ?? "mine";
      if (scope !== "mine" && scope !== "shop") throw new ApiFail(400, "bad_request", "scope is mine or shop");
      if (scope === "shop" && !seeShop) throw new ApiFail(403, "forbidden", "Only the owner and staff managers see everyone's requests");
      const inScope = asksOf(c.dev).filter((a) => a.shopId === shopId && a.status !== "open" && (scope === "shop" || a.from.id === me || a.to.id === me));
      const person = q.get("person");
      const kind = q.get("kind");
      const outcome = q.get("outcome");
      if (outcome && !OUTCOMES.includes(outcome)) throw new ApiFail(400, "bad_request", "outcome is done, declined or closed");
      const time = (k: string): number | null => {
        const v = q.get(k);
        if (v === null) return null;
        const t = Date.parse(v);
        if (Number.isNaN(t)) throw new ApiFail(400, "bad_request", `${k} must be a time`);
        return t;
      };
      const from = time("from");
      const to = time("to");
      const cursor = Number(q.get("cursor") ?? "0");
      if (!Number.isInteger(cursor) || cursor < 0) throw new ApiFail(400, "bad_request", "cursor is not one this server gave");
      const hits = inScope
        .filter((a) => !person || a.from.id === person || a.to.id === person)
        .filter((a) => !kind || a.kind === kind)
        .filter((a) => !outcome || a.status === outcome)
        .filter((a) => (from === null || Date.parse(endOf(a)) >= from) && (to === null || Date.parse(endOf(a)) < to))
        .sort((x, y) => endOf(y).localeCompare(endOf(x)));
      const page = hits.slice(cursor, cursor + HISTORY_PAGE);
      const people = new Map<string, Person>();
      for (const a of inScope) for (const p of [a.from, a.to]) people.set(p.id, p);
      return {
        asks: page.map((a) => shown(a, false)),
        next: cursor + HISTORY_PAGE < hits.length ? String(cursor + HISTORY_PAGE) : null,
        people: [...people.values()].sort((a, b) => a.name.localeCompare(b.name)),
        canSeeShop: seeShop,
      };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/asks",
    handler: (c) => ({ status: 201, body: { ask: shown(createAsk(c), true) } }),
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/asks/{ask}",
    handler: (c) => {
      const shopId = shopOf(c);
      const me = meOf(c, shopId);
      const a = askOf(c, shopId);
      if (a.from.id !== me && a.to.id !== me && !canSeeShop(c, shopId, me)) throw new ApiFail(404, "not_found", "Request not found");
      if (a.to.id === me && a.openedAt === null && a.status === "open") {
        // The sender sees "Seen by" from here on.
        a.openedAt = c.dev.store.nowIso();
        changed(c, a);
      }
      return { ask: shown(a, true) };
    },
  },
  step("messages", (c, shopId, a, me) => {
    if (a.from.id !== me && a.to.id !== me) throw new ApiFail(403, "forbidden", "Only its sender and recipient may reply");
    const raw = text(obj(c.body).body, "body").trim();
    if (!raw) throw new ApiFail(400, "bad_request", "body is required");
    if ([...raw].length > NOTE_MAX) throw new ApiFail(400, "bad_request", `body is longer than ${NOTE_MAX} characters`);
    a.messages.push({ id: randomUUID(), author: personOf(c, me), body: raw, at: c.dev.store.nowIso() });
  }),
  step("done", (c, shopId, a) => {
    if (SALE_KINDS.has(a.kind)) throw new ApiFail(400, "bad_request", "A sale request is approved, not marked done");
    finish(c, a, "done", handlerOf(c, shopId, a));
  }),
  step("approve", (c, shopId, a) => {
    if (!SALE_KINDS.has(a.kind)) throw new ApiFail(400, "bad_request", "Only a sale request is approved");
    const me = handlerOf(c, shopId, a);
    // The handler's rights are read now: a recipient whose role lost them may no longer approve.
    if (!mayHandle(c, shopId, me, a.kind)) throw new ApiFail(403, "forbidden", "Your role may not approve this");
    const refund = refundOf(c, shopId, obj(c.body ?? {}).refund);
    if (refund) a.payload = { ...a.payload, ...refund };
    // Carried out by the same code as the approver's own deletion or edit would be.
    if (a.kind === "sale_delete") applySaleDelete(c, shopId, liveSale(c, shopId, a), changeOf(a), me);
    if (a.kind === "sale_change") applySaleEdit(c, shopId, a.saleId ?? "", changeOf(a), me);
    finish(c, a, "done", me);
  }),
  step("decline", (c, shopId, a) => {
    const me = handlerOf(c, shopId, a);
    const reason = text(obj(c.body).reason, "reason").trim();
    if (!reason) throw new ApiFail(400, "bad_request", "reason is required");
    a.declineReason = reason;
    finish(c, a, "declined", me);
  }),
  step("close", (c, _shopId, a, me) => {
    if (a.from.id !== me && a.to.id !== me) throw new ApiFail(403, "forbidden", "Only its sender and recipient may close this request");
    finish(c, a, "closed", me);
  }),
  step("keep", (_c, _shopId, a, me) => {
    if (a.from.id !== me) throw new ApiFail(403, "forbidden", "Only its sender may keep this request open");
    a.stillNeedAt = null;
  }),
];
