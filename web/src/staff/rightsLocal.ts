// The local shop database's side of roles, rights and staff: reading the signed-in person's rights and
// membership, the staff summary and picker list, and mirroring what the server just confirmed so the
// screens and checks see it before the sync brings the same rows. Page thread only. Mirroring happens
// only in the desktop application; its failures are logged and never undo the server's change.
import { localEventBus } from "../db/buses";
import { HostDbAdapter } from "../db/host";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { log } from "../log";
import { isDesktop } from "../native/bridge";
import type { PermissionRecord } from "./permissions";
import type { RoleRow, ServerPermissionRecord } from "./rightsApi";

const nowIso = () => new Date().toISOString();
const newId = () => globalThis.crypto.randomUUID();

export interface SignedInRights {
  role: { id: string; name: string; slug: string };
  records: PermissionRecord[];
}

/** The membership flag as the sync may store it: 1, true, "1" or "true" mean active. */
export function isActiveFlag(v: unknown): boolean {
  return v === 1 || v === true || v === "1" || v === "true";
}

export const PermissionsRepo = {
  /** The person's live role in the shop and its rights; null without a role or without rows. */
  async signedIn(shopId: string, userId: string, db = new HostDbAdapter()): Promise<SignedInRights | null> {
    const roles = await db.query(
      `SELECT r.id AS id, r.name AS name, r.slug AS slug FROM user_shop_roles usr JOIN roles r ON r.id = usr.role_id
        WHERE usr.user_id = ? AND usr.shop_id = ? AND usr.deleted_at IS NULL AND r.deleted_at IS NULL
        ORDER BY usr.updated_at DESC LIMIT 1`,
      [userId, shopId],
    );
    const role = roles[0];
    if (!role) return null;
    const rows = await db.query(
      "SELECT resource, actions_mask, view_own_records, read_window_hours FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? ORDER BY resource",
      [userId, shopId],
    );
    if (rows.length === 0) return null;
    return {
      role: { id: String(role.id), name: String(role.name), slug: String(role.slug) },
      records: rows.map((r) => ({
        resource: String(r.resource),
        actions_mask: Number(r.actions_mask ?? 0),
        view_own_records: Number(r.view_own_records ?? 0) === 1,
        read_window_hours: r.read_window_hours == null ? null : Number(r.read_window_hours),
      })),
    };
  },

  /** Whether the person owns the shop or still holds a live, active membership of it. */
  async isMember(shopId: string, userId: string, db = new HostDbAdapter()): Promise<boolean> {
    const owner = await db.query("SELECT 1 FROM shops WHERE id = ? AND owner_id = ? AND deleted_at IS NULL", [shopId, userId]);
    if (owner.length > 0) return true;
    const rows = await db.query("SELECT is_active, deleted_at FROM shop_members WHERE shop_id = ? AND user_id = ?", [shopId, userId]);
    return rows.some((r) => r.deleted_at == null && isActiveFlag(r.is_active));
  },
};

export const StaffSummaryLocalRepo = {
  /** Members, active members and members who sold today (the local date). */
  async get(shopId: string, today: string, db = new HostDbAdapter()): Promise<{ members: number; active: number; soldToday: number }> {
    try {
      const rows = await db.query(
        `SELECT
           (SELECT COUNT(*) FROM shop_members WHERE shop_id = ? AND deleted_at IS NULL) AS members,
           (SELECT COUNT(*) FROM shop_members WHERE shop_id = ? AND deleted_at IS NULL AND is_active = 1) AS active,
           (SELECT COUNT(DISTINCT staff_id) FROM daily_staff_sales WHERE shop_id = ? AND date = ? AND deleted_at IS NULL AND total_orders > 0) AS sold`,
        [shopId, shopId, shopId, today],
      );
      const r = rows[0];
      return { members: Number(r?.members ?? 0), active: Number(r?.active ?? 0), soldToday: Number(r?.sold ?? 0) };
    } catch (e) {
      log.warn("StaffSummaryLocalRepo.get", e);
      return { members: 0, active: 0, soldToday: 0 };
    }
  },
};

/** Active, live members of the shop with a live role, for the staff filters of logs and lists. */
export async function localStaffPicker(shopId: string, db = new HostDbAdapter()): Promise<Array<{ id: string; fullName: string; roleName: string }>> {
  const rows = await db.query(
    `SELECT u.id AS id, u.full_name AS name, r.name AS role FROM shop_members m
       JOIN users u ON u.id = m.user_id AND u.deleted_at IS NULL
       JOIN user_shop_roles usr ON usr.user_id = m.user_id AND usr.shop_id = m.shop_id AND usr.deleted_at IS NULL
       JOIN roles r ON r.id = usr.role_id AND r.deleted_at IS NULL
      WHERE m.shop_id = ? AND m.deleted_at IS NULL AND m.is_active = 1
      ORDER BY u.full_name COLLATE NOCASE`,
    [shopId],
  );
  return rows.map((r) => ({ id: String(r.id), fullName: String(r.name), roleName: String(r.role) }));
}

async function mirror(what: string, fn: (db: HostDbAdapter) => Promise<string[]>, db?: HostDbAdapter): Promise<void> {
  if (!db && !isDesktop()) return;
  try {
    const tables = await fn(db ?? new HostDbAdapter());
    for (const t of new Set(tables)) localEventBus.emit(t);
  } catch (e) {
    log.warn(`Local mirror failed: ${what}`, e);
  }
}

/**
 * Marks the live rows of `table` matching `where` deleted, or patches them, unless a row is newer. A row
 * stamped in the same millisecond (a role added and removed at once) is not newer and takes the change.
 */
