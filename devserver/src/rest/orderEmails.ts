// Who hears of marketplace orders: two switches and the addresses beside the owner's, each confirmed
// with a six-digit code before it gets anything. The code is printed on the double's standard output
// (as its sign-in codes are), lasts 15 minutes and is kept only as a digest. Changing needs the
// store-settings right.

import { createHash, randomInt, timingSafeEqual } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import { keepPerServer } from "../keep.js";

const UPDATE = 4;
export const MAX_ORDER_EMAIL_RECIPIENTS = 3;
const CODE_TTL_MS = 15 * 60_000;
const MAX_ATTEMPTS = 5;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

interface Recipient {
  id: string;
  email: string;
  verified: boolean;
  digest: Buffer | null;
  expiresAt: number;
  attempts: number;
}

interface ShopEmails {
  new_order_email: boolean;
  fulfilled_email: boolean;
  recipients: Recipient[];
}

const books = new WeakMap<DevServer, Map<string, ShopEmails>>();
keepPerServer("order-emails", books);

function emailsOf(dev: DevServer, shopId: string): ShopEmails {
  let book = books.get(dev);
  if (!book) books.set(dev, (book = new Map()));
  let s = book.get(shopId);
  if (!s) book.set(shopId, (s = { new_order_email: true, fulfilled_email: false, recipients: [] }));
  return s;
}

export function resetOrderEmails(dev: DevServer): void {
  books.delete(dev);
}

const digestOf = (code: string) => createHash("sha256").update(code).digest();

function view(c: RestContext, shopId: string) {
  const s = emailsOf(c.dev, shopId);
  const ownerId = c.dev.store.getRow("shops", shopId)?.owner_id;
  const owner = typeof ownerId === "string" ? c.dev.store.getRow("users", ownerId) : null;
  return {
    new_order_email: s.new_order_email,
    fulfilled_email: s.fulfilled_email,
    owner_email: owner?.email ?? null,
    recipients: s.recipients.map((r) => ({ id: r.id, email: r.email, verified: r.verified })),
    max_recipients: MAX_ORDER_EMAIL_RECIPIENTS,
  };
}

function sendCode(r: Recipient): void {
  const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
  r.digest = digestOf(code);
  r.expiresAt = Date.now() + CODE_TTL_MS;
  r.attempts = 0;
  console.log(`order-email code for ${r.email}: ${code}`);
}

function recipientOf(c: RestContext, shopId: string): Recipient {
  const r = emailsOf(c.dev, shopId).recipients.find((x) => x.id === c.params.recipient);
  if (!r) throw new ApiFail(404, "not_found", "Recipient not found");
  return r;
}

export const ORDER_EMAIL_ROUTES: RestRoute[] = [
  { method: "GET", path: "/v1/shops/{shop}/settings/notifications", handler: (c) => view(c, shopOf(c)) },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/settings/notifications",
    handler: (c) => {
      const shopId = shopWithRight(c, "store_settings", UPDATE);
      const b = obj(c.body);
      const s = emailsOf(c.dev, shopId);
      for (const k of ["new_order_email", "fulfilled_email"] as const) {
        if (k in b) {
          if (typeof b[k] !== "boolean") throw new ApiFail(400, "bad_request", `${k} must be true or false`);
          s[k] = b[k] as boolean;
        }
      }
      return view(c, shopId);
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/settings/notifications/recipients",
    handler: (c) => {
      const shopId = shopWithRight(c, "store_settings", UPDATE);
      const email = typeof obj(c.body).email === "string" ? String(obj(c.body).email).trim().toLowerCase() : "";
      if (!EMAIL.test(email)) throw new ApiFail(400, "bad_request", "Enter a valid email address");
      const s = emailsOf(c.dev, shopId);
      if (s.recipients.some((r) => r.email === email) || view(c, shopId).owner_email === email) {
        throw new ApiFail(409, "conflict", "That email already gets order emails");
      }
      if (s.recipients.length >= MAX_ORDER_EMAIL_RECIPIENTS) {
        throw new ApiFail(400, "limit_reached", `You can add up to ${MAX_ORDER_EMAIL_RECIPIENTS} emails. Remove one to add another.`);
      }
      const r: Recipient = { id: crypto.randomUUID(), email, verified: false, digest: null, expiresAt: 0, attempts: 0 };
      sendCode(r);
      s.recipients.push(r);
      return { status: 201, body: { id: r.id, email: r.email, verified: false } };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/settings/notifications/recipients/{recipient}/verify",
    handler: (c) => {
      const shopId = shopWithRight(c, "store_settings", UPDATE);
      const r = recipientOf(c, shopId);
      const code = String(obj(c.body).code ?? "");
      if (r.verified) return { id: r.id, email: r.email, verified: true };
      if (!r.digest || Date.now() > r.expiresAt || r.attempts >= MAX_ATTEMPTS) throw new ApiFail(400, "code_expired", "That code has expired. Remove the email and add it again.");
      r.attempts += 1;
      if (!/^\d{6}$/.test(code) || !timingSafeEqual(digestOf(code), r.digest)) throw new ApiFail(400, "invalid_code", "That code is not right. Check it and try again.");
      r.verified = true;
      r.digest = null;
      return { id: r.id, email: r.email, verified: true };
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/settings/notifications/recipients/{recipient}",
    handler: (c) => {
      const shopId = shopWithRight(c, "store_settings", UPDATE);
      const r = recipientOf(c, shopId);
      const s = emailsOf(c.dev, shopId);
      s.recipients = s.recipients.filter((x) => x !== r);
      return { status: 204 };
    },
  },
];
