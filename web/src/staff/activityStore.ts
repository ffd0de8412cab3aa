// The staff activity screen's state: the open tab, each tab's answer, the device history and the
// removals. Page thread only; the online tab's reload timer belongs to the screen's effect.
import { create } from "zustand";
import { ActivityApi } from "../api/endpoints";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { ACTIVITY_COPY, ActivityRules, type ActivitySession, type HoursPerson } from "./activityRules";

export type ActivityTab = "log" | "online" | "devices" | "hours";
export const ACTIVITY_TABS: ActivityTab[] = ["log", "online", "devices", "hours"];
export const ONLINE_RELOAD_MS = 60_000;
export const LOAD_FAILED = "Couldn't load staff activity. Try again.";

export interface OnlinePerson {
  user_id: string;
  user_name: string | null;
  device_name?: string | null;
  last_active_at?: string | null;
}

export interface ActivityDevice {
  id: string;
  device_name: string;
  platform: string;
  os: string | null;
  user_name: string | null;
  last_active_at: string | null;
  last_seen_at: string | null;
}

export interface ActivityState {
  tab: ActivityTab;
  loading: boolean;
  error: string | null;
  online: OnlinePerson[];
  devices: ActivityDevice[];
  unusedCount: number;
  unusedDays: number;
  month: string;
  hours: HoursPerson[];
  history: { deviceId: string; sessions: ActivitySession[]; nextBefore: string | null; loading: boolean } | null;
}

const initial = (): ActivityState => ({
  tab: "log",
  loading: false,
  error: null,
  online: [],
  devices: [],
  unusedCount: 0,
  unusedDays: 30,
  month: ActivityRules.months()[0] ?? "",
  hours: [],
  history: null,
});

export const useActivityStore = create<ActivityState>(() => initial());
registerStoreReset(() => useActivityStore.setState(initial()));

const get = () => useActivityStore.getState();
const set = (p: Partial<ActivityState>) => useActivityStore.setState(p);
const arr = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

let loadSeq = 0;

export const ActivityActions = {
  async load(shopId: string, tab: ActivityTab = get().tab): Promise<void> {
    if (tab === "log") return;
    const seq = ++loadSeq;
    set({ loading: true, error: null });
    try {
      if (tab === "online") {
        const a = (await ActivityApi.online(shopId)) as { online?: unknown };
        if (seq === loadSeq) set({ online: arr(a?.online) });
      } else if (tab === "devices") {
        const a = (await ActivityApi.devices(shopId)) as { devices?: unknown; unused_count?: unknown; unused_days?: unknown };
        if (seq === loadSeq) set({ devices: arr(a?.devices), unusedCount: Number(a?.unused_count) || 0, unusedDays: Number(a?.unused_days) || 30 });
      } else {
        const a = (await ActivityApi.hours(shopId, { month: get().month })) as { people?: unknown };
        if (seq === loadSeq) set({ hours: arr(a?.people) });
      }
    } catch {
      if (seq === loadSeq) set({ error: LOAD_FAILED });
    } finally {
      if (seq === loadSeq) set({ loading: false });
    }
  },

  open(shopId: string, tab: ActivityTab): Promise<void> {
    // A screen left open across the turn of a month starts again on the current one.
    const months = ActivityRules.months();
    if (!months.includes(get().month)) set({ month: months[0] ?? "" });
    set({ tab, error: null });
    return ActivityActions.load(shopId, tab);
  },

  chooseMonth(shopId: string, month: string): Promise<void> {
    set({ month, hours: [] });
    return ActivityActions.load(shopId, "hours");
  },

  async openHistory(shopId: string, deviceId: string): Promise<void> {
    set({ history: { deviceId, sessions: [], nextBefore: null, loading: true } });
    await ActivityActions.page(shopId, deviceId, null);
  },

  /** "Show more": the page before the last `next_before`, appended. */
  async showMore(shopId: string): Promise<void> {
    const h = get().history;
    if (!h || !h.nextBefore || h.loading) return;
    set({ history: { ...h, loading: true } });
    await ActivityActions.page(shopId, h.deviceId, h.nextBefore);
  },

  async page(shopId: string, deviceId: string, before: string | null): Promise<void> {
    try {
      const a = (await ActivityApi.deviceSessions(shopId, deviceId, { before })) as { sessions?: unknown; next_before?: unknown };
      const h = get().history;
      if (!h || h.deviceId !== deviceId) return;
      set({ history: { deviceId, sessions: [...h.sessions, ...arr<ActivitySession>(a?.sessions)], nextBefore: typeof a?.next_before === "string" ? a.next_before : null, loading: false } });
    } catch {
      const h = get().history;
      if (h && h.deviceId === deviceId) set({ history: { ...h, loading: false }, error: LOAD_FAILED });
    }
  },

  closeHistory: () => set({ history: null }),

  async removeUnused(shopId: string): Promise<boolean> {
    try {
      const a = (await ActivityApi.removeUnused(shopId)) as { removed?: unknown };
      showToast(ACTIVITY_COPY.removed(Number(a?.removed) || 0));
      await ActivityActions.load(shopId, "devices");
      return true;
    } catch {
      showToast("Couldn't remove the devices. Try again.", "error");
      return false;
    }
  },

  async removeDevice(shopId: string, deviceId: string): Promise<boolean> {
    try {
      const a = (await ActivityApi.removeDevice(shopId, deviceId)) as { removed?: unknown };
      showToast(ACTIVITY_COPY.removed(Number(a?.removed) || 1));
      await ActivityActions.load(shopId, "devices");
      return true;
    } catch {
      showToast("Couldn't remove the device. Try again.", "error");
      return false;
    }
  },
};
