// The list loader of log screens: pages per query key, refreshes that reload what is shown, stale
// "load more" answers dropped by generation, and a bounded cache. State lives in the screen's holder.

export type LoadKind = "first" | "more" | "refresh";

export interface QueryEntry {
  ids: string[];
  page: number;
  hasMore: boolean;
  isFetching: boolean;
  isRefreshing: boolean;
  lastFetched: number;
  errorEncountered: boolean;
  kpis?: unknown;
  generation: number;
}

export interface LogState {
  queryMap: Record<string, QueryEntry>;
  [key: string]: unknown;
}

export interface StateHolder<S> {
  getState(): S;
  setState(partial: Partial<S>): void;
}

export interface DetailKeys {
  map: string;
  loading: string;
  refreshing: string;
}

export interface LoadTicket {
  kind: LoadKind;
  page: number;
  /** Page size multiplier: a refresh fetches as many pages as are shown in one request. */
  pages: number;
  generation: number;
}

/** Rows kept at most by a refresh. */
export const REFRESH_ROW_CAP = 100;
/** Entries of other keys older than this are dropped. */
export const ENTRY_TTL_MS = 600_000;

type Row = { id: string } & Record<string, unknown>;

export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && deepEqual((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

export function createLogLoads<S extends LogState>(o: { store: StateHolder<S>; rowsKey: string; selectedKey: string; detail?: DetailKeys; now?: () => number }) {
  const now = o.now ?? Date.now;
  const get = () => o.store.getState();
  const set = (p: Record<string, unknown>) => o.store.setState(p as Partial<S>);
  const rows = () => (get()[o.rowsKey] ?? {}) as Record<string, Row>;
  let currentKey: string | null = null;

  const loads = {
    refreshPages(key: string, pageSize: number): number {
      const page = get().queryMap[key]?.page ?? 1;
      return Math.max(1, Math.min(page, Math.floor(REFRESH_ROW_CAP / pageSize)));
    },

    /** Admits a load, or answers null when it must not run. */
    start(key: string, kind: LoadKind, pageSize: number): LoadTicket | null {
      const map = get().queryMap;
      const e = map[key];
      if (kind === "more" && !e?.hasMore) return null;
      const fresh = !e || e.errorEncountered || kind !== "first";
      if (!fresh) return null;
      if (e?.isFetching && kind !== "refresh") return null;
      if (kind === "more" && e?.isRefreshing) return null;
      const base: QueryEntry = e ?? { ids: [], page: 0, hasMore: false, isFetching: false, isRefreshing: false, lastFetched: 0, errorEncountered: false, generation: 0 };
      const generation = kind === "more" ? base.generation : base.generation + 1;
      const ticket: LoadTicket =
        kind === "first" ? { kind, page: 1, pages: 1, generation }
        : kind === "more" ? { kind, page: base.page + 1, pages: 1, generation }
        : { kind, page: 1, pages: loads.refreshPages(key, pageSize), generation };
      currentKey = key;
      set({
        queryMap: {
          ...map,
          [key]: { ...base, generation, isFetching: kind !== "refresh" ? true : base.isFetching, isRefreshing: kind === "refresh" ? true : base.isRefreshing },
        },
      });
      return ticket;
    },

    apply(key: string, t: LoadTicket, result: { data: Row[]; has_more: boolean; kpis?: unknown }): void {
      const map = get().queryMap;
      const e = map[key];
      if (t.kind === "more" && (!e || e.generation !== t.generation)) return;
      const stored = { ...rows() };
      for (const r of result.data) if (!deepEqual(stored[r.id], r)) stored[r.id] = r;
      const newIds = result.data.map((r) => r.id);
      let ids = t.kind === "more" ? [...(e?.ids ?? []), ...newIds.filter((id) => !(e?.ids ?? []).includes(id))] : newIds;
      if (e && deepEqual(e.ids, ids)) ids = e.ids;
      const entry: QueryEntry = {
        ...(e as QueryEntry),
        ids,
        page: t.kind === "refresh" ? t.pages : t.page,
        hasMore: result.has_more,
        lastFetched: now(),
        kpis: t.kind === "more" && result.kpis === undefined ? e?.kpis : result.kpis,
        isFetching: t.kind === "refresh" ? (e?.isFetching ?? false) : false,
        isRefreshing: t.kind === "refresh" ? false : (e?.isRefreshing ?? false),
        errorEncountered: false,
      };
      // A refresh drops the other keys' entries, but never that of the key asked for last: a refresh
      // of filters the screen has just left may answer after the new filters' first page did.
      const keep = currentKey !== null && currentKey !== key && map[currentKey] ? { [currentKey]: map[currentKey] } : {};
      const queryMap = t.kind === "refresh" ? { ...keep, [key]: entry } : { ...map, [key]: entry };
      set({ queryMap, [o.rowsKey]: stored });
      loads.clean();
    },

    fail(key: string): void {
      const map = get().queryMap;
      const e = map[key];
      if (!e) return;
      set({ queryMap: { ...map, [key]: { ...e, isFetching: false, isRefreshing: false, errorEncountered: true } } });
    },

    clean(): void {
      const map = get().queryMap;
      const keep: Record<string, QueryEntry> = {};
      for (const [k, e] of Object.entries(map)) if (k === currentKey || now() - e.lastFetched <= ENTRY_TTL_MS) keep[k] = e;
      const used = new Set<string>(Object.values(keep).flatMap((e) => e.ids));
      const selected = get()[o.selectedKey];
      if (typeof selected === "string") used.add(selected);
      const kept: Record<string, Row> = {};
      for (const [id, r] of Object.entries(rows())) if (used.has(id)) kept[id] = r;
      const patch: Record<string, unknown> = { queryMap: keep, [o.rowsKey]: kept };
      if (o.detail) {
        const details = (get()[o.detail.map] ?? {}) as Record<string, unknown>;
        patch[o.detail.map] = Object.fromEntries(Object.entries(details).filter(([id]) => used.has(id)));
      }
      set(patch);
    },

    clear(): void {
      currentKey = null;
      const patch: Record<string, unknown> = { queryMap: {}, [o.rowsKey]: {} };
      if (o.detail) Object.assign(patch, { [o.detail.map]: {}, [o.detail.loading]: false, [o.detail.refreshing]: false });
      set(patch);
    },

    detailStart(id: string, refresh = false): boolean {
      if (!o.detail) return false;
      const details = (get()[o.detail.map] ?? {}) as Record<string, unknown>;
      if (id in details && !refresh) return false;
      set({ [refresh ? o.detail.refreshing : o.detail.loading]: true });
      return true;
    },

    detailApply(id: string, record: unknown): void {
      if (!o.detail) return;
      if (record === null || record === undefined) return loads.detailFail();
      const details = (get()[o.detail.map] ?? {}) as Record<string, unknown>;
      set({ [o.detail.map]: { ...details, [id]: record }, [o.detail.loading]: false, [o.detail.refreshing]: false });
    },

    detailFail(): void {
      if (!o.detail) return;
      set({ [o.detail.loading]: false, [o.detail.refreshing]: false });
    },
  };
  return loads;
}
