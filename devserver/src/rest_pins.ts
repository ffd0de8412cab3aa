// Staff PINs, selling turns and the tills a person shows on, for the REST table. State lives in
// memory per running double (a reset of the double empties it); PINs are kept as salted hashes and
// never printed. The e-mailed re-authentication code of a forgotten PIN is printed on the output,
// as the double's sign-in codes are.

import { createHash, randomBytes, randomUUID, timingSafeEqual } from "node:crypto";
import type { IncomingMessage } from "node:http";
import { ApiFail } from "./http.js";
import type { RestContext, RestRoute } from "./rest.js";
import { obj, shopOf } from "./restArgs.js";
import type { DevServer } from "./server.js";
import type { Row } from "./store.js";
import { codesOf } from "./rest/signInCodes.js";
import { tillsOf } from "./tills.js";
import { keepPerServer } from "./keep.js";

/** Wrong PINs in a row after which a PIN is locked, and for how long. */
export const PIN_MAX_MISSES = 5;
export const PIN_LOCK_MS = 15 * 60_000;
/** Selling tokens and e-mailed codes live this long. */
export const SELLING_TTL_MS = 12 * 3600_000;
export const SELLING_HEADER = "x-selling-as";

interface PinRecord {
  salt: string;
  hash: string;
  digits: number;
  shuffle: boolean;
  misses: number;
  lockedUntil: number;
}

interface SellingTurn {
  shopId: string;
  userId: string;
  turnId: string;
  expiresAt: number;
  ended: boolean;
  /** The device token the turn was started from; a till's id is its device token. */
  device: string;
}

export interface TillRecord {
  id: string;
  shopId: string;
  name: string;
  location: string | null;
  /** Person to the time their name shows on this till until; null: always. */
  allowed: Map<string, number | null>;
}

interface PinBook {
  pins: Map<string, PinRecord>;
  selling: Map<string, SellingTurn>;
  tills: Map<string, TillRecord>;
  /** Tills the shop removed, kept only for who had added them (see `sellerOfTillTurn`). */
  removed: Map<string, TillRecord>;
}

const books = new WeakMap<DevServer, PinBook>();
keepPerServer("pins", books);

function book(dev: DevServer): PinBook {
  let b = books.get(dev);
  if (!b) {
    b = { pins: new Map(), selling: new Map(), tills: new Map(), removed: new Map() };
    books.set(dev, b);
  }
  return b;
}

/** Forgets every PIN, turn, till and code of this double. */
export function resetPins(dev: DevServer): void {
  books.delete(dev);
}

/** A till of the shop that people can add themselves to; pairing calls this when a till is paired. */
export function addTill(dev: DevServer, shopId: string, name: string, location: string | null = null, id: string = randomUUID()): TillRecord {
  const till: TillRecord = { id, shopId, name, location, allowed: new Map() };
  book(dev).tills.set(id, till);
  return till;
}

type Json = Record<string, unknown>;
const pinKey = (shopId: string, userId: string) => `${shopId}/${userId}`;
const nowMs = (c: RestContext) => Date.parse(c.dev.store.nowIso());

function pinOf(v: unknown): string {
  if (typeof v !== "string" || !/^(\d{4}|\d{6})$/.test(v)) throw new ApiFail(400, "bad_pin", "A PIN is 4 or 6 digits");
  return v;
}

function digest(pin: string, salt: string): string {
  return createHash("sha256").update(salt).update(pin).digest("hex");
}

function matches(rec: PinRecord, pin: string): boolean {
  return timingSafeEqual(Buffer.from(digest(pin, rec.salt), "hex"), Buffer.from(rec.hash, "hex"));
}

function newRecord(pin: string, old: PinRecord | undefined): PinRecord {
  const salt = randomBytes(16).toString("hex");
  return { salt, hash: digest(pin, salt), digits: pin.length, shuffle: old?.shuffle ?? false, misses: 0, lockedUntil: 0 };
}

export function roleOf(c: RestContext, shopId: string, userId: string): Row | null {
  const link = c.dev.store.allRows("user_shop_roles").find((r) => r.shop_id === shopId && r.user_id === userId && r.deleted_at == null);
  return typeof link?.role_id === "string" ? c.dev.store.getRow("roles", link.role_id) : null;
}

export function isOwner(c: RestContext, shopId: string, userId: string): boolean {
  return c.dev.store.getRow("shops", shopId)?.owner_id === userId;
}

