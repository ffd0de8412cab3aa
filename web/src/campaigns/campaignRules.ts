// A campaign's checks, statuses and the actions a person may take on it, and how its offer is worded.
// Pure: the screens and repositories pass the clock in.
import { readAmount, readWhole, typedValue } from "../ui/typedNumbers";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";

export const CAMPAIGN_LIMITS = { name: NAME_LIMITS.shop_campaigns.name.max, description: 500, idsPerRequest: 500, dealQtyMin: 1, dealQtyMax: 99 } as const;

export type DiscountType = "percentage" | "fixed" | "multibuy";
export type CampaignStatus = "draft" | "scheduled" | "active" | "paused" | "ended";
export type CampaignAction = "schedule" | "startNow" | "unschedule" | "pause" | "resume" | "end" | "runAgain";

export const CAMPAIGN_STATUS_LABELS: Record<CampaignStatus, string> = {
  draft: "Draft",
  scheduled: "Scheduled",
  active: "Live",
  paused: "Paused",
  ended: "Ended",
};

export const CAMPAIGN_ACTION_STATUS: Record<CampaignAction, CampaignStatus> = {
  schedule: "scheduled",
  startNow: "active",
  unschedule: "draft",
  pause: "paused",
  resume: "active",
  end: "ended",
  runAgain: "active",
};

export const CAMPAIGN_ACTION_LABELS: Record<CampaignAction, string> = {
  schedule: "Scheduled (goes live at the start date)",
  startNow: "Start now",
  unschedule: "Back to draft",
  pause: "Pause",
  resume: "Resume",
  end: "End now",
  runAgain: "Run again (pick a later end date)",
};

export const DISCOUNT_KIND_LABELS: Record<DiscountType, string> = {
  percentage: "Percentage (%)",
  fixed: "Fixed Amount",
  multibuy: "Buy some, get some free",
};

/** How a new campaign is saved: the status it is created with. */
export const NEW_CAMPAIGN_STATUSES: ReadonlyArray<[CampaignStatus, string]> = [
  ["draft", "Draft"],
  ["scheduled", "Scheduled (goes live at the start date)"],
  ["active", "Start now"],
];

export const CAMPAIGN_CHECK_TEXTS = {
  noName: "Give the campaign a name.",
  longName: NAME_LIMITS.shop_campaigns.name.text,
  longDescription: `The description can be at most ${CAMPAIGN_LIMITS.description} characters.`,
  dealQty: `Say how many to buy and how many come free, from 1 to ${CAMPAIGN_LIMITS.dealQtyMax}.`,
  type: "Pick a percentage, a fixed amount off, or buy some get some free.",
  notPositive: "The discount must be more than 0.",
  overHundred: "A percentage discount can't be more than 100%.",
  endBeforeStart: "The campaign must end after it starts.",
  endPassed: "The end date has already passed. Pick a later one.",
} as const;

export type CampaignField = "name" | "description" | "discount" | "dealQty" | "endsAt";

export class CampaignCheckError extends Error {
  override readonly name = "CampaignCheckError";
  constructor(
    message: string,
    readonly field: CampaignField,
  ) {
    super(message);
  }
}

/** What the campaign form holds, as typed. */
export interface CampaignDraft {
  name: string;
  description: string;
  discountType: string;
  discountValue: string;
  buyQty: string;
  freeQty: string;
  /** Instants the form's pickers give. */
  startsAt: Date;
  endsAt: Date;
}

export interface CampaignPayload {
  name: string;
  description: string | null;
  discount_type: DiscountType;
  discount_value: number;
  buy_qty?: number;
  free_qty?: number;
  starts_at: string;
  ends_at: string;
}

/**
 * An amount as typed, by the one rule for typed numbers: whitespace and "₦" left out, a comma only
 * where it groups thousands ("1,500"; "1,5" is no 15); NaN when it is no amount.
 */
export function parseAmount(text: string): number {
  return typedValue(readAmount(String(text ?? "").replace(/\s/g, ""), { marks: "₦" })) ?? Number.NaN;
}

const chars = (s: string) => [...s].length;

/** A discount's type and value as typed, checked; the value of a deal is 0. */
export function checkDiscount(type: string, value: string): { discount_type: DiscountType; discount_value: number } {
  if (type === "multibuy") return { discount_type: "multibuy", discount_value: 0 };
  if (type !== "percentage" && type !== "fixed") throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.type, "discount");
  const v = parseAmount(value);
  if (!(v > 0)) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.notPositive, "discount");
  if (type === "percentage" && v > 100) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.overHundred, "discount");
  return { discount_type: type, discount_value: v };
}

function dealQty(text: string): number | null {
  return typedValue(readWhole(String(text ?? ""), { min: CAMPAIGN_LIMITS.dealQtyMin, max: CAMPAIGN_LIMITS.dealQtyMax }));
}

