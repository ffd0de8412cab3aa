// A mark-down: a one-product percentage campaign that clears a batch before it expires, running from
// now to the last second of the expiry day on the shop's clock. Pure.
import { LocalDays } from "../periods/localDays";
import { CAMPAIGN_LIMITS, type CampaignPayload } from "./campaignRules";
import { cutToCharacters } from "../ui/characters";

export const MARKDOWN_PERCENTS = [10, 20, 30, 50] as const;
export const MARKDOWN_DEFAULT_PERCENT = 20;

export const MARKDOWN_TEXTS = {
  expired: "This batch has expired. Write it off instead of selling it.",
  started: "Mark-down started",
  joined: "Added to campaign",
  failed: "Couldn't mark it down",
} as const;

/** The batch a mark-down is for. */
export interface MarkdownBatch {
  itemId: string;
  itemName: string;
  /** "YYYY-MM-DD". */
  expiryDate: string;
}

/** A batch can be marked down until its expiry day is over. */
function refusal(expiryDate: string, now: Date = new Date(), zone?: string): string | null {
  return LocalDays.span(LocalDays.today(now.getTime(), zone), expiryDate) >= 1 ? null : MARKDOWN_TEXTS.expired;
}

/** The last second of a day on the shop's clock. */
function endOfDay(day: string, zone?: string): string {
  return new Date(Date.parse(LocalDays.bound(LocalDays.addDays(day, 1), zone)) - 1000).toISOString();
}

/** The campaign a mark-down starts: running now, ending at 23:59:59 on the expiry day. */
function campaign(b: MarkdownBatch, percent: number, now: Date = new Date(), zone?: string): CampaignPayload {
  return {
    name: cutToCharacters(`Clearance: ${b.itemName}`, CAMPAIGN_LIMITS.name),
    description: `Near-expiry stock, expires ${b.expiryDate}.`,
    discount_type: "percentage",
    discount_value: percent,
    starts_at: now.toISOString(),
    ends_at: endOfDay(b.expiryDate, zone),
  };
}

/** The toast's second line once a mark-down started. */
const startedLine = (percent: number, day: string) => `${percent}% off until ${day}.`;

/** Campaigns a mark-down may join: running or scheduled, running ones first, then by end. */
function joinable<T extends { current: string; ends_at: string | null }>(list: readonly T[]): T[] {
  const rank = (c: T) => (c.current === "active" ? 0 : 1);
  return list
    .filter((c) => c.current === "active" || c.current === "scheduled")
    .sort((a, b) => rank(a) - rank(b) || Date.parse(a.ends_at ?? "") - Date.parse(b.ends_at ?? ""));
}

export const MarkdownRules = { refusal, endOfDay, campaign, startedLine, joinable };