export function permissionsOf(c: RestContext, role: Row | null): Json[] {
  if (!role) return [];
  return c.dev.store
    .allRows("role_permissions")
    .filter((p) => p.role_id === role.id && p.deleted_at == null)
    .map((p) => ({
      resource: p.resource, actions_mask: Number(p.actions_mask ?? 0), view_own_records: Number(p.view_own_records ?? 0) === 1,
      read_window_hours: p.read_window_hours == null ? null : Number(p.read_window_hours),
    }));
}

/** The owner, and anyone whose role may update staff, manage other people's PINs. */
function canManage(c: RestContext, shopId: string, userId: string): boolean {
  if (isOwner(c, shopId, userId)) return true;
  const staff = permissionsOf(c, roleOf(c, shopId, userId)).find((p) => p.resource === "staff");
  return ((Number(staff?.actions_mask ?? 0)) & 4) !== 0;
}

export function members(c: RestContext, shopId: string): Row[] {
  const { store } = c.dev;
  return store
    .allRows("users")
    .filter((u) => typeof u.id === "string" && store.canAccess(String(u.id), shopId))
    .sort((a, b) => String(a.full_name).localeCompare(String(b.full_name)));
}

/** The till a request comes from: a paired till's device token is its id. */
function callingTill(c: RestContext, shopId: string): TillRecord | null {
  syncPairedTills(c.dev);
  const paired = tillsOf(c.dev).deviceOf(c.userId);
  const h = c.req.headers["x-device-token"];
  const id = paired ? paired.id : typeof h === "string" ? h : "";
  const t = book(c.dev).tills.get(id);
  return t && t.shopId === shopId ? t : null;
}

/** The shop's paired tills join the list people add themselves to; removed ones leave it. */
function syncPairedTills(dev: DevServer): void {
  const b = book(dev);
  for (const d of tillsOf(dev).devices.values()) {
    if (d.removed) {
      const gone = b.tills.get(d.id);
      if (gone) b.removed.set(d.id, gone);
      b.tills.delete(d.id);
      continue;
    }
    const location = dev.store.getRow("shop_locations", d.locationId);
    const known = b.tills.get(d.id);
    if (known) known.name = d.name;
    else addTill(dev, d.shopId, d.name, typeof location?.name === "string" ? location.name : null, d.id);
  }
}

/**
 * Until when a person's name shows: on the calling till, that till's own time (undefined when they are
 * not on it, or their time is over); elsewhere the latest of the shop's tills (null: always, or none).
 */
function allowedUntil(c: RestContext, shopId: string, userId: string): string | null | undefined {
  const now = nowMs(c);
  const live = (t: TillRecord) => t.allowed.has(userId) && (t.allowed.get(userId) === null || t.allowed.get(userId)! > now);
  const till = callingTill(c, shopId);
  if (till) {
    if (!live(till)) return undefined;
    const until = till.allowed.get(userId)!;
    return until === null ? null : new Date(until).toISOString();
  }
  let best: number | null | undefined;
  for (const t of book(c.dev).tills.values()) {
    if (t.shopId !== shopId || !live(t)) continue;
    const until = t.allowed.get(userId)!;
    if (until === null) return null;
    if (best === undefined || (best !== null && until > best)) best = until;
  }
  return best === undefined || best === null ? null : new Date(best).toISOString();
}

function status(c: RestContext, shopId: string): Json {
  const now = nowMs(c);
  const b = book(c.dev);
  return {
    canManage: canManage(c, shopId, meOf(c, shopId)),
    // A till lists only the people who added it, and only while their time lasts.
    people: members(c, shopId).flatMap((u) => {
      const id = String(u.id);
      const until = allowedUntil(c, shopId, id);
      if (until === undefined) return [];
      const rec = b.pins.get(pinKey(shopId, id));
      return [{
        id, name: u.full_name ?? "", hasPin: !!rec, locked: !!rec && rec.lockedUntil > now, digits: rec?.digits ?? 4,
        shuffle: rec?.shuffle ?? false, isOwner: isOwner(c, shopId, id), allowedUntil: until,
      }];
    }),
  };
}

/** A person's PIN as an approval pad shows it, without checking anything. */
export function pinStateOf(c: RestContext, shopId: string, userId: string): { hasPin: boolean; locked: boolean; digits: number } {
  const rec = book(c.dev).pins.get(pinKey(shopId, userId));
  return { hasPin: !!rec, locked: !!rec && rec.lockedUntil > nowMs(c), digits: rec?.digits ?? 4 };
}

