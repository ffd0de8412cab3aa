// The dashboard's start-up data read from the local shop database: the user, the shop, the role and
// its rights, the settings, the person's locations, whether this device is trusted and whether the
// person may use the shop now. Page thread only; every value is bound, never spliced into SQL.
import type { HostDbAdapter } from "../db/host";
import type { Row } from "../native/bridge";
import {
  effectiveMask,
  mayUseShopNow,
  shopHoursNow,
  truthy,
  type ExceptionRow,
  type OpeningRow,
  type PermissionSetup,
  type StaffAccess,
} from "./startupRules";

export interface DashboardData {
  user: { id: string; email: string; full_name: string; pfp_key: string | null };
  shop: Row | null;
  role: { id: string; name: string } | null;
  permissions: Record<string, number>;
  permissionSetup: Record<string, PermissionSetup>;
  settings: Row | null;
  locations: Array<{ id: string; name: string }>;
  userId: string;
  is_device_trusted: boolean;
  staff_access: StaffAccess;
  /** Whether the person may use the shop at the time it was read. */
  may_use_shop: boolean;
}

export interface DashboardDataQuery {
  /** The signed-in id: a `users` row's id or its identity-provider subject. */
  signedInId: string;
  shopId: string;
  deviceToken: string | null;
  now: Date;
}

const NO_HOURS: StaffAccess = { type: "shop_scoped", starts_at: null, ends_at: null, is_24_hours: false };
const OWNER_ACCESS: StaffAccess = { type: "owner", starts_at: null, ends_at: null, is_24_hours: true };
const str = (v: unknown): string => (typeof v === "string" ? v : v == null ? "" : String(v));

function parseSettings(row: Row | null): Row | null {
  if (!row) return null;
  let receipt: unknown = null;
  try {
    receipt = typeof row.receipt_config === "string" ? JSON.parse(row.receipt_config) : (row.receipt_config ?? null);
  } catch {
    receipt = null;
  }
  return { ...row, receipt_config: receipt as Row[string] };
}

/** The person's access hours in a shop for `now`'s weekday (0 = Sunday). */
export async function staffAccessOf(db: HostDbAdapter, shopId: string, userId: string, isOwner: boolean, now: Date): Promise<StaffAccess> {
  if (isOwner) return OWNER_ACCESS;
  const [row] = await db.query(
    "SELECT type, starts_at, ends_at, is_24_hours FROM staff_access_hours WHERE shop_id = ? AND user_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC LIMIT 1",
    [shopId, userId],
  );
  if (!row) return NO_HOURS;
  const access: StaffAccess = {
    type: str(row.type),
    starts_at: row.starts_at == null ? null : str(row.starts_at),
    ends_at: row.ends_at == null ? null : str(row.ends_at),
    is_24_hours: truthy(row.is_24_hours),
  };
  if (access.type !== "shop_scoped") return access;
  const [today] = await db.query(
    "SELECT opens_at, closes_at, is_closed FROM shop_operating_hours WHERE shop_id = ? AND day_of_week = ? AND deleted_at IS NULL LIMIT 1",
    [shopId, now.getDay()],
  );
  const exceptions = await db.query(
    "SELECT type, starts_at, ends_at, opens_at, closes_at FROM shop_operating_exceptions WHERE shop_id = ? AND deleted_at IS NULL ORDER BY created_at DESC, id DESC",
    [shopId],
  );
  const hours = shopHoursNow((today as unknown as OpeningRow) ?? null, exceptions as unknown as ExceptionRow[], now);
  return { ...access, starts_at: hours?.starts_at ?? null, ends_at: hours?.ends_at ?? null };
}

export const DashboardDataRepo = {
  /** The start-up data for a person and shop, or null when the person has no local `users` row. */
  async getDashboardData(db: HostDbAdapter, q: DashboardDataQuery): Promise<DashboardData | null> {
    const [u] = await db.query(
      "SELECT id, email, full_name, pfp_key FROM users WHERE (id = ? OR cognito_sub = ?) AND deleted_at IS NULL LIMIT 1",
      [q.signedInId, q.signedInId],
    );
    if (!u) return null;
    const userId = str(u.id);
    const user = { id: userId, email: str(u.email), full_name: str(u.full_name), pfp_key: u.pfp_key == null ? null : str(u.pfp_key) };
    const [shop] = await db.query("SELECT * FROM shops WHERE id = ? AND deleted_at IS NULL LIMIT 1", [q.shopId]);
    if (!shop) {
      return {
        user, shop: null, role: null, permissions: {}, permissionSetup: {}, settings: null, locations: [], userId,
        is_device_trusted: false, staff_access: NO_HOURS, may_use_shop: false,
      };
    }
    const isOwner = shop.owner_id === userId;
    const [roleRows, permRows, settingsRows, locationRows, access, trusted] = await Promise.all([
      db.query(
        `SELECT r.id AS id, r.name AS name FROM user_shop_roles usr JOIN roles r ON r.id = usr.role_id
          WHERE usr.user_id = ? AND usr.shop_id = ? AND usr.deleted_at IS NULL AND r.deleted_at IS NULL LIMIT 1`,
        [userId, q.shopId],
      ),
      db.query(
        "SELECT resource, actions_mask, view_own_records, read_window_hours FROM effective_role_permissions WHERE user_id = ? AND shop_id = ?",
        [userId, q.shopId],
      ),
      db.query("SELECT * FROM shop_settings WHERE shop_id = ? AND deleted_at IS NULL LIMIT 1", [q.shopId]),
      db.query(
        `SELECT sl.id AS id, sl.name AS name FROM member_locations ml JOIN shop_locations sl ON sl.id = ml.location_id
          WHERE ml.user_id = ? AND ml.shop_id = ? AND ml.is_active = 1 AND ml.deleted_at IS NULL
            AND sl.deleted_at IS NULL AND (sl.is_archived IS NULL OR sl.is_archived IN ('false', '0', 0))
          ORDER BY ml.is_default DESC, sl.name, sl.id`,
        [userId, q.shopId],
      ),
      staffAccessOf(db, q.shopId, userId, isOwner, q.now),
      q.deviceToken
        ? db.query(
            "SELECT 1 AS found FROM shop_devices WHERE shop_id = ? AND device_token = ? AND deleted_at IS NULL AND revoked_at IS NULL AND trusted_at IS NOT NULL LIMIT 1",
            [q.shopId, q.deviceToken],
          )
        : Promise.resolve([]),
    ]);
    const permissions: Record<string, number> = {};
    const permissionSetup: Record<string, PermissionSetup> = {};
    for (const p of permRows) {
      const setup: PermissionSetup = {
        actions_mask: Number(p.actions_mask) || 0,
        view_own_records: truthy(p.view_own_records),
        read_window_hours: p.read_window_hours == null ? null : Number(p.read_window_hours),
      };
      permissionSetup[str(p.resource)] = setup;
      permissions[str(p.resource)] = effectiveMask(setup);
    }
    const role = roleRows[0];
    return {
      user,
      shop,
      role: role ? { id: str(role.id), name: str(role.name) } : null,
      permissions,
      permissionSetup,
      settings: parseSettings(settingsRows[0] ?? null),
      locations: locationRows.map((l) => ({ id: str(l.id), name: str(l.name) })),
      userId,
      is_device_trusted: isOwner || trusted.length > 0,
      staff_access: access,
      may_use_shop: mayUseShopNow(isOwner, access, q.now),
    };
  },
};
