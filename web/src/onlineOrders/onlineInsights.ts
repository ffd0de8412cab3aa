// Marketplace insights as text: the funnel with its changes, the order and speed lines, the tips and
// the most-seen products. Pure.
import { moneyText } from "../selling/moneySign";

export const INSIGHT_PERIODS = [
  { days: 7, label: "7 days" },
  { days: 28, label: "28 days" },
  { days: 90, label: "90 days" },
] as const;
export const DEFAULT_INSIGHT_DAYS = 28;

export const ONLINE_INSIGHTS_COPY = {
  title: "Online insights",
  intro: "How your products do on the Brenvik marketplace, and what to change. Updated every 30 minutes",
  empty: "No marketplace activity yet. Once buyers see your products online, numbers and tips show here.",
  failed: "Couldn't load your online insights",
  retry: "Try again",
  tipsTitle: "What to change",
  noTips: "Nothing to fix right now.",
  topTitle: "Your most-seen products",
  ordersTitle: "Your online orders",
  funnel: [
    { key: "impressions", label: "Shown to buyers" },
    { key: "views", label: "Opened" },
    { key: "carts", label: "Added to cart" },
    { key: "orders", label: "Orders" },
  ] as const,
};

export interface Funnel {
  impressions: number;
  views: number;
  carts: number;
  orders: number;
}

export interface InsightTip {
  code: string;
  count: number;
  items: Array<Record<string, unknown>>;
  more: number;
}

export interface InsightsReport {
  days: number;
  funnel: Funnel;
  previous: Funnel;
  orders: { count: number; cancelled: number; problems: number; repeat: number; acceptMinutes: number | null; packMinutes: number | null };
  tips: InsightTip[];
  top: Array<{ name: string; impressions: number; views: number; carts: number; orders: number }>;
}

const grouping = new Intl.NumberFormat("en-NG", { maximumFractionDigits: 0 });
export const countText = (n: number) => grouping.format(n);
export const nairaText = (n: number) => moneyText("₦", n, (size) => grouping.format(Math.round(size)));

/** The change against the days before, in percent of the earlier value; none when that was 0 or less. */
export function funnelChange(now: number, before: number): string | null {
  if (!(before > 0)) return null;
  const p = Math.round(((now - before) / before) * 100);
  return p > 0 ? `+${p}%` : `${p}%`;
}

export const comparisonCaption = (days: number) => `vs. the ${days} days before`;

/** A time in minutes: under an hour as whole minutes, else hours with one decimal. */
export function durationText(minutes: number): string {
  return minutes < 60 ? `${Math.round(minutes)} min` : `${(minutes / 60).toFixed(1)} h`;
}

export function ordersLine(o: InsightsReport["orders"]): string {
  const parts = [`${countText(o.count)} ${o.count === 1 ? "order" : "orders"}`];
  if (o.cancelled) parts.push(`${countText(o.cancelled)} cancelled`);
  if (o.problems) parts.push(`${countText(o.problems)} with a problem reported`);
  if (o.repeat) parts.push(`${countText(o.repeat)} from repeat buyers`);
  return parts.join(" · ");
}

export function speedLine(o: InsightsReport["orders"]): string | null {
  const parts: string[] = [];
  if (o.acceptMinutes !== null) parts.push(`You accept in ${durationText(o.acceptMinutes)} on average`);
  if (o.packMinutes !== null) parts.push(`pack in ${durationText(o.packMinutes)}`);
  return parts.length ? parts.join(", ") : null;
}

export const productLine = (p: InsightsReport["top"][number]) =>
  `Shown ${countText(p.impressions)} · opened ${countText(p.views)} · added ${countText(p.carts)} · ordered ${countText(p.orders)}`;

const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const s = (v: unknown) => (typeof v === "string" ? v : "");

interface TipText {
  title: string;
  body: string;
  good: boolean;
  lines: string[];
}