/** Checks a person's PIN, counting misses; a locked PIN is refused with the time the lock ends. */
export function checkPin(c: RestContext, shopId: string, userId: string, pin: string): void {
  const rec = book(c.dev).pins.get(pinKey(shopId, userId));
  if (!rec) throw new ApiFail(404, "pin_not_set", "This person has no PIN yet");
  const now = nowMs(c);
  if (rec.lockedUntil > now) throw lockedFail(rec.lockedUntil, now);
  if (matches(rec, pin)) {
    rec.misses = 0;
    return;
  }
  rec.misses += 1;
  if (rec.misses >= PIN_MAX_MISSES) {
    rec.misses = 0;
    rec.lockedUntil = now + PIN_LOCK_MS;
    throw lockedFail(rec.lockedUntil, now);
  }
  throw new ApiFail(403, "wrong_pin", "That PIN didn't match.");
}

function lockedFail(until: number, now: number): ApiFail {
  const minutes = Math.max(1, Math.ceil((until - now) / 60_000));
  return new ApiFail(423, "pin_locked", `Too many wrong PINs. Try again in ${minutes} minute${minutes === 1 ? "" : "s"}.`);
}

function member(c: RestContext, shopId: string, userId: unknown): string {
  if (typeof userId !== "string" || !c.dev.store.canAccess(userId, shopId)) throw new ApiFail(404, "not_found", "No such person in this shop");
  return userId;
}

/** The person of the path, when the one at the screen may manage their PIN (an owner's only by the owner). */
function managedPerson(c: RestContext, shopId: string, verb: string): string {
  const me = meOf(c, shopId);
  const userId = member(c, shopId, c.params.user);
  if (!canManage(c, shopId, me) || (userId !== me && isOwner(c, shopId, userId) && !isOwner(c, shopId, me))) {
    throw new ApiFail(403, "forbidden", `You can't ${verb} this person's PIN`);
  }
  return userId;
}

function sellingTokenOf(req: IncomingMessage): string {
  const h = req.headers[SELLING_HEADER];
  return typeof h === "string" ? h : "";
}

/**
 * A call that carries a selling token the double no longer honours (ended, expired or unknown) is
 * refused with "selling_ended" (403, not 401: the account token itself is fine, so no refresh follows),
 * and the till locks its screen. Called for every signed-in REST call.
 */
export function checkSellingToken(dev: DevServer, req: IncomingMessage): void {
  const token = sellingTokenOf(req);
  if (token === "") return;
  const turn = book(dev).selling.get(token);
  if (!turn || turn.ended || turn.expiresAt <= Date.parse(dev.store.nowIso())) {
    throw new ApiFail(403, "selling_ended", "This selling turn has ended. Sign in with your PIN again.");
  }
}

/** Whether `deviceId` is a paired till of the shop that the shop has since removed. */
function removedTillOf(dev: DevServer, shopId: string, deviceId: string): boolean {
  const d = tillsOf(dev).devices.get(deviceId);
  return d !== undefined && d.removed && d.shopId === shopId;
}

/**
 * Who sold under a paired till's selling turn: the person this server opened the turn for on that
 * till. A turn the till began offline, which the server has not heard of yet, is the till's word: the
 * seller it names counts when that person has added this till. A turn opened for another live till
 * never counts, so one till cannot borrow another's sellers. Null when nobody does.
 *
 * A till the shop removed is the exception: its turns count on any till of the same shop, as if it
 * were that till. Its rows can only reach the server through its database kept for a new pairing on
 * the same computer (its own token is refused), and refusing them would lose sales nobody can send
 * again.
 */
export function sellerOfTillTurn(dev: DevServer, shopId: string, deviceId: string, turnId: string, named: string | null): string | null {
  const b = book(dev);
  for (const t of b.selling.values()) {
    if (t.turnId !== turnId || t.shopId !== shopId) continue;
    return t.device === deviceId || removedTillOf(dev, shopId, t.device) ? t.userId : null;
  }
  if (named === null) return null;
  syncPairedTills(dev);
  const own = b.tills.get(deviceId);
  if (own && own.shopId === shopId && own.allowed.has(named)) return named;
  for (const gone of b.removed.values()) {
    if (gone.shopId === shopId && gone.allowed.has(named) && removedTillOf(dev, shopId, gone.id)) return named;
  }
  return null;
}

