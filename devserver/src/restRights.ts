// Whether a caller's role allows an action, shared by the route files: the shop's owner may do
// everything; anyone else needs every asked bit of their role's mask on the resource.

import { ApiFail } from "./http.js";
import type { RestContext } from "./rest.js";
import { shopOf } from "./restArgs.js";
import { isOwner, permissionsOf, roleOf } from "./rest_pins.js";

/** Whether `userId` owns the shop or their role holds `bits` on `resource`. */
export function holdsRight(c: RestContext, shopId: string, userId: string, resource: string, bits: number): boolean {
  if (isOwner(c, shopId, userId)) return true;
  const p = permissionsOf(c, roleOf(c, shopId, userId)).find((x) => x.resource === resource);
  return (Number(p?.actions_mask ?? 0) & bits) === bits;
}

/** Refuses with 403 unless `userId` owns the shop or their role holds `bits` on `resource`. */
export function requireRight(c: RestContext, shopId: string, userId: string, resource: string, bits: number): void {
  if (!holdsRight(c, shopId, userId, resource, bits)) throw new ApiFail(403, "forbidden", "Your role may not do this");
}

/** The shop named in the path, when the caller may use it and holds `bits` on `resource`. */
export function shopWithRight(c: RestContext, resource: string, bits: number): string {
  const shopId = shopOf(c);
  requireRight(c, shopId, c.userId, resource, bits);
  return shopId;
}

/** What a role may read of a resource's records: all, or only the caller's own, and from when. */
export interface ReadAccess {
  shopId: string;
  /** The caller, when the role shows only their own records. */
  ownOnly: string | null;
  /** The earliest instant the role may read, or null. */
  floor: number | null;
}

/** The shop named in the path, when the caller may read `resource`, with the role's read limits. */
export function readAccess(c: RestContext, resource: string): ReadAccess {
  const shopId = shopWithRight(c, resource, 1);
  if (isOwner(c, shopId, c.userId)) return { shopId, ownOnly: null, floor: null };
  const p = permissionsOf(c, roleOf(c, shopId, c.userId)).find((x) => x.resource === resource);
  const hours = p?.read_window_hours == null ? null : Number(p.read_window_hours) || 0;
  return { shopId, ownOnly: p?.view_own_records === true ? c.userId : null, floor: hours && hours > 0 ? Date.now() - hours * 3_600_000 : null };
}