/**
 * The form checked and made into what the server takes; the first failure is thrown with its field.
 * `willBeLive`: the campaign is saved running or scheduled (or an ended one reopens), so its end must
 * be ahead.
 */
function check(d: CampaignDraft, willBeLive: boolean, now: Date = new Date()): CampaignPayload {
  const name = d.name.replace(/\s+/g, " ").trim();
  if (name === "") throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.noName, "name");
  if (characterCount(name) > CAMPAIGN_LIMITS.name) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.longName, "name");
  const description = d.description.trim();
  if (chars(description) > CAMPAIGN_LIMITS.description) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.longDescription, "description");
  let deal: { buy_qty: number; free_qty: number } | null = null;
  if (d.discountType === "multibuy") {
    const [buy, free] = [dealQty(d.buyQty), dealQty(d.freeQty)];
    if (buy === null || free === null) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.dealQty, "dealQty");
    deal = { buy_qty: buy, free_qty: free };
  }
  const discount = checkDiscount(d.discountType, d.discountValue);
  const [starts, ends] = [d.startsAt.getTime(), d.endsAt.getTime()];
  if (!(ends > starts)) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.endBeforeStart, "endsAt");
  if (willBeLive && ends <= now.getTime()) throw new CampaignCheckError(CAMPAIGN_CHECK_TEXTS.endPassed, "endsAt");
  return {
    name,
    description: description === "" ? null : description,
    ...discount,
    ...(deal ?? {}),
    starts_at: d.startsAt.toISOString(),
    ends_at: d.endsAt.toISOString(),
  };
}

export const CampaignCheck = { check };

/** A campaign's fields the status rules read. */
export interface StatusFields {
  status: string;
  starts_at: string | null;
  ends_at: string | null;
}

const at = (iso: string | null) => (iso ? Date.parse(iso) : NaN);

/** The status as of `now`: draft and ended stay; a passed end ends it; a scheduled one whose start passed is live. */
function current(c: StatusFields, now: Date = new Date()): CampaignStatus {
  const s = c.status as CampaignStatus;
  if (s === "draft" || s === "ended") return s;
  if (at(c.ends_at) <= now.getTime()) return "ended";
  if (s === "scheduled" && at(c.starts_at) <= now.getTime()) return "active";
  return s in CAMPAIGN_STATUS_LABELS ? s : "draft";
}

/** The actions offered for a campaign in its current status. */
function actions(c: StatusFields, now: Date = new Date()): CampaignAction[] {
  switch (current(c, now)) {
    case "draft":
      return at(c.starts_at) > now.getTime() ? ["startNow", "schedule"] : ["startNow"];
    case "scheduled":
      return ["startNow", "unschedule", "end"];
    case "active":
      return ["pause", "end"];
    case "paused":
      return ["resume", "end"];
    case "ended":
      return ["runAgain"];
  }
}

const minute = (t: number) => Math.floor(t / 60_000);

/** Whether editing an ended campaign to `newEnd` reopens it: later than its old end (in whole minutes) and ahead. */
function reopens(c: StatusFields, newEnd: Date, now: Date = new Date()): boolean {
  return current(c, now) === "ended" && minute(newEnd.getTime()) > minute(at(c.ends_at)) && newEnd.getTime() > now.getTime();
}

export const CampaignStatusRules = { current, actions, reopens };

/** A campaign's offer in a few words; `money` formats an amount. */
function label(
  c: { discount_type: string | null; discount_value: number | null; buy_qty?: number | null; free_qty?: number | null },
  money: (n: number) => string,
): string {
  if (c.discount_type === "multibuy") return `Buy ${c.buy_qty ?? 0}, get ${c.free_qty ?? 0} free`;
  if (c.discount_type === "percentage") return `${c.discount_value ?? 0}% off`;
  return `${money(c.discount_value ?? 0)} off`;
}

export const CampaignOfferText = { label };

/** Ids in groups the server takes at once, each id once. */
export function idGroups(ids: readonly string[], size: number = CAMPAIGN_LIMITS.idsPerRequest): string[][] {
  const unique = [...new Set(ids)];
  const out: string[][] = [];
  for (let i = 0; i < unique.length; i += size) out.push(unique.slice(i, i + size));
  return out;
}

/** Campaigns shown per page of the list; the server sends them all, so the page pages them. */
export const CAMPAIGN_PAGE_SIZE = 20;

/** The first `pages` pages of the list, and whether "Show more" has more to show. */
function page<T>(rows: readonly T[], pages: number): { shown: T[]; more: boolean } {
  const end = Math.max(1, pages) * CAMPAIGN_PAGE_SIZE;
  return { shown: rows.slice(0, end), more: rows.length > end };
}

export const CampaignPages = { page };