/** The person a "me" call is about: the seller of a live selling turn in this shop, else the account. */
export function meOf(c: RestContext, shopId: string): string {
  const turn = book(c.dev).selling.get(sellingTokenOf(c.req));
  return turn && !turn.ended && turn.shopId === shopId ? turn.userId : c.userId;
}

function tillRows(c: RestContext, shopId: string): Json {
  const me = meOf(c, shopId);
  const now = nowMs(c);
  const b = book(c.dev);
  const selling = new Set(
    [...b.selling.values()].filter((t) => !t.ended && t.expiresAt > now && t.userId === me && t.shopId === shopId).map((t) => t.device),
  );
  syncPairedTills(c.dev);
  const tills = [...b.tills.values()]
    .filter((t) => t.shopId === shopId)
    .sort((x, y) => x.name.localeCompare(y.name))
    .map((t) => {
      const until = t.allowed.get(me);
      const allowed = t.allowed.has(me) && (until === null || (until !== undefined && until > now));
      return {
        id: t.id, name: t.name, location: t.location, allowed, until: allowed && until ? new Date(until).toISOString() : null,
        selling: allowed && selling.has(t.id),
      };
    });
  return { tills };
}

/**
 * The shop's tills list people by their PINs and their time on the till: after a change to either, a
 * "till_people" frame tells the shop's connections to load the list again (a till waits a minute
 * otherwise).
 */
function peopleChanged<T>(c: RestContext, shopId: string, answer: T): T {
  // A named frame reaches the page's handlers only with its `data` member.
  c.dev.realtime.sendRaw([{ type: "till_people", data: { shop_id: shopId } }], shopId);
  return answer;
}

function tillOf(c: RestContext, shopId: string): TillRecord {
  syncPairedTills(c.dev);
  const t = book(c.dev).tills.get(c.params.till);
  if (!t || t.shopId !== shopId) throw new ApiFail(404, "not_found", "No such till");
  return t;
}

/**
 * The control call's till window: `user_id`'s time on till `till_id` ends at `until` (an ISO time,
 * null: always), as "Your tills" would set it, at any time rather than whole hours from now, so a road
 * can reach the end of a window in seconds. Tells the shop's connections, as a change there does.
 */
export function setTillWindow(dev: DevServer, shopId: string, body: Json): { till_id: string; user_id: string; until: string | null } {
  syncPairedTills(dev);
  const till = book(dev).tills.get(String(body.till_id));
  if (!till || till.shopId !== shopId) throw new ApiFail(404, "not_found", "No such till");
  if (typeof body.user_id !== "string" || body.user_id === "") throw new ApiFail(400, "bad_request", "user_id is required");
  const until = body.until === null ? null : Date.parse(String(body.until));
  if (until !== null && !Number.isFinite(until)) throw new ApiFail(400, "bad_request", "until is an ISO time or null");
  till.allowed.set(body.user_id, until);
  dev.realtime.sendRaw([{ type: "till_people", data: { shop_id: shopId } }], shopId);
  return { till_id: till.id, user_id: body.user_id, until: until === null ? null : new Date(until).toISOString() };
}

