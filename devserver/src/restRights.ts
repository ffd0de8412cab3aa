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
