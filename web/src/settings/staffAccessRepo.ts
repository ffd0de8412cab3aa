// Staff access hours: on the desktop read from the till's tables and written through the local write
// path (the server gets them by sync); in a browser through the server. Page thread only.
import { ApiClient } from "../api/client";
import { AppError } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isWebRuntime } from "../db/repo/conventions";
import { actingUserId } from "../staff/actingUser";
import { STAFF_ACCESS_TEXTS, type AccessFields, type StaffAccessRow } from "./staffAccessRules";

const flag = (v: unknown) => v === true || v === 1 || v === "1" || v === "true";

// One line per active member: the member's name, role and access row, the owner first.
const LIST_SQL = `
  SELECT m.user_id AS user_id, COALESCE(NULLIF(u.full_name, ''), u.email, '') AS full_name, r.name AS role_name,
         s.owner_id = m.user_id AS is_owner, a.id AS id, a.type AS type, a.is_24_hours AS is_24_hours,
         a.starts_at AS starts_at, a.ends_at AS ends_at
  FROM shop_members m
  JOIN shops s ON s.id = m.shop_id
  LEFT JOIN users u ON u.id = m.user_id
  LEFT JOIN user_shop_roles usr ON usr.user_id = m.user_id AND usr.shop_id = m.shop_id AND usr.deleted_at IS NULL
  LEFT JOIN roles r ON r.id = usr.role_id
  LEFT JOIN staff_access_hours a ON a.user_id = m.user_id AND a.shop_id = m.shop_id AND a.deleted_at IS NULL
  WHERE m.shop_id = :shop AND m.deleted_at IS NULL AND COALESCE(m.is_active, 1) IN (1, '1', 'true')
  GROUP BY m.user_id
  ORDER BY is_owner DESC, full_name COLLATE NOCASE`;

function rowOf(r: Record<string, unknown>): StaffAccessRow {
  const owner = flag(r.is_owner);
  return {
    id: typeof r.id === "string" ? r.id : null,
    user_id: String(r.user_id),
    full_name: String(r.full_name ?? ""),
    role_name: owner ? "Owner" : String(r.role_name ?? ""),
    is_owner: owner,
    type: typeof r.type === "string" ? r.type : "shop_scoped",
    is_24_hours: owner || flag(r.is_24_hours),
    starts_at: typeof r.starts_at === "string" ? r.starts_at : null,
    ends_at: typeof r.ends_at === "string" ? r.ends_at : null,
  };
}

export const StaffAccessRepo = {
  async list(shopId: string): Promise<StaffAccessRow[]> {
    if (isWebRuntime()) {
      try {
        const answer = await ApiClient.request<unknown>(`/v1/shops/${encodeURIComponent(shopId)}/settings/staff-access-hours`);
        return (Array.isArray(answer) ? answer : []).map((r) => rowOf(r as Record<string, unknown>));
      } catch (e) {
        throw new AppError(STAFF_ACCESS_TEXTS.readFailed, "DB_ERROR", e);
      }
    }
    const db = await SQLite.getDb();
    return (await db.query(LIST_SQL, { shop: shopId })).map(rowOf);
  },

  /** Saves a member's access; the row keeps its id, or gets a new one for a member who had none. */
  async save(shopId: string, member: StaffAccessRow | null, fields: AccessFields): Promise<StaffAccessRow> {
    if (!member) throw new AppError(STAFF_ACCESS_TEXTS.noneSelected, "NO_STAFF_ACCESS_SELECTED");
    // The owner always has access; a row for them would only mislead.
    if (member.is_owner) throw new AppError(STAFF_ACCESS_TEXTS.saveFailed, "FORBIDDEN");
    if (isWebRuntime()) {
      try {
        const answer = await ApiClient.request<Record<string, unknown>>(
          `/v1/shops/${encodeURIComponent(shopId)}/settings/staff-access-hours/${encodeURIComponent(member.user_id)}`,
          { method: "PATCH", body: fields },
        );
        return rowOf({ ...member, ...answer, is_owner: member.is_owner });
      } catch (e) {
        throw new AppError(STAFF_ACCESS_TEXTS.saveFailed, "DB_ERROR", e);
      }
    }
    const userId = actingUserId();
    if (!userId) throw new AppError("No user signed in", "NO_USER");
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "staff", action: "UPDATE", shopId, userId }, store.db);
    const id = member.id ?? crypto.randomUUID();
    await store.write({
      shopId, tableName: "staff_access_hours", operation: "upsert", rowId: id, isNew: member.id === null,
      payload: { id, shop_id: shopId, user_id: member.user_id, type: fields.type, is_24_hours: fields.is_24_hours ? 1 : 0, starts_at: fields.starts_at, ends_at: fields.ends_at, updated_at: new Date().toISOString() },
    });
    return { ...member, id, ...fields };
  },
};