async function patchWhere(db: HostDbAdapter, table: string, set: Record<string, unknown>, where: string, params: unknown[]): Promise<void> {
  const stamp = nowIso();
  const cols = Object.keys(set);
  await db.execute(
    `UPDATE "${table}" SET ${cols.map((c) => `"${c}" = ?`).join(", ")}, updated_at = ? WHERE ${where} AND deleted_at IS NULL AND (updated_at IS NULL OR updated_at <= ?)`,
    [...cols.map((c) => set[c]), stamp, ...params, stamp],
  );
}

export const RolesLocalCache = {
  /** A new role's row, as the server made it. */
  addRole: (shopId: string, role: RoleRow, db?: HostDbAdapter) =>
    mirror(
      "addRole",
      async (d) => {
        await d.execute(
          `INSERT INTO roles (id, shop_id, name, slug, is_system, is_mutable, base_role_id, updated_at) VALUES (?, ?, ?, ?, 0, 1, ?, ?)
           ON CONFLICT (id) DO NOTHING`,
          [role.id, shopId, role.name, role.slug, role.base_role_id, nowIso()],
        );
        return ["roles"];
      },
      db,
    ),

  /** A role's records as the server holds them; one row per role and resource, by the server's id when new. */
  setPermissions: (shopId: string, roleId: string, records: ServerPermissionRecord[], db?: HostDbAdapter) =>
    mirror(
      "setPermissions",
      async (d) => {
        const stamp = nowIso();
        await d.transaction(async (tx) => {
          for (const r of records) {
            await tx.execute(
              `INSERT INTO role_permissions (id, role_id, resource, actions_mask, view_own_records, read_window_hours, shop_id, is_system, updated_at)
               VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)
               ON CONFLICT (role_id, resource) DO UPDATE SET actions_mask = excluded.actions_mask,
                 view_own_records = excluded.view_own_records, read_window_hours = excluded.read_window_hours,
                 deleted_at = NULL, updated_at = excluded.updated_at`,
              [r.id ?? newId(), roleId, r.resource, r.actions_mask, r.view_own_records ? 1 : 0, r.read_window_hours, shopId, stamp],
            );
          }
        });
        return ["role_permissions"];
      },
      db,
    ),

  rename: (roleId: string, name: string, db?: HostDbAdapter) =>
    mirror(
      "rename",
      async (d) => {
        await LocalServerPatch.apply("roles", [{ id: roleId, name, updated_at: nowIso() }], d);
        return [];
      },
      db,
    ),

  remove: (roleId: string, db?: HostDbAdapter) =>
    mirror(
      "remove",
      async (d) => {
        const stamp = nowIso();
        await patchWhere(d, "role_permissions", { deleted_at: stamp }, "role_id = ?", [roleId]);
        await patchWhere(d, "roles", { deleted_at: stamp }, "id = ?", [roleId]);
        return ["role_permissions", "roles"];
      },
      db,
    ),
};

type AssignmentTable = "member_locations" | "member_payment_methods";

export const StaffLocalCache = {
  setRole: (shopId: string, userId: string, roleId: string, db?: HostDbAdapter) =>
    mirror(
      "setRole",
      async (d) => {
        await patchWhere(d, "user_shop_roles", { role_id: roleId }, "shop_id = ? AND user_id = ?", [shopId, userId]);
        return ["user_shop_roles"];
      },
      db,
    ),

  setActive: (shopId: string, userId: string, active: boolean, db?: HostDbAdapter) =>
    mirror(
      "setActive",
      async (d) => {
        await patchWhere(d, "shop_members", { is_active: active ? 1 : 0 }, "shop_id = ? AND user_id = ?", [shopId, userId]);
        return ["shop_members"];
      },
      db,
    ),

  /** The member's current assignments written on; every other live row of theirs turned off. */
  setAssignments: (shopId: string, userId: string, table: AssignmentTable, current: Array<{ id: string; is_default: boolean }>, db?: HostDbAdapter) =>
    mirror(
      "setAssignments",
      async (d) => {
        const column = table === "member_locations" ? "location_id" : "method_id";
        const stamp = nowIso();
        // Not every assignment table has a unique key over member and target: find the rows first.
        const rows = await d.query(`SELECT id, ${column} AS target FROM ${table} WHERE shop_id = ? AND user_id = ? AND deleted_at IS NULL`, [shopId, userId]);
        await d.transaction(async (tx) => {
          for (const a of current) {
            const row = rows.find((r) => r.target === a.id);
            if (row) {
              await tx.execute(`UPDATE ${table} SET is_default = ?, is_active = 1, updated_at = ? WHERE id = ?`, [a.is_default ? 1 : 0, stamp, row.id]);
            } else {
              await tx.execute(
                `INSERT INTO ${table} (id, shop_id, user_id, ${column}, is_default, is_active, updated_at) VALUES (?, ?, ?, ?, ?, 1, ?)`,
                [newId(), shopId, userId, a.id, a.is_default ? 1 : 0, stamp],
              );
            }
          }
          const keep = new Set(current.map((a) => a.id));
          for (const r of rows.filter((x) => !keep.has(String(x.target)))) {
            await tx.execute(`UPDATE ${table} SET is_active = 0, updated_at = ? WHERE id = ?`, [stamp, r.id]);
          }
        });
        return [table];
      },
      db,
    ),

  remove: (shopId: string, userId: string, db?: HostDbAdapter) =>
    mirror(
      "removeMember",
      async (d) => {
        const stamp = nowIso();
        const tables = ["shop_members", "user_shop_roles", "member_locations", "member_payment_methods"];
        for (const t of tables) await patchWhere(d, t, { deleted_at: stamp }, "shop_id = ? AND user_id = ?", [shopId, userId]);
        return tables;
      },
      db,
    ),
};
