// The signed-in person's own profile fields. The users row is written outside any shop, so it reaches
// each computer through the shops' member lists, not this answer; the caller mirrors what it sent.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const LIMITS: Record<string, number> = { full_name: 100, phone_number: 30, address: 300 };

function patchMe(c: RestContext): Record<string, unknown> {
  const b = obj(c.body);
  const user = c.dev.store.getRow("users", c.userId);
  if (!user) throw new ApiFail(404, "not_found", "No such user");
  const values: Record<string, unknown> = { id: user.id };
  for (const [k, v] of Object.entries(b)) {
    if (k === "full_name" || k === "phone_number" || k === "address") {
      if (v !== null && typeof v !== "string") throw new ApiFail(400, "bad_request", `${k} must be text`);
      const s = typeof v === "string" ? v.trim() : null;
      if (k === "full_name" && !s) throw new ApiFail(400, "bad_request", "Name is required");
      const long = s && k === "full_name" ? pastLimit(NAME_LIMITS.users.full_name, s) : null;
      if (long) throw new ApiFail(400, "bad_request", long);
      if (s && k !== "full_name" && [...s].length > LIMITS[k]!) throw new ApiFail(400, "bad_request", `${k} is too long`);
      values[k] = s === "" ? null : s;
    } else if (k === "email") {
      // The sign-in address is the account's identity: it changes through sign-in, never here.
      if (typeof v !== "string" || v.trim().toLowerCase() !== String(user.email).trim().toLowerCase()) {
        if (typeof v !== "string" || !EMAIL.test(v.trim())) throw new ApiFail(400, "bad_request", "Enter a valid email address");
        throw new ApiFail(400, "email_change_not_allowed", "The email address changes through signing in");
      }
    } else if (k === "open_for_roles") {
      values[k] = v === true || v === 1 ? 1 : 0;
    } else {
      throw new ApiFail(400, "bad_request", `Unknown field ${k}`);
    }
  }
  const row = c.dev.store.write("", (w) => w.upsert("users", values)).value;
  return {
    id: row.id, email: row.email, full_name: row.full_name, phone_number: row.phone_number ?? null, address: row.address ?? null,
    open_for_roles: Number(row.open_for_roles ?? 0),
  };
}

export const PROFILE_ROUTES: RestRoute[] = [{ method: "PATCH", path: "/v1/me", handler: patchMe }];
