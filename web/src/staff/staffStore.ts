// The staff screens' state: the list's pages by query key, its sort and filters; the member panel
// with details, form data and sent invitations; and the changes to a member, each mirrored into the
// local tables. Page thread only; reset on sign-out. Overlapping answers are kept apart by the query
// key (a page lands under the key it was asked for) and the single fetching flag per key.
import { create } from "zustand";
import { ApiError, PlainError } from "../api/errors";
import { log } from "../log";
import { Helpers } from "../selling/money";
import { registerStoreReset } from "../state/resets";
import { InviteLimit } from "./inviteLimit";
import { StaffApi, StaffInvitesApi, type MemberDetail, type SentInvite, type StaffQuery, type StaffRow, type StaffSetup } from "./rightsApi";
import { StaffLocalCache } from "./rightsLocal";
import { localKeyValue } from "./webStorage";
import { staffApiMessage } from "./rolesStore";

export const PAGE_SIZE = 20;
export const STAFF_SORT_OPTIONS: Array<{ key: SortKey; label: string }> = [
  { key: "name", label: "Name" },
  { key: "totalSales", label: "Total Sales (30d)" },
  { key: "totalOrders", label: "Total Orders (30d)" },
  { key: "totalProfit", label: "Total Profit (30d)" },
];
export type SortKey = "name" | "totalSales" | "totalOrders" | "totalProfit";

export const STAFF_TEXT = {
  staffUpdated: "Staff updated",
  saveFailed: "Failed to save changes. Please try again.",
  roleChanged: (name: string) => `Role changed to ${name}`,
  roleFailed: "Failed to assign role. Please try again.",
  suspended: "Staff suspended",
  reactivated: "Staff reactivated",
  statusFailed: "Failed to update staff status. Please try again.",
  removed: "Removed from the shop",
  removeFailed: "Failed to remove staff. Please try again.",
  inviteCancelled: "Invite cancelled",
  cancelFailed: "Could not cancel the invite.",
  invitesLoadFailed: "Could not load sent invites.",
  invitesMoreFailed: "Could not load more invites.",
};

export interface StaffFilters {
  search: string;
  roleId: string;
  status: "" | "active" | "inactive";
  performance: "" | "has-sales" | "no-sales";
}

interface Page {
  ids: string[];
  page: number;
  hasMore: boolean;
  isFetching: boolean;
  refreshing: boolean;
  errorEncountered: boolean;
  lastFetched: number | null;
}

export type StaffColumn = "email" | "totalProfit" | "address";
const COLUMN_KEY = (c: StaffColumn) => `staff-list-column-${c}`;

interface ListState {
  visibleColumns: Record<StaffColumn, boolean>;
  searchQuery: string;
  sortKey: SortKey;
  sortDirection: "asc" | "desc";
  filters: StaffFilters;
  queryMap: Record<string, Page>;
  staffMap: Record<string, StaffRow>;
  exportState: "idle" | "loading" | "done";
}

const LIST_INITIAL: ListState = {
  visibleColumns: { email: false, totalProfit: false, address: false },
  searchQuery: "",
  sortKey: "name",
  sortDirection: "asc",
  filters: { search: "", roleId: "", status: "", performance: "" },
  queryMap: {},
  staffMap: {},
  exportState: "idle",
};

export const useStaffListStore = create<ListState>(() => LIST_INITIAL);
registerStoreReset(() => useStaffListStore.setState(LIST_INITIAL));

const list = () => useStaffListStore.getState();
const setList = (p: Partial<ListState> | ((s: ListState) => Partial<ListState>)) => useStaffListStore.setState(p);

const COLUMN_CHOICES: readonly StaffColumn[] = ["email", "totalProfit", "address"];

