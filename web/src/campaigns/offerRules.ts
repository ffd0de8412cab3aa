// Order offers: the form's templates, its checks, what is sent, the title buyers see, and how a card
// words an offer. Pure: the clock and the money format are passed in.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { LocalDays } from "../periods/localDays";
import { parseAmount } from "./campaignRules";

export type OfferTemplate = "amount_off" | "percent_off" | "free_delivery" | "delivery_off";

export const OFFER_TEMPLATES: ReadonlyArray<{ id: OfferTemplate; title: string; hint: string }> = [
  { id: "amount_off", title: "₦ off an order", hint: "e.g. ₦500 off orders over ₦5,000" },
  { id: "percent_off", title: "% off an order", hint: "e.g. 10% off, up to ₦1,000" },
  { id: "free_delivery", title: "Free delivery", hint: "You pay the delivery fee" },
  { id: "delivery_off", title: "₦ off delivery", hint: "You pay part of the delivery fee" },
];

export const OFFER_STATE_LABELS: Record<string, string> = {
  live: "Live",
  scheduled: "Starts later",
  paused: "Paused",
  used_up: "Budget used",
  ended: "Ended",
};

export const OFFER_TEXTS = {
  noValue: "Enter how much the offer takes off.",
  overHundred: "A percentage can't be more than 100.",
  noEnd: "Choose when the offer ends.",
  shortCode: "Enter a code of at least 3 letters or numbers.",
  minSubtotal: "Type the order amount as a number, like 5000",
  maxDiscount: "Type the most off as a number, like 2000",
  budget: "Type the budget as a number, like 50000",
  perBuyerLimit: "Type the uses per buyer as a whole number, like 2",
  loadFailed: "Couldn't load your offers.",
  saveFailed: "Couldn't save the offer.",
  changeFailed: "Couldn't change the offer.",
  deleteFailed: "Couldn't delete the offer.",
} as const;

/** An offer as the server answers it. */
export interface Offer {
  id: string;
  kind: "order" | "delivery";
  discount_type: "percentage" | "fixed";
  value: number;
  max_discount: number | null;
  min_subtotal: number;
  starts_at: string | null;
  ends_at: string;
  auto_apply: boolean;
  code: string;
  budget: number | null;
  per_buyer_limit: number | null;
  first_order_only: boolean;
  referred_only: boolean;
  title: string;
  cities: string[];
  status: "active" | "paused" | "ended";
  state: string;
  uses: number;
  spent: number;
  reserved: number;
  budget_left: number | null;
}

/** The editor's fields, as typed. */
export interface OfferForm {
  template: OfferTemplate;
  value: string;
  minSubtotal: string;
  maxDiscount: string;
  startsAt: Date | null;
  endsAt: Date | null;
  needsCode: boolean;
  code: string;
  budget: string;
  perBuyerLimit: string;
  firstOrderOnly: boolean;
  referredOnly: boolean;
  title: string;
  cities: string[];
}

export type OfferBody = Omit<Offer, "id" | "status" | "state" | "uses" | "spent" | "reserved" | "budget_left">;

/** A new form: ₦ off an order, ending 14 days from now at 23:55 on the shop's clock. */
function blank(now: Date = new Date(), zone?: string): OfferForm {
  const day = LocalDays.addDays(LocalDays.today(now.getTime(), zone), 15);
  return {
    template: "amount_off", value: "", minSubtotal: "", maxDiscount: "", startsAt: null,
    endsAt: new Date(Date.parse(LocalDays.bound(day, zone)) - 5 * 60_000),
    needsCode: false, code: "", budget: "", perBuyerLimit: "", firstOrderOnly: false, referredOnly: false, title: "", cities: [],
  };
}

const isDelivery = (t: OfferTemplate) => t === "free_delivery" || t === "delivery_off";
const isPercent = (t: OfferTemplate) => t === "percent_off" || t === "free_delivery";
const optional = (text: string): number | null => (text.trim() === "" ? null : parseAmount(text));

type OptionalField = "minSubtotal" | "maxDiscount" | "budget" | "perBuyerLimit";

/**
 * The optional boxes holding text that is no number, each with its sentence: said beside the box,
 * and the offer waits for it, where it once went as no minimum, no cap, no budget or no limit.
 */
function refusals(f: OfferForm): Partial<Record<OptionalField, string>> {
  const out: Partial<Record<OptionalField, string>> = {};
  const amounts: OptionalField[] = f.template === "percent_off" ? ["minSubtotal", "maxDiscount", "budget"] : ["minSubtotal", "budget"];
  for (const k of amounts) if (f[k].trim() !== "" && Number.isNaN(parseAmount(f[k]))) out[k] = OFFER_TEXTS[k];
  const limit = readWhole(f.perBuyerLimit).kind;
  if (limit !== "number" && limit !== "blank") out.perBuyerLimit = OFFER_TEXTS.perBuyerLimit;
  return out;
}

