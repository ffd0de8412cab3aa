// `CampaignMarkdownFlows`: marking a batch down, as a new clearance campaign started at once or by
// joining one that runs or is scheduled. Page thread only; stateless.
import { AppError } from "../api/errors";
import { CampaignStatusRules } from "./campaignRules";
import { CampaignsRemoteRepo, type Campaign } from "./campaignsRepo";
import { MARKDOWN_TEXTS, MarkdownRules, type MarkdownBatch } from "./markdownRules";

export interface MarkdownDone {
  title: string;
  line: string;
  campaign: Campaign;
}

function refuseExpired(b: MarkdownBatch, now: Date, zone?: string): void {
  const refusal = MarkdownRules.refusal(b.expiryDate, now, zone);
  if (refusal) throw new AppError(refusal, "VALIDATION_ERROR");
}

/**
 * Creates the clearance campaign running now and adds the product; when the product cannot be added
 * the campaign is deleted again, so no empty clearance is left running.
 */
async function start(shopId: string, b: MarkdownBatch, percent: number, now: Date = new Date(), zone?: string, repo = CampaignsRemoteRepo): Promise<MarkdownDone> {
  refuseExpired(b, now, zone);
  const campaign = await repo.create(shopId, MarkdownRules.campaign(b, percent, now, zone), "active");
  try {
    await repo.add(shopId, campaign.id, [b.itemId]);
  } catch (e) {
    await repo.remove(shopId, campaign.id).catch(() => undefined);
    throw e;
  }
  return { title: MARKDOWN_TEXTS.started, line: MarkdownRules.startedLine(percent, b.expiryDate), campaign };
}

/** Adds the product to a campaign that runs or is scheduled. */
async function join(shopId: string, b: MarkdownBatch, campaign: Campaign, now: Date = new Date(), zone?: string, repo = CampaignsRemoteRepo): Promise<MarkdownDone> {
  refuseExpired(b, now, zone);
  await repo.add(shopId, campaign.id, [b.itemId]);
  return { title: MARKDOWN_TEXTS.joined, line: campaign.name, campaign };
}

/** The campaigns a mark-down may join, running ones first. */
async function joinable(shopId: string, now: Date = new Date(), repo = CampaignsRemoteRepo): Promise<Campaign[]> {
  const all = await repo.list(shopId);
  return MarkdownRules.joinable(all.map((c) => ({ ...c, current: CampaignStatusRules.current(c, now) })));
}

export const CampaignMarkdownFlows = { start, join, joinable };
