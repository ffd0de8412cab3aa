// Whether the signed-in person may remove a shop's devices: the owner, or someone allowed to
// create, update or delete staff (read from the local role rights).
import { HostDbAdapter } from "../db/host";
import { PERMISSIONS } from "../db/repo/guards";
import { isDesktop } from "../native/bridge";

const CHANGE_STAFF = PERMISSIONS.CREATE | PERMISSIONS.UPDATE | PERMISSIONS.DELETE;

export async function canRemoveDevices(shopId: string, userId: string, isOwner: boolean, db?: HostDbAdapter): Promise<boolean> {
  if (isOwner) return true;
  if (!isDesktop() && !db) return false;
  try {
    const rows = await (db ?? new HostDbAdapter()).query(
      "SELECT actions_mask FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? AND resource = 'staff' LIMIT 1",
      [userId, shopId],
    );
    return (Number(rows[0]?.actions_mask ?? 0) & CHANGE_STAFF) !== 0;
  } catch {
    return false;
  }
}
