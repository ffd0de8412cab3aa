// The activity log's state: the filters, the entries loaded so far and the cursor for more, the
// people and devices the filters offer, and the open entry. Each new load supersedes the one before:
// an answer that arrives after a newer load began is dropped.
import { create } from "zustand";
import { ActivityApi } from "../api/endpoints";
import { ActivityRules } from "../staff/activityRules";
import { registerStoreReset } from "../state/resets";
import { ACTIVITY_LOG_COPY, ACTIVITY_LOG_FILTERS, choiceLabels, logQuery, type ActivityEntry, type ActivityFilters } from "./activityLogRules";

export interface ActivityLogState {
  filters: ActivityFilters;
  events: ActivityEntry[];
  counts: Record<string, number>;
  nextBefore: string | null;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  selectedId: string | null;
  people: Array<{ id: string; label: string }>;
  devices: Array<{ id: string; label: string }>;
}

const initial = (): ActivityLogState => ({
  filters: { ...ACTIVITY_LOG_FILTERS },
  events: [],
  counts: {},
  nextBefore: null,
  loading: false,
  loadingMore: false,
  error: null,
  selectedId: null,
  people: [],
  devices: [],
});

export const useActivityLogStore = create<ActivityLogState>(() => initial());
registerStoreReset(() => useActivityLogStore.setState(initial()));

const get = () => useActivityLogStore.getState();
const set = (p: Partial<ActivityLogState>) => useActivityLogStore.setState(p);
type Json = Record<string, unknown>;
const arr = (v: unknown): Json[] => (Array.isArray(v) ? (v as Json[]) : []);

let seq = 0;

export const ActivityLogActions = {
  /** The first page for the current filters; `before` appends the next page instead. */
  async load(shopId: string, more = false, now = Date.now()): Promise<void> {
    const n = ++seq;
    const before = more ? get().nextBefore : null;
    if (more && !before) return;
    set(more ? { loadingMore: true, error: null } : { loading: true, error: null });
    try {
      const a = (await ActivityApi.log(shopId, Object.fromEntries(logQuery(get().filters, now, before)))) as Json;
      if (n !== seq) return;
      const events = arr(a?.events) as unknown as ActivityEntry[];
      set({
        events: more ? [...get().events, ...events] : events,
        counts: (a?.counts && typeof a.counts === "object" ? a.counts : {}) as Record<string, number>,
        nextBefore: typeof a?.next_before === "string" && a.next_before ? a.next_before : null,
        ...(more ? {} : { selectedId: null }),
      });
    } catch {
      if (n === seq) set({ error: ACTIVITY_LOG_COPY.failed });
    } finally {
      if (n === seq) set({ loading: false, loadingMore: false });
    }
  },

  setFilters(shopId: string, patch: Partial<ActivityFilters>): Promise<void> {
    set({ filters: { ...get().filters, ...patch } });
    return ActivityLogActions.load(shopId);
  },

  select: (id: string | null) => set({ selectedId: id }),

  /** People from the staff hours report, devices from the devices report; either may fail alone. */
  async loadChoices(shopId: string): Promise<void> {
    const [hours, devices] = await Promise.allSettled([ActivityApi.hours(shopId, { month: ActivityRules.months()[0] }), ActivityApi.devices(shopId)]);
    if (hours.status === "fulfilled") {
      const people = arr((hours.value as Json)?.people).map((p) => ({
        id: String(p.user_id), label: String(p.user_name ?? ""), extra: Number(p.active_seconds) > 0 ? ActivityRules.duration(Number(p.active_seconds)) : null,
      }));
      set({ people: choiceLabels(people) });
    }
    if (devices.status === "fulfilled") {
      const list = arr((devices.value as Json)?.devices).map((d) => ({ id: String(d.id), label: String(d.device_name ?? ""), extra: typeof d.user_name === "string" ? d.user_name : null }));
      set({ devices: choiceLabels(list) });
    }
  },
};