export const StaffListHelpers = {
  /** What the list offers a reader: the profit column, its toggle and its order only for who may see
   * costs (`seesCosts`). */
  forReader(s: Pick<ListState, "visibleColumns">, costs: boolean) {
    return {
      sortOptions: costs ? STAFF_SORT_OPTIONS : STAFF_SORT_OPTIONS.filter((o) => o.key !== "totalProfit"),
      columnChoices: costs ? COLUMN_CHOICES : COLUMN_CHOICES.filter((c) => c !== "totalProfit"),
      columns: costs ? s.visibleColumns : { ...s.visibleColumns, totalProfit: false },
    };
  },
  key: (shopId: string, s: Pick<ListState, "searchQuery" | "filters" | "sortKey" | "sortDirection"> = list()): string =>
    JSON.stringify([shopId, s.searchQuery.trim(), s.filters.roleId, s.filters.status, s.filters.performance, s.sortKey, s.sortDirection]),
  /** The server's query for a page of the list as it is searched, filtered and sorted now. */
  query(s: Pick<ListState, "searchQuery" | "filters" | "sortKey" | "sortDirection">, limit: number, page: number): StaffQuery {
    return {
      limit,
      page,
      sort_key: s.sortKey,
      sort_dir: s.sortDirection,
      search: s.searchQuery.trim() || null,
      role_id: s.filters.roleId || null,
      status: s.filters.status || null,
      performance: s.filters.performance || null,
    };
  },
  /** A member's profit over 30 days as the shop's money; nothing known reads as none made. */
  profit: (r: Pick<StaffRow, "totalProfit">): string => Helpers.currencyFormat(Number(r.totalProfit ?? 0) || 0),
  rows(shopId: string, s: ListState = list()): StaffRow[] {
    const page = s.queryMap[StaffListHelpers.key(shopId, s)];
    return page ? page.ids.map((id) => s.staffMap[id]).filter((r): r is StaffRow => Boolean(r)) : [];
  },
};

export const StaffListLoads = {
  /** Loads the current key's first page, its next page (`more`), or page 1 again (`refresh`). */
  async load(shopId: string, mode: "first" | "more" | "refresh" = "first"): Promise<void> {
    const s = list();
    const key = StaffListHelpers.key(shopId, s);
    const entry = s.queryMap[key];
    const mayStart = !entry || entry.errorEncountered || mode !== "first";
    if (!mayStart || (entry?.isFetching && mode !== "refresh")) return;
    if (mode === "more" && entry && !entry.hasMore) return;
    const page = mode === "more" && entry ? entry.page + 1 : 1;
    const mark = (p: Partial<Page>) =>
      setList((st) => ({
        queryMap: {
          ...st.queryMap,
          [key]: { ids: [], page: 0, hasMore: false, errorEncountered: false, lastFetched: null, isFetching: false, refreshing: false, ...st.queryMap[key], ...p },
        },
      }));
    mark({ isFetching: true, refreshing: mode === "refresh", errorEncountered: false });
    try {
      const answer = await StaffApi.page(shopId, StaffListHelpers.query(s, PAGE_SIZE, page));
      const rows = answer?.data ?? [];
      setList((st) => {
        const staffMap = { ...st.staffMap };
        for (const r of rows) staffMap[r.id] = r;
        const old = mode === "more" ? (st.queryMap[key]?.ids ?? []) : [];
        const ids = [...old, ...rows.map((r) => r.id).filter((id) => !old.includes(id))];
        const done: Page = { ids, page, hasMore: Boolean(answer?.has_more), isFetching: false, refreshing: false, errorEncountered: false, lastFetched: Date.now() };
        return { staffMap, queryMap: mode === "refresh" ? { [key]: done } : { ...st.queryMap, [key]: done } };
      });
    } catch (e) {
      log.warn("Loading staff", e);
      mark({ isFetching: false, refreshing: false, errorEncountered: true });
    }
  },

  patch(userId: string, fields: Partial<StaffRow>): void {
    setList((s) => (s.staffMap[userId] ? { staffMap: { ...s.staffMap, [userId]: { ...s.staffMap[userId]!, ...fields } } } : {}));
  },

  drop(userId: string): void {
    setList((s) => {
      const staffMap = { ...s.staffMap };
      delete staffMap[userId];
      const queryMap = Object.fromEntries(Object.entries(s.queryMap).map(([k, p]) => [k, { ...p, ids: p.ids.filter((id) => id !== userId) }]));
      return { staffMap, queryMap };
    });
  },
};

export const StaffSortActions = {
  /** The current key flips its direction; another key starts descending. */
  sortBy(key: SortKey): void {
    const s = list();
    if (s.sortKey === key) setList({ sortDirection: s.sortDirection === "asc" ? "desc" : "asc" });
    else setList({ sortKey: key, sortDirection: "desc" });
  },
};