/** Checks the form; the first failure's sentence, else the body to send. */
function check(f: OfferForm): { ok: true; body: OfferBody } | { ok: false; message: string } {
  const value = f.template === "free_delivery" ? 100 : parseAmount(f.value);
  if (!(value > 0)) return { ok: false, message: OFFER_TEXTS.noValue };
  if (isPercent(f.template) && value > 100) return { ok: false, message: OFFER_TEXTS.overHundred };
  const refused = Object.values(refusals(f))[0];
  if (refused) return { ok: false, message: refused };
  if (!f.endsAt) return { ok: false, message: OFFER_TEXTS.noEnd };
  const code = f.code.trim();
  if (f.needsCode && !/^[A-Za-z0-9]{3,}$/.test(code)) return { ok: false, message: OFFER_TEXTS.shortCode };
  const limit = typedValue(readWhole(f.perBuyerLimit));
  return {
    ok: true,
    body: {
      kind: isDelivery(f.template) ? "delivery" : "order",
      discount_type: isPercent(f.template) ? "percentage" : "fixed",
      value,
      max_discount: f.template === "percent_off" ? optional(f.maxDiscount) : null,
      min_subtotal: optional(f.minSubtotal) ?? 0,
      starts_at: f.startsAt ? f.startsAt.toISOString() : null,
      ends_at: f.endsAt.toISOString(),
      auto_apply: !f.needsCode,
      code: f.needsCode ? code : "",
      budget: optional(f.budget),
      per_buyer_limit: limit,
      first_order_only: f.firstOrderOnly,
      referred_only: f.referredOnly,
      title: f.title.trim(),
      cities: f.cities,
    },
  };
}

/** The title buyers see when the offer has none of its own. */
function previewTitle(
  o: Pick<OfferBody, "kind" | "discount_type" | "value" | "max_discount" | "min_subtotal" | "first_order_only" | "referred_only">,
  money: (n: number) => string,
): string {
  const free = o.kind === "delivery" && o.discount_type === "percentage" && o.value >= 100;
  let t = free
    ? "Free delivery"
    : o.kind === "delivery"
      ? `${money(o.value)} off delivery`
      : o.discount_type === "percentage"
        ? `${o.value}% off`
        : `${money(o.value)} off`;
  if (o.min_subtotal > 0) t += o.kind === "delivery" ? ` on orders over ${money(o.min_subtotal)}` : ` orders over ${money(o.min_subtotal)}`;
  if (o.discount_type === "percentage" && !free && o.max_discount != null && o.max_discount > 0) t += ` (up to ${money(o.max_discount)})`;
  if (o.first_order_only) t += ", first order";
  if (o.referred_only) t += " for invited friends";
  return t;
}

/** The form an offer opens in; a title that equals its preview is left empty so it follows the fields. */
function fromOffer(o: Offer, money: (n: number) => string): OfferForm {
  const template: OfferTemplate =
    o.kind === "delivery" ? (o.discount_type === "percentage" && o.value >= 100 ? "free_delivery" : "delivery_off") : o.discount_type === "percentage" ? "percent_off" : "amount_off";
  const s = (n: number | null) => (n == null || n === 0 ? "" : String(n));
  return {
    template, value: template === "free_delivery" ? "" : String(o.value), minSubtotal: s(o.min_subtotal), maxDiscount: s(o.max_discount),
    startsAt: o.starts_at ? new Date(o.starts_at) : null, endsAt: new Date(o.ends_at), needsCode: !o.auto_apply, code: o.code ?? "",
    budget: s(o.budget), perBuyerLimit: s(o.per_buyer_limit), firstOrderOnly: o.first_order_only, referredOnly: o.referred_only,
    title: o.title === previewTitle(o, money) ? "" : o.title, cities: o.cities ?? [],
  };
}

/** The card's line under the title: how it applies, the limit per buyer, first order. */
function usageLine(o: Pick<Offer, "auto_apply" | "code" | "per_buyer_limit" | "first_order_only">): string {
  let t = o.auto_apply ? "Applies by itself" : `Code ${o.code}`;
  if (o.per_buyer_limit != null) t += ` · ${o.per_buyer_limit === 1 ? "once" : `${o.per_buyer_limit} times`} per buyer`;
  if (o.first_order_only) t += " · first order";
  return t;
}

/** The budget bar's width in per cent and its line; null without a budget. */
function budgetLine(o: Pick<Offer, "budget" | "spent" | "reserved" | "budget_left">, money: (n: number) => string): { percent: number; line: string } | null {
  if (o.budget == null || o.budget <= 0) return null;
  const percent = Math.min(100, ((o.spent + o.reserved) / o.budget) * 100);
  let line = `${money(o.budget_left ?? 0)} left of ${money(o.budget)}`;
  if (o.reserved > 0) line += ` · ${money(o.reserved)} in checkouts now`;
  return { percent, line };
}

export const OfferForms = { blank, check, refusals, previewTitle, fromOffer, usageLine, budgetLine };
