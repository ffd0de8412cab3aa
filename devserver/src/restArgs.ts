// Reading a REST call's body and shop, shared by every route file. It imports no route, so route
// files and the routes table can all use it without an import cycle.

import { ApiFail } from "./http.js";
import type { RestContext } from "./rest.js";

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
  if (!c.dev.store.canAccess(c.userId, shopId)) throw new ApiFail(403, "forbidden", "No access to this shop");
  return shopId;
}
