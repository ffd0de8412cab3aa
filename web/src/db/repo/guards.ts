// Guards for the context an action needs, and the permission check against the local role view.
import { AppError } from "../../api/errors";
import { MeApi } from "../../api/endpoints";
import { HostDbAdapter } from "../host";

export const PERMISSIONS = { READ: 1, CREATE: 2, UPDATE: 4, DELETE: 8 } as const;
export type PermissionAction = keyof typeof PERMISSIONS;
export const PERMISSIONS_NAMES: Record<number, string> = { 1: "VIEW", 2: "ADD", 4: "EDIT", 8: "REMOVE" };

export interface RepoUser {
  id: string;
  email?: string | null;
  full_name?: string | null;
}

/** Where the guards find the selected shop and location and the people signed in; set by the stores. */
export interface RepoContext {
  shop(): { id: string } | null;
  locationId(): string | null;
  /** The staff member signed in on the till with a PIN. */
  sellerId(): string | null;
  user(): RepoUser | null;
  isOnline(): boolean;
}

let context: RepoContext = {
  shop: () => null,
  locationId: () => null,
  sellerId: () => null,
  user: () => null,
  isOnline: () => (typeof navigator === "undefined" ? true : navigator.onLine !== false),
};

export function setRepoContext(c: Partial<RepoContext>): void {
  context = { ...context, ...c };
}

const NO_SHOP_TEXT = "We couldn't find your shop, please reload the page";
const SESSION_TEXT = "Session expired, please refresh the page";

interface Scope {
  resource: string;
  shopId: string;
  userId: string;
}

async function permissionRow(s: Scope, db: HostDbAdapter) {
  const rows = await db.query(
    "SELECT actions_mask, view_own_records, read_window_hours FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? AND resource = ? LIMIT 1",
    [s.userId, s.shopId, s.resource],
  );
  return rows[0] ?? null;
}

/**
 * The user's mask for a resource as a scalar subquery, for a caller that reads it inside a query of
 * its own; parameters: user id, shop id, resource. Its answer goes to `ensureMask`.
 */
export const PERMISSION_MASK_SQL =
  "(SELECT actions_mask FROM effective_role_permissions WHERE user_id = ? AND shop_id = ? AND resource = ? LIMIT 1)";

export interface ReadWindowArgs extends Scope {
  p_date_from?: string | null;
  p_date_to?: string | null;
}

/** Guards with the shop and user passed in, for repositories that already have them. */
export const EnsureLocalArgsRepo = {
  async ensurePermissions(a: Scope & { action: PermissionAction }, db = new HostDbAdapter()): Promise<void> {
    const row = await permissionRow(a, db);
    EnsureLocalArgsRepo.ensureMask(a, row?.actions_mask);
  },

  /** Refuses unless `actionsMask` (as read; absent when the user has no role in the shop) holds the action. */
  ensureMask(a: { resource: string; action: PermissionAction }, actionsMask: unknown): void {
    const bits = PERMISSIONS[a.action];
    const mask = Number(actionsMask ?? 0);
    if ((mask & bits) !== bits) {
      throw new AppError(
        `You do not have permission to perform this action: '${a.resource}' with action: '${PERMISSIONS_NAMES[bits]}'`,
        "NO_PERMISSIONS",
      );
    }
  },

  async hasViewOwnRecords(a: Scope, db = new HostDbAdapter()): Promise<boolean> {
    const row = await permissionRow(a, db);
    return Number(row?.view_own_records ?? 0) === 1;
  },

  async getReadWindow(a: ReadWindowArgs, now = Date.now(), db = new HostDbAdapter()): Promise<{ p_date_from: string | null; p_date_to: string | null }> {
    const row = await permissionRow(a, db);
    const hours = row?.read_window_hours == null ? null : Number(row.read_window_hours);
    if (hours === null || !(hours > 0)) return { p_date_from: a.p_date_from ?? null, p_date_to: a.p_date_to ?? null };
    const earliest = now - hours * 3_600_000;
    const asked = a.p_date_from ? Date.parse(a.p_date_from) : NaN;
    return {
      p_date_from: Number.isFinite(asked) && asked > earliest ? a.p_date_from! : new Date(earliest).toISOString(),
      p_date_to: a.p_date_to ?? new Date(now).toISOString(),
    };
  },

  ensureId<T>(value: T | null | undefined | ""): T {
    if (value === null || value === undefined || value === "") throw new AppError("Missing an id", "MISSING_DATA");
    return value as T;
  },
};

export const EnsureSimpleArgsRepo = { ensureId: EnsureLocalArgsRepo.ensureId };

/** Guards over the selected shop, location and people. */
export const EnsureArgsRepo = {
  ensureShop(): { id: string } {
    const s = context.shop();
    if (!s) throw new AppError(NO_SHOP_TEXT, "NO_SHOP");
    return s;
  },
  ensureShopId(): string {
    const id = context.shop()?.id;
    if (!id) throw new AppError(NO_SHOP_TEXT, "NO_SHOP_ID");
    return id;
  },
  ensureUserId(): string {
    const id = context.sellerId() || context.user()?.id;
    if (!id) throw new AppError(SESSION_TEXT, "NO_USER_ID");
    return id;
  },
  async ensureUserIdAsync(): Promise<string> {
    const id = context.sellerId() || context.user()?.id;
    if (id) return id;
    const me = await MeApi.getMe().catch(() => null);
    if (typeof me?.id === "string" && me.id) return me.id;
    throw new AppError(SESSION_TEXT, "NO_USER");
  },
  ensureUser(): RepoUser {
    const u = context.user();
    if (!u?.id) throw new AppError(SESSION_TEXT, "NO_USER");
    return u;
  },
  async ensureUserAsync(): Promise<RepoUser> {
    const u = context.user();
    if (u?.id) return u;
    const me = await MeApi.getMe().catch(() => null);
    if (typeof me?.id === "string" && me.id) {
      return { id: me.id, email: (me.email as string | undefined) ?? null, full_name: (me.full_name as string | undefined) ?? null };
    }
    throw new AppError(SESSION_TEXT, "NO_USER");
  },
  ensureLocationId(): string {
    const id = context.locationId();
    if (!id) throw new AppError("Please select a location", "NO_LOCATION_ID");
    return id;
  },
  async ensurePermissions(resource: string, action: PermissionAction): Promise<void> {
    const shopId = EnsureArgsRepo.ensureShopId();
    await EnsureLocalArgsRepo.ensurePermissions({ resource, action, shopId, userId: EnsureArgsRepo.ensureUserId() });
  },
  async hasViewOwnRecords(resource: string): Promise<boolean> {
    return EnsureLocalArgsRepo.hasViewOwnRecords({ resource, shopId: EnsureArgsRepo.ensureShopId(), userId: EnsureArgsRepo.ensureUserId() });
  },
  ensureId: EnsureLocalArgsRepo.ensureId,
  ensureOnline(): void {
    if (!context.isOnline()) throw new AppError("You are offline", "OFFLINE");
  },
};
