// Whether a caller's role allows an action, shared by the route files: the shop's owner may do
// everything; anyone else needs every asked bit of their role's mask on the resource.

import { ApiFail } from "./http.js";
import type { RestContext } from "./rest.js";
import { shopOf } from "./restArgs.js";
import { isOwner, permissionsOf, roleOf } from "./rest_pins.js";
import type { Store } from "./store.js";

/** The text of every refusal for want of a right, on REST routes and in sync push results alike. */
export const NO_RIGHT_MESSAGE = "Your role may not do this";

/**
 * Whether `userId` owns the shop or their role holds `bits` on `resource`, read from the server's own
 * rows. The one check behind every REST route's right and every pushed row's.
 */
export function holdsRightIn(store: Store, shopId: string, userId: string, resource: string, bits: number): boolean {
  if (store.getRow("shops", shopId)?.owner_id === userId) return true;
  const link = store.allRows("user_shop_roles").find((r) => r.shop_id === shopId && r.user_id === userId && r.deleted_at == null);
  const role = typeof link?.role_id === "string" ? store.getRow("roles", link.role_id) : null;
  if (!role) return false;
  const p = store.allRows("role_permissions").find((x) => x.role_id === role.id && x.resource === resource && x.deleted_at == null);
  return (Number(p?.actions_mask ?? 0) & bits) === bits;
}

/** Whether `userId` owns the shop or their role holds `bits` on `resource`. */
export function holdsRight(c: RestContext, shopId: string, userId: string, resource: string, bits: number): boolean {
  return holdsRightIn(c.dev.store, shopId, userId, resource, bits);
}

/** Refuses with 403 unless `userId` owns the shop or their role holds `bits` on `resource`. */
export function requireRight(c: RestContext, shopId: string, userId: string, resource: string, bits: number): void {
  if (!holdsRight(c, shopId, userId, resource, bits)) throw new ApiFail(403, "forbidden", NO_RIGHT_MESSAGE);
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
