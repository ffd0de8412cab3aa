// The overview's "Top salesperson today" card: who shows and how each line reads. No React, no bridge.
import { LocalDays } from "../periods/localDays";
import { deviceZone } from "../selling/shopDay";

/** One person of the backend's answer, best first. */
export interface TopSeller {
  name: string;
  salesCount: number;
  salesTotal: number;
}

export const TOP_SELLER_COPY = { title: "Top salesperson today" } as const;
export const TOP_SELLER_RUNNERS_UP = 2;

const count = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

export const TopSellerRules = {
  /** The card needs someone to compare with. */
  isVisible: (people: readonly TopSeller[]): boolean => people.length >= 2,

  firstName: (name: string): string => name.trim().split(/\s+/)[0] ?? "",

  line: (p: TopSeller, money: (n: number) => string): string =>
    `${p.salesCount} ${p.salesCount === 1 ? "sale" : "sales"} · ${money(p.salesTotal)}`,

  runnersUp: (people: readonly TopSeller[]): TopSeller[] => people.slice(1, 1 + TOP_SELLER_RUNNERS_UP),

  /** Today: from its midnight to the next, as ISO times. */
  today: (now: number = Date.now(), zone: string = deviceZone()): { from: string; to: string } => {
    const day = LocalDays.today(now, zone);
    return LocalDays.range(day, day, zone);
  },

  /** The answer's people, in its order; a missing or odd field reads as empty or 0. */
  parse: (people: readonly unknown[]): TopSeller[] =>
    people.map((p) => {
      const r = (p ?? {}) as Record<string, unknown>;
      return { name: typeof r.name === "string" ? r.name : "", salesCount: count(r.salesCount), salesTotal: count(r.salesTotal) };
    }),
};
