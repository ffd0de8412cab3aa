// Past requests: the filters, the query they make, the day groups, and the store that pages through
// them. Thread rule: the page's single thread. Lifetime: one store; reset on sign-out, and its filters
// when the person changes. Each load has a number; an answer for an older one is dropped.
import { create } from "zustand";
import { ApiError, PlainError } from "../api/errors";
import { LagosDays } from "../periods/lagosDays";
import { registerStoreReset } from "../state/resets";
import { ASK_HISTORY_KINDS, AskFormat, AskWords, type Ask, type AskPerson } from "./askRules";
import { AsksApi } from "./asksApi";

export type AskPeriod = "all" | "today" | "7d" | "30d" | "month" | "custom";
export const ASK_PERIODS: Record<Exclude<AskPeriod, "custom">, string> = { all: "All time", today: "Today", "7d": "7 days", "30d": "30 days", month: "This month" };
/** The period menu's entry that opens the two dates. */
export const ASK_CUSTOM_PERIOD = "Custom range";
export const ASK_OUTCOMES: Record<string, string> = { done: "Done", declined: "Declined", closed: "Closed" };

export const ASK_HISTORY_COPY = {
  title: "Past requests",
  sub: "Every request that's finished, newest first",
  seeAll: "See all past requests",
  mine: "Mine",
  everyone: "Everyone",
  anyone: "Anyone",
  allKinds: "All kinds",
  anyOutcome: "Any outcome",
  loadFailed: "Couldn't load past requests.",
  emptyTitle: "No finished requests yet.",
  emptySub: "Requests show here once they're done, declined or closed.",
  noMatch: "Nothing matches these filters.",
  more: "Show more",
  request: "Request",
  offline: "Past requests need an internet connection.",
};

export interface AskHistoryFilters {
  scope: "mine" | "shop";
  person: string | null;
  kind: string | null;
  outcome: string | null;
  period: AskPeriod;
  custom: { from: string; to: string | null } | null;
}

export const DEFAULT_FILTERS: AskHistoryFilters = { scope: "mine", person: null, kind: null, outcome: null, period: "all", custom: null };

export const AskHistoryRules = {
  /** Today on the shop's clock (UTC + 1 hour), as year-month-day. */
  today: (nowMs: number) => LagosDays.today(nowMs),

  /** The days a period covers: its first day and the day after its last; null for all time. */
  range(f: Pick<AskHistoryFilters, "period" | "custom">, nowMs: number): { from: string; to: string } | null {
    const today = AskHistoryRules.today(nowMs);
    const tomorrow = LagosDays.addDays(today, 1);
    switch (f.period) {
      case "today":
        return { from: today, to: tomorrow };
      case "7d":
        return { from: LagosDays.addDays(today, -6), to: tomorrow };
      case "30d":
        return { from: LagosDays.addDays(today, -29), to: tomorrow };
      case "month":
        return { from: today.slice(0, 8) + "01", to: tomorrow };
      case "custom": {
        if (!f.custom) return null;
        const [first, last] = [f.custom.from, f.custom.to ?? f.custom.from].sort() as [string, string];
        return { from: first, to: LagosDays.addDays(last, 1) };
      }
      default:
        return null;
    }
  },

  query(f: AskHistoryFilters, nowMs: number, cursor: string | null = null): Record<string, string> {
    const q: Record<string, string> = { scope: f.scope };
    if (f.person) q.person = f.person;
    if (f.kind) q.kind = f.kind;
    if (f.outcome) q.outcome = f.outcome;
    const r = AskHistoryRules.range(f, nowMs);
    if (r) {
      q.from = LagosDays.at(r.from);
      q.to = LagosDays.at(r.to);
    }
    if (cursor) q.cursor = cursor;
    return q;
  },

  endOf: (a: Ask) => a.doneAt ?? a.updatedAt,

  /** "Today", "Yesterday", else a short weekday and date, of the shop's day an entry ended. */
  dayLabel(iso: string, nowMs: number): string {
    const day = LagosDays.dayOf(iso);
    const today = AskHistoryRules.today(nowMs);
    if (day === today) return "Today";
    if (day === LagosDays.addDays(today, -1)) return "Yesterday";
    const d = new Date(day + "T12:00:00Z");
    return d.toLocaleDateString("en-GB", { weekday: "short", day: "numeric", month: "short", timeZone: "UTC" });
  },

  groups(asks: Ask[], nowMs: number): Array<{ label: string; asks: Ask[] }> {
    const out: Array<{ label: string; asks: Ask[] }> = [];
    for (const a of asks) {
      const label = AskHistoryRules.dayLabel(AskHistoryRules.endOf(a), nowMs);
      if (out.at(-1)?.label === label) out.at(-1)!.asks.push(a);
      else out.push({ label, asks: [a] });
    }
    return out;
  },

  row: (a: Ask) => `${a.from.name} → ${a.to.name} · ${ASK_HISTORY_KINDS[a.kind] ?? ASK_HISTORY_COPY.request}`,

  details(a: Ask): Array<[string, string]> {
    const out: Array<[string, string]> = [
      ["Outcome", AskWords.status(a)],
      ["Kind", ASK_HISTORY_KINDS[a.kind] ?? ASK_HISTORY_COPY.request],
      ["From", a.from.name],
      ["To", a.to.name],
      ["Sent", AskFormat.date(a.createdAt) + " " + AskFormat.time(a.createdAt)],
      ["Ended", AskFormat.date(AskHistoryRules.endOf(a)) + " " + AskFormat.time(AskHistoryRules.endOf(a))],
    ];
    if (a.itemName) out.push(["Product", a.itemName]);
    if (a.note && a.kind !== "other") out.push(["Note", a.note]);
    if (a.lastMessage) out.push(["Last message", a.lastMessage.author + ": " + a.lastMessage.body]);
    return out;
  },
};

