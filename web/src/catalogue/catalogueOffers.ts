// Which changes the categories and brands screens offer: each needs every bit of its "inventory"
// right, the same bits the write checks (and the server) ask for, so a screen never offers what
// would be refused. Someone who may only view sees the lists and what is in them. Pure.
import type { Masks } from "../app/navigation";
import { PERMISSIONS } from "../db/repo/guards";
import { PermissionsHelpers } from "../staff/permissions";

const { CREATE, UPDATE, DELETE } = PERMISSIONS;

/** Organising makes categories and files products into them, so it needs both. */
export const CATEGORY_ACTION_RIGHTS = { add: CREATE, organise: CREATE | UPDATE, rename: UPDATE, assign: UPDATE, delete: DELETE } as const;
export const BRAND_ACTION_RIGHTS = { add: CREATE, edit: UPDATE, assign: UPDATE, delete: DELETE } as const;

type Offers<T> = { [K in keyof T]: boolean };

/** Each action against the person's masks; nothing while the masks are not read yet. */
function offers<T extends Record<string, number>>(rights: T, masks: Masks | null): Offers<T> {
  const mask = masks?.inventory ?? 0;
  const out = {} as Offers<T>;
  for (const k of Object.keys(rights) as Array<keyof T>) out[k] = masks !== null && PermissionsHelpers.hasPermission(mask, rights[k]!);
  return out;
}

export const CatalogueOffers = {
  categories: (masks: Masks | null) => offers(CATEGORY_ACTION_RIGHTS, masks),
  brands: (masks: Masks | null) => offers(BRAND_ACTION_RIGHTS, masks),
};
