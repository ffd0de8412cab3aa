// What the person at the screen may do with the shop's staff: the staff resource's actions mask. A
// seller in a selling turn brings their own rights; otherwise the owner may do everything and
// anyone else has what their role gives them (read from the local role rights).
import { HostDbAdapter } from "../db/host";
import { PERMISSIONS } from "../db/repo/guards";
import { isDesktop } from "../native/bridge";
import { ShopRightsActions } from "./shopRights";

const ALL = PERMISSIONS.READ | PERMISSIONS.CREATE | PERMISSIONS.UPDATE | PERMISSIONS.DELETE;
const CHANGE_STAFF = PERMISSIONS.CREATE | PERMISSIONS.UPDATE | PERMISSIONS.DELETE;

/** A resource's actions mask for the person at the screen (the resource is always bound, never spliced). */
export async function resourceMask(resource: string, shopId: string, userId: string, isOwner: boolean, db?: HostDbAdapter): Promise<number> {
  const turn = ShopRightsActions.get(shopId);
  if (turn) return turn.permissions[resource] ?? 0;
  if (isOwner) return ALL;
  if (!isDesktop() && !db) return 0;
  try {
    const rows = await (db ?? new HostDbAdapter()).query(
      "SELECT actions_mask FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? AND resource = ? LIMIT 1",
      [userId, shopId, resource],
    );
    return Number(rows[0]?.actions_mask ?? 0);
  } catch {
    return 0;
  }
}

export function staffMask(shopId: string, userId: string, isOwner: boolean, db?: HostDbAdapter): Promise<number> {
  return resourceMask("staff", shopId, userId, isOwner, db);
}

/** Removing a shop's devices: the owner, or someone allowed to create, update or delete staff. */
export async function canRemoveDevices(shopId: string, userId: string, isOwner: boolean, db?: HostDbAdapter): Promise<boolean> {
  return ((await staffMask(shopId, userId, isOwner, db)) & CHANGE_STAFF) !== 0;
}
