// Reading a REST call's body and shop, shared by every route file. It imports no route, so route
// files and the routes table can all use it without an import cycle.

import { ApiFail } from "./http.js";
import type { RestContext } from "./rest.js";
import { requireShopAccess } from "./shopRefusal.js";

type Json = Record<string, unknown>;

export function obj(v: unknown): Json {
  if (typeof v !== "object" || v === null || Array.isArray(v)) throw new ApiFail(400, "bad_request", "Body must be a JSON object");
  return v as Json;
}

export function text(v: unknown, what: string): string {
  if (typeof v !== "string" || v === "") throw new ApiFail(400, "bad_request", `${what} is required`);
  return v;
}

/** The shop named in the path, when the caller may use it. */
export function shopOf(c: RestContext): string {
  const shopId = c.params.shop;
  requireShopAccess(c.dev.store, c.userId, shopId);
  return shopId;
}

/** A query parameter as a number; null when absent or empty, 400 when not a number. */
export function queryNumber(q: URLSearchParams, k: string): number | null {
  const v = q.get(k);
  if (v === null || v === "") return null;
  const n = Number(v);
  if (!Number.isFinite(n)) throw new ApiFail(400, "bad_request", `${k} must be a number`);
  return n;
}

/** A query parameter as an instant in milliseconds; null when absent, 400 when not a date. */
export function queryTime(q: URLSearchParams, k: string): number | null {
  const v = q.get(k);
  if (!v) return null;
  const t = Date.parse(v);
  if (!Number.isFinite(t)) throw new ApiFail(400, "bad_request", `${k} must be a date`);
  return t;
}

/**
 * A table's own entry for a key a request chose, or undefined: never what every object inherits
 * ("constructor", "__proto__", "toString" and the like), which would pass for an entry.
 */
export function ownEntry<T>(table: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}