/** A column's visibility, remembered in the web view's local storage. */
export const StaffColumns = {
  restore(): void {
    const visibleColumns = { ...list().visibleColumns };
    for (const c of Object.keys(visibleColumns) as StaffColumn[]) visibleColumns[c] = localKeyValue.getItem(COLUMN_KEY(c)) === "true";
    setList({ visibleColumns });
  },
  set(column: StaffColumn, visible: boolean): void {
    localKeyValue.setItem(COLUMN_KEY(column), visible ? "true" : "false");
    setList({ visibleColumns: { ...list().visibleColumns, [column]: visible } });
  },
};

export const StaffFilterActions = {
  setSearch: (text: string) => setList({ searchQuery: text }),
  /** Choosing the value already set clears it. */
  set<K extends keyof StaffFilters>(name: K, value: StaffFilters[K]): void {
    const f = list().filters;
    setList({ filters: { ...f, [name]: f[name] === value ? "" : value } });
  },
};

// ---- the member panel -----------------------------------------------------------------------------

interface PanelState {
  panel: null | "detail" | "edit" | "role" | "add";
  selectedId: string | null;
  detailData: Record<string, MemberDetail>;
  shopRoles: StaffSetup["roles"];
  allLocations: StaffSetup["locations"];
  allPaymentMethods: StaffSetup["payment_methods"];
  sentInvites: SentInvite[];
  sentInviteIds: string[];
  sentInvitesPage: number;
  sentInvitesHasMore: boolean;
  sentInvitesSearch: string;
  sentInvitesLoading: boolean;
  inviteRemaining: number;
}

const PANEL_INITIAL: PanelState = {
  panel: null,
  selectedId: null,
  detailData: {},
  shopRoles: [],
  allLocations: [],
  allPaymentMethods: [],
  sentInvites: [],
  sentInviteIds: [],
  sentInvitesPage: 0,
  sentInvitesHasMore: false,
  sentInvitesSearch: "",
  sentInvitesLoading: false,
  inviteRemaining: 30,
};

export const useStaffPanelStore = create<PanelState>(() => PANEL_INITIAL);
registerStoreReset(() => useStaffPanelStore.setState(PANEL_INITIAL));

const panel = () => useStaffPanelStore.getState();
const setPanel = (p: Partial<PanelState>) => useStaffPanelStore.setState(p);

type Result = { ok: boolean; text: string };

export const StaffLoads = {
  async detail(shopId: string, userId: string): Promise<MemberDetail | null> {
    try {
      const d = await StaffApi.member(shopId, userId);
      setPanel({ detailData: { ...panel().detailData, [userId]: d } });
      return d;
    } catch (e) {
      log.warn("Loading a member", e);
      return null;
    }
  },
  async setup(shopId: string): Promise<void> {
    try {
      const s = await StaffApi.setup(shopId);
      setPanel({ shopRoles: s.roles ?? [], allLocations: s.locations ?? [], allPaymentMethods: s.payment_methods ?? [] });
    } catch (e) {
      log.warn("Loading the staff forms' data", e);
    }
  },
  async invites(shopId: string, more = false): Promise<string | null> {
    const p = panel();
    if (more && (p.sentInvitesLoading || !p.sentInvitesHasMore)) return null;
    const page = more ? p.sentInvitesPage + 1 : 1;
    setPanel({ sentInvitesLoading: true });
    try {
      const a = await StaffInvitesApi.list(shopId, page, p.sentInvitesSearch);
      const rows = a?.data ?? [];
      const keep = more ? panel().sentInvites : [];
      const seen = new Set(keep.map((i) => i.id));
      const all = [...keep, ...rows.filter((i) => !seen.has(i.id))];
      setPanel({ sentInvites: all, sentInviteIds: all.map((i) => i.id), sentInvitesPage: page, sentInvitesHasMore: Boolean(a?.has_more), sentInvitesLoading: false });
      return null;
    } catch (e) {
      log.warn("Failed to fetch sent invites", "DB_FETCH_SENT_INVITES", e);
      setPanel({ sentInvitesLoading: false });
      return more ? STAFF_TEXT.invitesMoreFailed : STAFF_TEXT.invitesLoadFailed;
    }
  },
  async refreshInviteRemaining(shopId: string, now = new Date()): Promise<void> {
    setPanel({ inviteRemaining: await InviteLimit.remaining(shopId, now) });
  },
};

function kept(e: unknown, fallback: string): Result {
  return { ok: false, text: staffApiMessage(e, fallback) };
}

