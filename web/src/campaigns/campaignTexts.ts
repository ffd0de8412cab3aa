// What the campaign screens say: outcomes, the delete warning, and a failure's sentence by its code.
import { PlainError } from "../api/errors";

export const CAMPAIGN_TEXTS = {
  title: "Campaigns",
  newCampaign: "New campaign",
  empty: "No campaigns yet. A campaign puts a discount on chosen products for a while.",
  created: "Campaign created",
  updated: "Campaign updated",
  deleted: "Campaign deleted",
  deleteAsk: "This will permanently delete the campaign and remove all items from it. Inventory items themselves will not be affected.",
  brandAdded: "Brand items added to campaign",
  categoryAdded: "Category items added to campaign",
  itemDiscount: "Item discount updated",
  dealNote: "The till gives the free ones by itself. A deeper price discount on the same product wins.",
  ownDiscountNote: "A product's own discount overrides the campaign's; without one it uses the campaign-wide discount.",
  bannerFailed: "Failed to upload banner",
} as const;

/** "3 items added to campaign", "1 item removed". */
export const countLine = (n: number, tail: " added to campaign" | " removed") => `${n} item${n === 1 ? "" : "s"}${tail}`;

/** A failure's sentence by its code. */
export function campaignFailureText(e: unknown): string {
  const code = typeof e === "object" && e !== null ? (e as { code?: unknown }).code : undefined;
  if (code === "DB_ERROR") return PlainError.say(e, "Something went wrong. Refresh and try again.");
  if (code === "SHOP_ID_REQUIRED") return "We couldn't find your shop, please reload the page";
  if (code === "UPLOAD_SIGN_ERROR" || code === "S3_ERROR") return PlainError.say(e, "The banner didn't upload. Try again.");
  return PlainError.say(e, "Something went wrong. Try again.");
}