/** A tip's title, body and lines; unknown codes are left out (null). */
export function tipText(t: InsightTip): TipText | null {
  const line = (f: (i: Record<string, unknown>) => string) => {
    const lines = t.items.map(f);
    if (t.more > 0) lines.push(`and ${countText(t.more)} more`);
    return lines;
  };
  switch (t.code) {
    case "no_photo":
      return {
        title: `${countText(t.count)} ${t.count === 1 ? "product is" : "products are"} hidden online`,
        body: "Buyers can't see a product without a photo. Add one and it shows on the marketplace straight away.",
        good: false,
        lines: line((i) => s(i.name)),
      };
    case "price_high":
      return {
        title: `${countText(t.count)} ${t.count === 1 ? "product costs" : "products cost"} more than at nearby shops`,
        body: "Same product, same barcode, cheaper at other shops in your city. Buyers compare.",
        good: false,
        lines: line((i) => `${s(i.name)}: yours ${nairaText(n(i.price))}, nearby ${nairaText(n(i.typical_price))}`),
      };
    case "not_opened":
      return {
        title: "Seen in search, but few people open them",
        body: "These come up when people search, but get opened far less than items in the same spot. A clearer photo, name or price usually fixes it.",
        good: false,
        lines: line((i) => `${s(i.name)}: shown ${countText(n(i.impressions))} times, opened ${countText(n(i.views))}`),
      };
    case "not_added":
      return {
        title: "Opened, but rarely added to cart",
        body: "People look and leave. Check the price, the photo and that the size or pack is clear.",
        good: false,
        lines: line((i) => `${s(i.name)}: ${countText(n(i.views))} looks, ${countText(n(i.carts))} added`),
      };
    case "removed":
      return {
        title: "Added, then taken back out",
        body: "Often the price or delivery cost at checkout surprised them, or they found it cheaper.",
        good: false,
        lines: line((i) => `${s(i.name)}: added ${countText(n(i.carts))}, taken out ${countText(n(i.removed))}`),
      };
    case "searched_nearby":
      return {
        title: "People near you searched and found nothing they wanted",
        body: "Last 7 days, in your city. If you can stock these, buyers are already looking.",
        good: false,
        lines: line((i) => `"${s(i.query)}": ${countText(n(i.searches))}`),
      };
    case "doing_well":
      return {
        title: "Doing well",
        body: "Opened far more than items in the same spot in search. Keep them in stock.",
        good: true,
        lines: line((i) => s(i.name)),
      };
    default:
      return null;
  }
}

/** Nothing to show: no impressions, views or orders in the period, and no tips. */
export const isEmptyReport = (r: InsightsReport) => r.funnel.impressions <= 0 && r.funnel.views <= 0 && r.orders.count <= 0 && r.tips.length === 0;

const funnelOf = (v: unknown): Funnel => {
  const f = (typeof v === "object" && v !== null ? v : {}) as Record<string, unknown>;
  return { impressions: n(f.impressions), views: n(f.views), carts: n(f.carts), orders: n(f.orders) };
};

export function readInsights(v: unknown, days: number): InsightsReport {
  const r = (typeof v === "object" && v !== null ? v : {}) as Record<string, unknown>;
  const o = (typeof r.orders === "object" && r.orders !== null ? r.orders : {}) as Record<string, unknown>;
  const items = (x: unknown) =>
    Array.isArray(x) ? x.map((i) => (typeof i === "string" ? { name: i } : typeof i === "object" && i !== null ? (i as Record<string, unknown>) : {})) : [];
  return {
    days,
    funnel: funnelOf(r.funnel),
    previous: funnelOf(r.previous),
    orders: {
      count: n(o.count), cancelled: n(o.cancelled), problems: n(o.problems), repeat: n(o.repeat),
      acceptMinutes: typeof o.accept_minutes === "number" ? o.accept_minutes : null,
      packMinutes: typeof o.pack_minutes === "number" ? o.pack_minutes : null,
    },
    tips: Array.isArray(r.tips)
      ? r.tips
          .filter((t): t is Record<string, unknown> => typeof t === "object" && t !== null && typeof (t as { code?: unknown }).code === "string")
          .map((t) => ({ code: String(t.code), count: n(t.count), items: items(t.items), more: n(t.more) }))
      : [],
    top: Array.isArray(r.top_products)
      ? r.top_products
          .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null)
          .map((p) => ({ name: s(p.name), impressions: n(p.impressions), views: n(p.views), carts: n(p.carts), orders: n(p.orders) }))
      : [],
  };
}
