// The shift handover's texts and rules: the range a shift covers, what is sent, and the lines the
// leaving seller and the next person read. Pure.
import { shopDayRange, type ShopDayRange } from "../selling/shopDay";
import type { DaySummary } from "./daySummaryRepo";
import type { HandoverBody, ReceivedHandover } from "./handoversApi";

export const HANDOVER_NOTE_MAX = 280;
/** A shift's range runs a little past now, so a sale made while the panel is open still counts. */
const SHIFT_END_SLACK_MS = 5 * 60_000;

export const HANDOVER_COPY = {
  menu: "End shift",
  hint: "Leave notes for the next shift",
  heading: "Your sales this shift",
  noPayments: "No payments yet",
  noteLabel: "Notes for the next shift",
  send: "End shift",
  sending: "Ending shift…",
  cancel: "Cancel",
  loadFailed: "Couldn't load your shift.",
  sendFailed: "Ending a shift needs an internet connection.",
  ended: "Shift ended",
  endedBody: "Your notes will show to the next person who uses this device.",
  fromPrefix: "Shift notes from ",
  someone: "Staff",
  noNote: "No notes.",
  gotIt: "Got it",
} as const;

type Money = (amount: number) => string;

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export interface ShiftFigures {
  salesCount: number;
  salesTotal: number;
  collectedTotal: number;
  methods: { name: string; amount: number }[];
}

export interface HandoverDraft {
  summary: DaySummary | null;
  from: string | null;
  openAsks: number;
  heldCarts: number;
  note: string;
}

export const HandoverRules = {
  /** The note as the field keeps it: at most 280 characters (a character is a code point). */
  note: (text: string): string => Array.from(text).slice(0, HANDOVER_NOTE_MAX).join(""),

  /** From the seller's shift start (one this till still counts) to five minutes from now, else today. */
  from(shiftStart: string | null, now: number, zone?: string): ShopDayRange {
    if (shiftStart !== null && !Number.isNaN(Date.parse(shiftStart))) {
      return { from: new Date(Date.parse(shiftStart)).toISOString(), to: new Date(now + SHIFT_END_SLACK_MS).toISOString() };
    }
    return shopDayRange(now, zone);
  },

  figures: (s: DaySummary): ShiftFigures => ({
    salesCount: s.sales_count,
    salesTotal: s.sales_total,
    collectedTotal: s.collected_total,
    methods: s.methods.map((m) => ({ name: m.method_name, amount: m.amount })),
  }),

  sold: (count: number): string => plural(count, "sale", "sales"),

  /** The panel's figures: the total taken, a row per method (or none yet), and the sales. */
  myDay(s: DaySummary, money: Money): { total: string; methods: [string, string][]; empty: string | null; sold: [string, string] } {
    return {
      total: money(s.collected_total),
      methods: s.methods.map((m) => [m.method_name, money(m.amount)]),
      empty: s.methods.length === 0 ? HANDOVER_COPY.noPayments : null,
      sold: [HandoverRules.sold(s.sales_count), money(s.sales_total)],
    };
  },

  /** What is still open behind the seller; counts of 0 are not mentioned. */
  openLines(openAsks: number, heldCarts: number): string[] {
    const lines: string[] = [];
    if (openAsks > 0) lines.push(plural(openAsks, "request", "requests") + " waiting on you");
    if (heldCarts > 0) lines.push(plural(heldCarts, "held cart", "held carts"));
    return lines;
  },

  /** The handover posted; null while the figures are not loaded. */
  toSend(d: HandoverDraft): HandoverBody | null {
    if (!d.summary || d.from === null) return null;
    return {
      ...HandoverRules.figures(d.summary),
      openAsks: d.openAsks,
      heldCarts: d.heldCarts,
      note: HandoverRules.note(d.note.trim()),
      from: d.from,
    };
  },

  /** The next person's title: the author's first name. */
  title: (h: ReceivedHandover): string => HANDOVER_COPY.fromPrefix + (h.authorName.trim().split(/\s+/)[0] || HANDOVER_COPY.someone),

  /** Money is shown to the shop's owner only; everyone sees the count and what is still open. */
  cardLines(h: ReceivedHandover, isOwner: boolean, money: Money): string[] {
    const lines = isOwner
      ? [`${HandoverRules.sold(h.salesCount)} · ${money(h.salesTotal)}`, `${money(h.collectedTotal)} collected`]
      : [HandoverRules.sold(h.salesCount)];
    if (h.openAsks > 0) lines.push(plural(h.openAsks, "request", "requests") + " still open");
    if (h.heldCarts > 0) lines.push(plural(h.heldCarts, "held cart", "held carts"));
    return lines;
  },

  /** "14:05" today, "Sat, 14:05" on another day (local time). */
  when(at: string, now: Date = new Date()): string {
    const t = new Date(at);
    if (Number.isNaN(t.getTime())) return "";
    const time = t.toLocaleTimeString("en-GB", { hour: "2-digit", minute: "2-digit" });
    const sameDay = t.getFullYear() === now.getFullYear() && t.getMonth() === now.getMonth() && t.getDate() === now.getDate();
    return sameDay ? time : `${t.toLocaleDateString("en-GB", { weekday: "short" })}, ${time}`;
  },

  /** A handover is for everyone but the person who wrote it. */
  isForMe: (h: ReceivedHandover, personId: string | null): boolean => personId !== null && h.authorId !== personId,
};