export interface AskHistoryState {
  shopId: string | null;
  personId: string | null;
  filters: AskHistoryFilters;
  asks: Ask[];
  next: string | null;
  people: AskPerson[];
  canSeeShop: boolean;
  isLoading: boolean;
  isLoadingMore: boolean;
  error: string | null;
  selection: string | null;
}

const INITIAL: AskHistoryState = {
  shopId: null, personId: null, filters: DEFAULT_FILTERS, asks: [], next: null, people: [], canSeeShop: false,
  isLoading: false, isLoadingMore: false, error: null, selection: null,
};

export const useAskHistoryStore = create<AskHistoryState>(() => ({ ...INITIAL }));
registerStoreReset(() => useAskHistoryStore.setState({ ...INITIAL }));

const get = () => useAskHistoryStore.getState();
const set = (p: Partial<AskHistoryState>) => useAskHistoryStore.setState(p);
let seq = 0;
let now: () => number = () => Date.now();

export const AskHistoryPulls = {
  async load(more = false): Promise<void> {
    const { shopId, personId, filters, next } = get();
    if (!shopId || !personId || (more && !next)) return;
    const mine = ++seq;
    set(more ? { isLoadingMore: true, error: null } : { isLoading: true, error: null });
    try {
      const r = await AsksApi.history(shopId, AskHistoryRules.query(filters, now(), more ? next : null));
      if (mine !== seq) return;
      const listed = new Set(get().asks.map((a) => a.id));
      set({
        asks: more ? [...get().asks, ...r.asks.filter((a) => !listed.has(a.id))] : r.asks,
        next: r.next,
        people: r.people,
        canSeeShop: r.canSeeShop,
        isLoading: false,
        isLoadingMore: false,
      });
    } catch (e) {
      if (mine !== seq) return;
      // A first page that failed leaves no list behind that the chosen filters would seem to describe.
      set({ isLoading: false, isLoadingMore: false, error: historyFailure(e), ...(more ? {} : { asks: [], next: null }) });
    }
  },
};

/** The history lives on the server only: no connection (or none in time) says so; a refusal keeps its own words, any other failure reads as the load's. */
function historyFailure(e: unknown): string {
  const name = typeof e === "object" && e !== null ? (e as { name?: unknown }).name : undefined;
  if (PlainError.isOffline(e) || name === "TimeoutError" || name === "AbortError") return ASK_HISTORY_COPY.offline;
  const refused = ApiError.is(e) && (e as ApiError).status < 500;
  return refused ? PlainError.say(e, ASK_HISTORY_COPY.loadFailed) : ASK_HISTORY_COPY.loadFailed;
}

export const AskHistoryActions = {
  configure(o: { now?: () => number }): void {
    if (o.now) now = o.now;
  },
  /** The shop and person the history is for; a change of person starts from the default filters. */
  setContext(shopId: string | null, personId: string | null): void {
    if (get().shopId === shopId && get().personId === personId) return;
    seq += 1;
    set({ ...INITIAL, shopId, personId });
  },
  /** A period from the menu; the custom one starts as today alone, any other drops the custom dates. */
  filter(p: Partial<Omit<AskHistoryFilters, "scope" | "custom">>): Promise<void> {
    const f = { ...get().filters, ...p };
    if (p.period === "custom") f.custom = get().filters.custom ?? { from: AskHistoryRules.today(now()), to: null };
    else if (p.period) f.custom = null;
    set({ filters: f });
    return AskHistoryPulls.load();
  },
  /** Choosing a scope clears the person. */
  scope(scope: "mine" | "shop"): Promise<void> {
    set({ filters: { ...get().filters, scope, person: null } });
    return AskHistoryPulls.load();
  },
  /** Two dates as typed (year-month-day, either may be empty); with neither, the range goes. */
  custom(from: string, to: string | null): Promise<void> {
    const first = from || to;
    if (!first) return AskHistoryActions.removeCustom();
    set({ filters: { ...get().filters, period: "custom", custom: { from: first, to: from ? to || null : null } } });
    return AskHistoryPulls.load();
  },
  removeCustom(): Promise<void> {
    set({ filters: { ...get().filters, period: "all", custom: null } });
    return AskHistoryPulls.load();
  },
  /** Clearing the filters keeps the scope. */
  clear(): Promise<void> {
    set({ filters: { ...DEFAULT_FILTERS, scope: get().filters.scope } });
    return AskHistoryPulls.load();
  },
  select: (id: string | null) => set({ selection: id }),
  /** The clock the periods and day groups are read on. */
  now: () => now(),
  more: () => AskHistoryPulls.load(true),
};
