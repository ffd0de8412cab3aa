// The REST calls for roles, their rights, the shop's staff and invitations. Every id is encoded into
// the path; queries are built from named fields only.
import { ApiClient } from "../api/client";
import { queryOf } from "../api/endpoints";
import type { PermissionRecord } from "./permissions";

const shop = (id: string) => `/v1/shops/${encodeURIComponent(id)}`;
const seg = encodeURIComponent;
const send = <T>(method: string, path: string, body?: unknown) => ApiClient.request<T>(path, { method, body });

export interface RoleRow {
  id: string;
  name: string;
  slug: string;
  is_system: boolean;
  is_mutable: boolean;
  base_role_id: string | null;
}

export type ServerPermissionRecord = PermissionRecord & { id?: string };

export interface StaffRow {
  id: string;
  fullName: string;
  email?: string;
  phone?: string | null;
  address?: string | null;
  roleId: string | null;
  roleName: string | null;
  isActive: boolean;
  isOwner?: boolean;
  totalSales?: number;
  totalOrders?: number;
  totalProfit?: number;
}

export interface MemberDetail extends StaffRow {
  phone?: string | null;
  /** The last 30 days, one entry a day, oldest first. */
  performance?: Array<{ date: string; total_sales: number; total_orders: number; total_profit: number }>;
  locations: Array<{ location_id: string; is_default: boolean }>;
  payment_methods: Array<{ method_id: string; is_default: boolean }>;
  [other: string]: unknown;
}

export interface StaffQuery {
  limit: number;
  page: number;
  sort_key: string;
  sort_dir: "asc" | "desc";
  search?: string | null;
  role_id?: string | null;
  status?: string | null;
  performance?: string | null;
}

export interface SentInvite {
  id: string;
  email: string;
  role_id: string;
  role_name: string | null;
  created_at: string;
}

export interface StaffSetup {
  roles: RoleRow[];
  locations: Array<{ id: string; name: string; is_default: boolean }>;
  payment_methods: Array<{ id: string; name: string; is_default: boolean }>;
}

export const RolesApi = {
  list: (shopId: string) => send<{ data: RoleRow[] }>("GET", `${shop(shopId)}/roles`).then((a) => a?.data ?? []),
  permissions: (shopId: string, roleId: string) =>
    send<{ data: ServerPermissionRecord[] }>("GET", `${shop(shopId)}/roles/${seg(roleId)}/permissions`).then((a) => a?.data ?? []),
  savePermissions: (shopId: string, roleId: string, records: PermissionRecord[]) =>
    send<unknown>("PUT", `${shop(shopId)}/roles/${seg(roleId)}/permissions`, { records }),
  create: (shopId: string, body: { name: string; slug: string; base_role_id: string; records: PermissionRecord[] }) =>
    send<{ role_id: string }>("POST", `${shop(shopId)}/roles`, body).then((a) => a.role_id),
  rename: (shopId: string, roleId: string, name: string) => send<unknown>("PATCH", `${shop(shopId)}/roles/${seg(roleId)}`, { name }),
  remove: (shopId: string, roleId: string) => send<unknown>("DELETE", `${shop(shopId)}/roles/${seg(roleId)}`),
};

export const StaffApi = {
  page: (shopId: string, q: StaffQuery) =>
    send<{ data: StaffRow[]; has_more: boolean }>("GET", `${shop(shopId)}/staff${queryOf({ ...q })}`),
  all: (shopId: string) =>
    send<{ data: StaffRow[] }>("GET", `${shop(shopId)}/staff?limit=100&page=1&sort_key=name&sort_dir=asc`).then((a) => a?.data ?? []),
  member: (shopId: string, userId: string) => send<MemberDetail>("GET", `${shop(shopId)}/staff/${seg(userId)}`),
  setup: (shopId: string) => send<StaffSetup>("GET", `${shop(shopId)}/staff/setup`),
  change: (shopId: string, userId: string, body: Record<string, unknown>) => send<unknown>("PATCH", `${shop(shopId)}/staff/${seg(userId)}`, body),
  remove: (shopId: string, userId: string) => send<unknown>("DELETE", `${shop(shopId)}/staff/${seg(userId)}`),
};

export const StaffInvitesApi = {
  send: (shopId: string, body: { email: string; role_id: string; assigned_location_ids: string[]; assigned_payment_method_ids: string[] }) =>
    send<unknown>("POST", `${shop(shopId)}/staff/invites`, body),
  list: (shopId: string, page: number, search: string) =>
    send<{ data: SentInvite[]; has_more: boolean }>(
      "GET",
      `${shop(shopId)}/staff/invites${queryOf({ page, limit: 15, search: search.trim() || null })}`,
    ),
  cancel: (shopId: string, inviteId: string) => send<unknown>("DELETE", `${shop(shopId)}/staff/invites/${seg(inviteId)}`),
};
