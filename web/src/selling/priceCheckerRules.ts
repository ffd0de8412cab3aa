// The price checker kiosk's pure rules: telling a scanner's code from stray keys, what a look-up's
// answer shows and for how long, the tones, and a promotion's end date.
import { ScannedBarcode } from "./cartScan";
import type { Money } from "./voidRules";

export const PRICE_CHECK = {
  keyGapMs: 300,
  minCode: 3,
  foundMs: 8000,
  otherMs: 4000,
  promoEveryMs: 7000,
  promosReloadMs: 5 * 60_000,
  maxLines: 10,
  promoItems: 4,
  exitHoldMs: 1500,
  gain: 0.08,
} as const;

export const PRICE_CHECK_TEXTS = {
  idle: "Scan a product",
  checking: "Checking…",
  idleHint: "Hold the barcode under the scanner to see its price",
  noPrice: "No price yet. Please ask a member of staff.",
  notFound: "We couldn't find that item",
  notFoundHint: "Please ask a member of staff",
  shared: "This code is on more than one product",
  failed: "Can't check prices right now",
  failedHint: "Please try again in a moment",
  exitTitle: "Sign out of the price checker?",
  exitBody: "It opens again with this account's password.",
  exitCancel: "Cancel",
  exitConfirm: "Sign out",
} as const;

export const PRICE_CHECK_TONES = {
  found: { hz: 1320, ms: 90 },
  miss: { hz: 330, ms: 220 },
} as const;

export interface PriceLine {
  name: string;
  price: number;
  sale_price: number | null;
}

export interface PriceOffer {
  type: string;
  value: number;
}

export interface PriceCheckItem {
  name: string;
  img_path: string | null;
  prices: PriceLine[];
  offer: PriceOffer | null;
}

/** `shared`: several products hold the code, and the kiosk cannot tell which one was scanned. */
export type PriceCheckAnswer = { kind: "found"; item: PriceCheckItem } | { kind: "not_found" } | { kind: "shared" } | { kind: "failed" };

export interface PriceCheckView {
  tone: keyof typeof PRICE_CHECK_TONES;
  holdMs: number;
  title: string;
  hint: string | null;
  image: string | null;
  /** One price line: its current price, and the old one under an offer with a sale price. */
  price: string | null;
  oldPrice: string | null;
  offer: string | null;
  lines: Array<{ name: string; oldPrice: string | null; price: string }>;
}

const hasSale = (l: PriceLine) => l.sale_price !== null && Number.isFinite(l.sale_price);

function offerText(offer: PriceOffer | null, money: Money): string | null {
  if (!offer || !Number.isFinite(offer.value) || offer.value <= 0) return null;
  return offer.type === "percentage" || offer.type === "percent" ? `${Math.round(offer.value)}% off` : `${money(offer.value)} off`;
}

function view(answer: PriceCheckAnswer, money: Money): PriceCheckView {
  const blank = { image: null, price: null, oldPrice: null, offer: null, lines: [] };
  if (answer.kind === "not_found") return { ...blank, tone: "miss", holdMs: PRICE_CHECK.otherMs, title: PRICE_CHECK_TEXTS.notFound, hint: PRICE_CHECK_TEXTS.notFoundHint };
  if (answer.kind === "shared") return { ...blank, tone: "miss", holdMs: PRICE_CHECK.otherMs, title: PRICE_CHECK_TEXTS.shared, hint: PRICE_CHECK_TEXTS.notFoundHint };
  if (answer.kind === "failed") return { ...blank, tone: "miss", holdMs: PRICE_CHECK.otherMs, title: PRICE_CHECK_TEXTS.failed, hint: PRICE_CHECK_TEXTS.failedHint };
  const { item } = answer;
  const base = { ...blank, tone: "found" as const, holdMs: PRICE_CHECK.foundMs, title: item.name, image: item.img_path, hint: null };
  const prices = item.prices ?? [];
  if (prices.length === 0) return { ...base, hint: PRICE_CHECK_TEXTS.noPrice };
  const offer = offerText(item.offer, money);
  if (prices.length === 1) {
    const only = prices[0]!;
    const sale = hasSale(only);
    return {
      ...base,
      price: money(sale ? only.sale_price! : only.price),
      oldPrice: sale && offer ? money(only.price) : null,
      offer: sale ? offer : null,
    };
  }
  return {
    ...base,
    offer,
    lines: prices.slice(0, PRICE_CHECK.maxLines).map((l) => ({
      name: l.name, oldPrice: hasSale(l) ? money(l.price) : null, price: money(hasSale(l) ? l.sale_price! : l.price),
    })),
  };
}

const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** A promotion's end, by the kiosk's calendar day. */
function promoEnds(endsAt: string, now: Date): string | null {
  const end = new Date(endsAt);
  if (Number.isNaN(end.getTime())) return null;
  const day = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  const days = Math.round((day(end) - day(now)) / 86_400_000);
  if (days === 0) return "Ends today";
  if (days === 1) return "Ends tomorrow";
  return `Ends ${end.getDate()} ${SHORT_MONTHS[end.getMonth()]}`;
}

export interface ScanKey {
  key: string;
  /** When the key was pressed (the event's own stamp), not when the page handles it. */
  timeStamp: number;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

/**
 * Collects a scanner's keys: a gap of more than 300 ms between the keys' stamps starts again, Enter
 * ends the code. Returns the code as the scanner spelt it on Enter when its compared form is long
 * enough, else null: the server compares it in that form, but where two products hold the code in
 * different spellings only the spelling read tells which one was scanned. The gap is read from the
 * stamps because a busy computer hands the page a scanner's keys late and unevenly.
 */
function collector() {
  let buffer = "";
  let last = -Infinity;
  return (e: ScanKey): string | null => {
    if (e.ctrlKey || e.metaKey || e.altKey) return null;
    const at = e.timeStamp;
    if (at - last > PRICE_CHECK.keyGapMs) buffer = "";
    last = at;
    if (e.key === "Enter") {
      const read = buffer.trim();
      buffer = "";
      return ScannedBarcode.clean(read).length >= PRICE_CHECK.minCode ? read : null;
    }
    if (e.key.length === 1) buffer += e.key;
    return null;
  };
}

/** A promotion item's prices: "From" before the price of an item with variants; the old price when it differs. */
function promoItemPrices(item: { price: number; old_price: number | null; has_variants: boolean }, money: Money): { price: string; oldPrice: string | null } {
  const price = (item.has_variants ? "From " : "") + money(item.price);
  return { price, oldPrice: item.old_price !== null && item.old_price !== item.price ? money(item.old_price) : null };
}

/** The promotion showing after the idle screen has been up this long: one every 7 seconds, round and round. */
function promoIndex(count: number, idleMs: number): number | null {
  return count === 0 ? null : Math.floor(Math.max(0, idleMs) / PRICE_CHECK.promoEveryMs) % count;
}

export const PriceCheckRules = { view, offerText, promoEnds, collector, promoItemPrices, promoIndex };
