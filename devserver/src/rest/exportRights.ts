// What of an export file a member may have. Costs, and the figures made from them, go only to who may
// read the shop's finances, as the program shows them on its screens (web/src/staff/costRights.ts).

import type { RestContext } from "../rest.js";
import { holdsRight } from "../restRights.js";

/** The right behind costs and profit: read on "finances" (the owner holds every right). */
export const COST_RIGHT = { resource: "finances", bits: 1 } as const;

export function seesCosts(c: RestContext, shopId: string): boolean {
  return holdsRight(c, shopId, c.userId, COST_RIGHT.resource, COST_RIGHT.bits);
}