export const PIN_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/pins", handler: (c) => status(c, shopOf(c)) },
  {
    method: "POST",
    path: "/v1/shops/{shop}/pins/check",
    handler: (c) => {
      const shopId = shopOf(c);
      const b = obj(c.body);
      checkPin(c, shopId, member(c, shopId, b.userId), String(b.pin ?? ""));
      return { ok: true };
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/me",
    handler: (c) => {
      const shopId = shopOf(c);
      const me = meOf(c, shopId);
      const b = obj(c.body);
      const pin = pinOf(b.pin);
      const pins = book(c.dev).pins;
      const old = pins.get(pinKey(shopId, me));
      if (old) {
        const current = typeof b.currentPin === "string" ? b.currentPin : "";
        if (current === "") throw new ApiFail(403, "wrong_pin", "Enter your current PIN first.");
        checkPin(c, shopId, me, current);
        if (matches(old, pin)) throw new ApiFail(409, "same_pin", "That's already your PIN.");
      }
      pins.set(pinKey(shopId, me), newRecord(pin, old));
      return peopleChanged(c, shopId, status(c, shopId));
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/me/reset",
    handler: (c) => {
      const shopId = shopOf(c);
      const pin = pinOf(obj(c.body).pin);
      const header = c.req.headers["x-reauth-code"];
      const code = typeof header === "string" ? header : "";
      if (code === "") throw new ApiFail(403, "reauth_required", "Confirm with the code we e-mailed you.");
      const b = book(c.dev);
      // The e-mailed re-authentication code of the sign-in routes; this action uses it up.
      if (!codesOf(c.dev).checkReauth(c.userId, code, true).ok) {
        throw new ApiFail(403, "reauth_invalid", "That code is wrong or has expired.");
      }
      const old = b.pins.get(pinKey(shopId, c.userId));
      if (old && matches(old, pin)) throw new ApiFail(409, "same_pin", "That's already your PIN.");
      b.pins.set(pinKey(shopId, c.userId), newRecord(pin, old));
      return peopleChanged(c, shopId, status(c, shopId));
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/me/keypad",
    handler: (c) => {
      const shopId = shopOf(c);
      const rec = book(c.dev).pins.get(pinKey(shopId, meOf(c, shopId)));
      if (!rec) throw new ApiFail(409, "pin_not_set", "Set your PIN first.");
      rec.shuffle = obj(c.body).shuffle === true;
      return status(c, shopId);
    },
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/{user}",
    handler: (c) => {
      const shopId = shopOf(c);
      const userId = managedPerson(c, shopId, "set");
      if (userId === meOf(c, shopId)) throw new ApiFail(400, "bad_request", "Use your own PIN's screen for your PIN");
      const pins = book(c.dev).pins;
      pins.set(pinKey(shopId, userId), newRecord(pinOf(obj(c.body).pin), pins.get(pinKey(shopId, userId))));
      return peopleChanged(c, shopId, status(c, shopId));
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/pins/{user}",
    handler: (c) => {
      const shopId = shopOf(c);
      const userId = managedPerson(c, shopId, "remove");
      book(c.dev).pins.delete(pinKey(shopId, userId));
      return peopleChanged(c, shopId, status(c, shopId));
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/pins/selling",
    handler: (c) => {
      const shopId = shopOf(c);
      const b = obj(c.body);
      const userId = member(c, shopId, b.userId);
      const until = allowedUntil(c, shopId, userId);
      if (until === undefined) throw new ApiFail(403, "not_on_till", "This person has not added this till.");
      checkPin(c, shopId, userId, String(b.pin ?? ""));
      const now = nowMs(c);
      const offlineId = typeof b.offlineTurnId === "string" && b.offlineTurnId !== "" ? b.offlineTurnId : null;
      const startedAt = typeof b.startedAt === "string" && !Number.isNaN(Date.parse(b.startedAt)) ? b.startedAt : new Date(now).toISOString();
      // A turn begun offline keeps its id, so rows already stamped with it belong to the same turn.
      const turnId = offlineId ?? randomUUID();
      c.dev.store.saveTurn(shopId, { id: turnId, seller_id: userId, started_at: startedAt });
      const token = randomBytes(24).toString("base64url");
      const expiresAt = now + SELLING_TTL_MS;
      const device = callingTill(c, shopId)?.id ?? "";
      book(c.dev).selling.set(token, { shopId, userId, turnId, expiresAt, ended: false, device });
      const u = c.dev.store.getRow("users", userId);
      const role = roleOf(c, shopId, userId);
      return {
        token, turnId, userId, name: u?.full_name ?? "", isOwner: isOwner(c, shopId, userId), role: role?.slug ?? "",
        permissions: permissionsOf(c, role), expiresAt: new Date(expiresAt).toISOString(), allowedUntil: until,
      };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/pins/selling",
    handler: (c) => {
      const shopId = shopOf(c);
      const turn = book(c.dev).selling.get(sellingTokenOf(c.req));
      if (turn && turn.shopId === shopId) turn.ended = true;
      return { status: 204 };
    },
  },
  { method: "GET", path: "/v1/shops/{shop}/pins/tills", handler: (c) => tillRows(c, shopOf(c)) },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/tills/{till}",
    handler: (c) => {
      const shopId = shopOf(c);
      const hours = Number(obj(c.body).hours);
      if (![0, 1, 4, 8].includes(hours)) throw new ApiFail(400, "bad_request", "hours is 1, 4, 8 or 0");
      tillOf(c, shopId).allowed.set(meOf(c, shopId), hours === 0 ? null : nowMs(c) + hours * 3600_000);
      return peopleChanged(c, shopId, tillRows(c, shopId));
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/pins/tills/{till}",
    handler: (c) => {
      const shopId = shopOf(c);
      tillOf(c, shopId).allowed.delete(meOf(c, shopId));
      return peopleChanged(c, shopId, tillRows(c, shopId));
    },
  },
];