export const StaffMutations = {
  async assignRole(shopId: string, userId: string, role: { id: string; name: string }): Promise<Result> {
    try {
      await StaffApi.change(shopId, userId, { role_id: role.id });
    } catch (e) {
      return kept(e, STAFF_TEXT.roleFailed);
    }
    StaffListLoads.patch(userId, { roleId: role.id, roleName: role.name });
    await StaffLocalCache.setRole(shopId, userId, role.id);
    return { ok: true, text: STAFF_TEXT.roleChanged(role.name) };
  },

  async setActive(shopId: string, userId: string, active: boolean): Promise<Result> {
    try {
      await StaffApi.change(shopId, userId, { is_active: active });
    } catch (e) {
      return kept(e, STAFF_TEXT.statusFailed);
    }
    StaffListLoads.patch(userId, { isActive: active });
    await StaffLocalCache.setActive(shopId, userId, active);
    return { ok: true, text: active ? STAFF_TEXT.reactivated : STAFF_TEXT.suspended };
  },

  /**
   * Sends the chosen locations and payment methods (each only when there is something to send: a
   * change from what was assigned), then reads the member again and mirrors what the server holds.
   */
  async saveAssignments(shopId: string, userId: string, locationIds: string[], methodIds: string[]): Promise<Result> {
    const before = panel().detailData[userId];
    const same = (a: string[], b: string[]) => a.length === b.length && a.every((x) => b.includes(x));
    const hadLocations = before?.locations.map((l) => l.location_id) ?? [];
    const hadMethods = before?.payment_methods.map((m) => m.method_id) ?? [];
    const calls: Array<Promise<unknown>> = [];
    if (!same(locationIds, hadLocations)) calls.push(StaffApi.change(shopId, userId, { location_ids: locationIds }));
    if (!same(methodIds, hadMethods)) calls.push(StaffApi.change(shopId, userId, { payment_method_ids: methodIds }));
    try {
      await Promise.all(calls);
    } catch (e) {
      return kept(e, STAFF_TEXT.saveFailed);
    }
    const d = await StaffLoads.detail(shopId, userId);
    if (d) {
      await StaffLocalCache.setAssignments(shopId, userId, "member_locations", d.locations.map((l) => ({ id: l.location_id, is_default: l.is_default })));
      await StaffLocalCache.setAssignments(shopId, userId, "member_payment_methods", d.payment_methods.map((m) => ({ id: m.method_id, is_default: m.is_default })));
    }
    return { ok: true, text: STAFF_TEXT.staffUpdated };
  },

  async remove(shopId: string, userId: string): Promise<Result> {
    try {
      await StaffApi.remove(shopId, userId);
    } catch (e) {
      return kept(e, STAFF_TEXT.removeFailed);
    }
    StaffListLoads.drop(userId);
    if (panel().selectedId === userId) setPanel({ selectedId: null, panel: null });
    await StaffLocalCache.remove(shopId, userId);
    return { ok: true, text: STAFF_TEXT.removed };
  },

  async cancelInvite(shopId: string, inviteId: string): Promise<Result> {
    try {
      await StaffInvitesApi.cancel(shopId, inviteId);
    } catch (e) {
      return kept(e, STAFF_TEXT.cancelFailed);
    }
    const left = panel().sentInvites.filter((i) => i.id !== inviteId);
    setPanel({ sentInvites: left, sentInviteIds: left.map((i) => i.id) });
    return { ok: true, text: STAFF_TEXT.inviteCancelled };
  },

  /** Refused on this device once today's invitations are spent, before any request; counted after success. */
  async invite(shopId: string, email: string, roleId: string, locationIds: string[] = [], methodIds: string[] = [], now = new Date()): Promise<Result> {
    try {
      await InviteLimit.ensure(shopId, now);
      await StaffInvitesApi.send(shopId, {
        email: email.trim().toLowerCase(),
        role_id: roleId,
        assigned_location_ids: locationIds,
        assigned_payment_method_ids: methodIds,
      });
    } catch (e) {
      const message = PlainError.own(e, "unknown error");
      return { ok: false, text: `Failed to send invite: ${ApiError.is(e) || e instanceof Error ? message : "unknown error"}` };
    }
    await InviteLimit.count(shopId, now);
    await StaffLoads.refreshInviteRemaining(shopId, now);
    return { ok: true, text: "Invite sent!" };
  },
};
