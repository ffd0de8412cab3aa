// What an online order brings the shop, as lines of text: the order's money, its payout state and
// the money trail from the buyer to the shop's bank. Pure. The server sends naira with kobo; every
// sum here is taken in whole kobo, so that 0.1 + 0.2 never shows as 0.30000000000000004 or drops a kobo.
import { Helpers } from "../selling/money";

export const MARKETPLACE_CURRENCY = "NGN";
export const MARKETPLACE_ZONE = "Africa/Lagos";

export type PayoutState = "held" | "releasing" | "ready" | "on_its_way" | "paid";

export interface OrderPayout {
  state: PayoutState | null;
  at: string | null;
  note: string | null;
}

export interface OrderMoney {
  sale: number;
  brenvik_pays: number;
  offer_discount: number;
  refunded: number;
  fee: number;
  fee_rate: number | null;
  delivery_offer: number;
  you_get: number;
  payout: OrderPayout | null;
  inAt?: string | null;
  inAmount?: number | null;
  payoutNo?: string | number | null;
  payoutBank?: string | null;
  payoutAmount?: number | null;
}

/** Naira (with kobo) to whole kobo; anything not a finite number is 0. */
export function toKobo(naira: unknown): number {
  const n = typeof naira === "number" ? naira : typeof naira === "string" && naira.trim() !== "" ? Number(naira) : NaN;
  if (!Number.isFinite(n)) return 0;
  // Cut to 15 significant digits first: 1.005 × 100 is 100.49999… in binary.
  return Math.round(Number((n * 100).toPrecision(15)));
}

/** Whole kobo as the marketplace shows money: "₦" and the amount, kobo only when there are some. */
export function koboText(kobo: number): string {
  return Helpers.currencyFormat(kobo / 100, MARKETPLACE_CURRENCY);
}

/** A deduction: "−" and the amount. */
export const minusText = (kobo: number) => koboText(-Math.abs(kobo));

export interface MoneyLine {
  label: string;
  text: string;
  total?: boolean;
}

/** The fee's rate as a percentage with at most two decimals: 0.075 → "7.5". */
export function feeRateText(rate: number | null | undefined): string | null {
  if (typeof rate !== "number" || !Number.isFinite(rate) || rate <= 0) return null;
  return String(Math.round(Number((rate * 100).toPrecision(15)) * 100) / 100);
}

export function feeLabel(rate: number | null | undefined): string {
  const r = feeRateText(rate);
  return r === null ? "Brenvik fee" : `Brenvik fee (${r}%)`;
}

export const OrderMoneyText = {
  lines(m: OrderMoney): MoneyLine[] {
    const sale = toKobo(m.sale);
    const share = toKobo(m.brenvik_pays);
    const discount = toKobo(m.offer_discount);
    const refunded = toKobo(m.refunded);
    const delivery = toKobo(m.delivery_offer);
    const out: MoneyLine[] = [];
    if (discount > 0) {
      out.push({ label: "Items", text: koboText(sale + share + discount) });
      out.push({ label: "Your offer", text: minusText(discount) });
    }
    out.push({ label: "Sale", text: koboText(sale + share) });
    if (share > 0) out.push({ label: "Paid by Brenvik (offer)", text: koboText(share) });
    if (refunded > 0) out.push({ label: "Refunded", text: minusText(refunded) });
    out.push({ label: feeLabel(m.fee_rate), text: koboText(toKobo(m.fee)) });
    if (delivery > 0) out.push({ label: "Delivery you paid (offer)", text: minusText(delivery) });
    out.push({ label: "You get", text: koboText(toKobo(m.you_get)), total: true });
    return out;
  },
};

/** A server time as a point in time; a date alone counts as noon in Lagos (+01:00), so it never slips a day. */
export function instantOf(v: string | null | undefined): Date | null {
  if (!v) return null;
  const d = new Date(/^\d{4}-\d{2}-\d{2}$/.test(v) ? `${v}T12:00:00+01:00` : v);
  return Number.isNaN(d.getTime()) ? null : d;
}

const dayFormat = new Intl.DateTimeFormat("en-NG", { timeZone: MARKETPLACE_ZONE, weekday: "short", day: "numeric", month: "short" });
const dayTimeFormat = new Intl.DateTimeFormat("en-NG", {
  timeZone: MARKETPLACE_ZONE, weekday: "short", day: "numeric", month: "short", hour: "numeric", minute: "2-digit", hour12: true,
});

export const lagosDay = (v: string | null | undefined) => {
  const d = instantOf(v);
  return d ? dayFormat.format(d) : "";
};
export const lagosDayTime = (v: string | null | undefined) => {
  const d = instantOf(v);
  return d ? dayTimeFormat.format(d) : "";
};

/** The payout state of an order's money, in the shop's words; null without a state. */
export function payoutStateText(p: OrderPayout | null | undefined): string | null {
  if (!p?.state) return null;
  switch (p.state) {
    case "held":
      return p.note?.trim() || "Held for now";
    case "releasing":
      return p.at && instantOf(p.at) ? "Released " + lagosDayTime(p.at) : "Released soon";
    case "ready":
      return p.at && instantOf(p.at) ? "In your payout on " + lagosDay(p.at) : "In your next payout";
    case "on_its_way":
      return "Payout on its way to your bank";
    case "paid":
      return p.at && instantOf(p.at) ? "Paid out " + lagosDay(p.at) : "Paid out";
    default:
      return null;
  }
}

export interface TrailStep {
  label: string;
  value: string | null;
  sub: string;
  done: boolean;
}

export interface MoneyTrail {
  headline: string;
  steps: TrailStep[];
  footnote: string;
}

export const OrderMoneyTrailText = {
  build(m: OrderMoney): MoneyTrail {
    const state = m.payout?.state ?? null;
    const arrived = Boolean(m.inAt);
    const youGet = toKobo(m.you_get);
    const headline =
      youGet <= 0 ? "No money is due to you on this order."
      : state === "paid" ? "This money is in your bank."
      : state === "on_its_way" ? "This money is on its way to your bank."
      : arrived || state !== null ? "This money is safe in your wallet."
      : "This money comes to your wallet when the order is done.";
    const footnote = state === "held" ? m.payout?.note?.trim() || "It's held for now and released on its own. Nothing is lost." : "Nothing for you to do. It moves on its own.";
    const stateText = payoutStateText(m.payout);
    const bank = [
      m.payoutNo != null && m.payoutNo !== "" ? `Payout ${m.payoutNo}${m.payoutBank ? " to " + m.payoutBank : ""}` : null,
      m.payoutAmount != null ? koboText(toKobo(m.payoutAmount)) + " in all" : null,
      stateText,
    ].filter((x): x is string => Boolean(x));
    return {
      headline,
      footnote,
      steps: [
        { label: "Customer paid", value: koboText(toKobo(m.sale) + toKobo(m.brenvik_pays)), sub: "Through Brenvik, when they ordered", done: true },
        { label: feeLabel(m.fee_rate), value: minusText(toKobo(m.fee)), sub: "Taken before it reaches you", done: true },
        {
          label: "Came into your wallet",
          value: koboText(m.inAmount != null ? toKobo(m.inAmount) : youGet),
          sub: arrived ? lagosDayTime(m.inAt) : "Once the order is delivered or picked up",
          done: arrived,
        },
        { label: "Sent to your bank", value: null, sub: stateText === null ? "On your next payout day" : bank.join(" · "), done: state === "paid" },
      ],
    };
  },
};
