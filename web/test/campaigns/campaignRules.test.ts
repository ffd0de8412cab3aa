// Golden tables: the campaign form's checks, current statuses and the actions each offers, mark-down
// campaigns and their dates, the offer form's checks and the titles buyers see.
import { describe, expect, it } from "vitest";
import {
  CAMPAIGN_ACTION_STATUS,
  CampaignCheck,
  CampaignCheckError,
  CampaignOfferText,
  CampaignPages,
  CampaignStatusRules,
  idGroups,
  type CampaignDraft,
} from "../../src/campaigns/campaignRules";
import { MarkdownRules } from "../../src/campaigns/markdownRules";
import { OfferForms } from "../../src/campaigns/offerRules";

const NOW = new Date("2026-12-14T10:00:00Z");
const at = (h: number) => new Date(NOW.getTime() + h * 3_600_000);
const money = (n: number) => `₦${n.toLocaleString("en-NG")}`;
const draft = (over: Partial<CampaignDraft> = {}): CampaignDraft => ({
  name: "Weekend", description: "", discountType: "percentage", discountValue: "10", buyQty: "", freeQty: "", startsAt: at(-1), endsAt: at(24), ...over,
});

describe("the campaign check", () => {
  const refusals: Array<[string, Partial<CampaignDraft>, boolean, string, string]> = [
    ["blank name", { name: " \t " }, false, "name", "Give the campaign a name."],
    ["81 emoji", { name: "🍊".repeat(81) }, false, "name", "The name can be at most 80 characters."],
    ["501 description", { description: "x".repeat(501) }, false, "description", "The description can be at most 500 characters."],
    ["deal of 0", { discountType: "multibuy", buyQty: "2", freeQty: "0" }, false, "dealQty", "Say how many to buy and how many come free, from 1 to 99."],
    ["deal of 1.5", { discountType: "multibuy", buyQty: "1.5", freeQty: "1" }, false, "dealQty", "Say how many to buy and how many come free, from 1 to 99."],
    ["deal of 100", { discountType: "multibuy", buyQty: "100", freeQty: "1" }, false, "dealQty", "Say how many to buy and how many come free, from 1 to 99."],
    ["no type", { discountType: "" }, false, "discount", "Pick a percentage, a fixed amount off, or buy some get some free."],
    ["zero", { discountType: "fixed", discountValue: "0" }, false, "discount", "The discount must be more than 0."],
    ["not a number", { discountType: "fixed", discountValue: "5o0" }, false, "discount", "The discount must be more than 0."],
    ["over 100%", { discountValue: "100.5" }, false, "discount", "A percentage discount can't be more than 100%."],
    ["end at start", { endsAt: at(-1) }, false, "endsAt", "The campaign must end after it starts."],
    ["live with a past end", { startsAt: at(-5), endsAt: at(-1) }, true, "endsAt", "The end date has already passed. Pick a later one."],
  ];
  it.each(refusals)("refuses %s", (_what, over, live, field, message) => {
    let thrown: unknown;
    try {
      CampaignCheck.check(draft(over), live, NOW);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(CampaignCheckError);
    expect([(thrown as CampaignCheckError).field, (thrown as Error).message]).toEqual([field, message]);
  });

  it("accepts 80 emoji, tidies the name, parses ₦ amounts, and sends a deal at 0", () => {
    expect(CampaignCheck.check(draft({ name: "🍊".repeat(80) }), true, NOW).name).toHaveLength(160);
    expect(CampaignCheck.check(draft({ name: "  Big   sale ", discountType: "fixed", discountValue: " ₦1,500.50 " }), true, NOW)).toEqual({
      name: "Big sale", description: null, discount_type: "fixed", discount_value: 1500.5, starts_at: at(-1).toISOString(), ends_at: at(24).toISOString(),
    });
    expect(CampaignCheck.check(draft({ discountType: "multibuy", discountValue: "", buyQty: "2", freeQty: "1" }), true, NOW)).toMatchObject({
      discount_type: "multibuy", discount_value: 0, buy_qty: 2, free_qty: 1,
    });
    expect(CampaignCheck.check(draft({ startsAt: at(-5), endsAt: at(-1) }), false, NOW).ends_at).toBe(at(-1).toISOString());
  });
});

describe("statuses and actions", () => {
  const c = (status: string, start: number, end: number) => ({ status, starts_at: at(start).toISOString(), ends_at: at(end).toISOString() });
  const table: Array<[string, ReturnType<typeof c>, string, string[]]> = [
    ["a draft whose start is ahead", c("draft", 2, 5), "draft", ["startNow", "schedule"]],
    ["a draft whose start passed", c("draft", -2, 5), "draft", ["startNow"]],
    ["a draft whose end passed", c("draft", -5, -2), "draft", ["startNow"]],
    ["scheduled, not started", c("scheduled", 2, 5), "scheduled", ["startNow", "unschedule", "end"]],
    ["scheduled, start passed", c("scheduled", -2, 5), "active", ["pause", "end"]],
    ["live past its end", c("active", -5, -2), "ended", ["runAgain"]],
    ["paused past its end", c("paused", -5, -2), "ended", ["runAgain"]],
    ["paused", c("paused", -5, 2), "paused", ["resume", "end"]],
    ["ended early", c("ended", -5, 2), "ended", ["runAgain"]],
  ];
  it.each(table)("%s", (_what, campaign, status, actions) => {
    expect(CampaignStatusRules.current(campaign, NOW)).toBe(status);
    expect(CampaignStatusRules.actions(campaign, NOW)).toEqual(actions);
    for (const a of actions) expect(CAMPAIGN_ACTION_STATUS[a as keyof typeof CAMPAIGN_ACTION_STATUS]).toBeDefined();
  });

  it("an ended campaign reopens only for an end later by a whole minute and ahead", () => {
    const ended = c("active", -5, -2);
    expect(CampaignStatusRules.reopens(ended, new Date(at(-2).getTime() + 30_000), NOW)).toBe(false);
    expect(CampaignStatusRules.reopens(ended, new Date(at(-1).getTime()), NOW)).toBe(false);
    expect(CampaignStatusRules.reopens(ended, at(3), NOW)).toBe(true);
    expect(CampaignStatusRules.reopens(c("active", -5, 2), at(3), NOW)).toBe(false);
  });
});

describe("offer texts, mark-downs and id groups", () => {
  it("offer texts", () => {
    expect(CampaignOfferText.label({ discount_type: "multibuy", discount_value: 0, buy_qty: 2, free_qty: 1 }, money)).toBe("Buy 2, get 1 free");
    expect(CampaignOfferText.label({ discount_type: "percentage", discount_value: 15 }, money)).toBe("15% off");
    expect(CampaignOfferText.label({ discount_type: "fixed", discount_value: 1500 }, money)).toBe("₦1,500 off");
  });

  it("mark-downs: a batch expiring today may go until 23:59:59 today; yesterday's may not; the name is cut at 80 characters", () => {
    const zone = "Africa/Lagos";
    expect(MarkdownRules.refusal("2026-12-14", NOW, zone)).toBeNull();
    expect(MarkdownRules.refusal("2026-12-13", NOW, zone)).toBe("This batch has expired. Write it off instead of selling it.");
    const c = MarkdownRules.campaign({ itemId: "i", itemName: "🥛".repeat(90), expiryDate: "2026-12-14" }, 20, NOW, zone);
    expect([...c.name]).toHaveLength(80);
    // Cut in characters as seen, never inside a family emoji.
    const family = "👨\u200d👩\u200d👧";
    expect(MarkdownRules.campaign({ itemId: "i", itemName: family.repeat(90), expiryDate: "2026-12-14" }, 20, NOW, zone).name).toBe(`Clearance: ${family.repeat(69)}`);
    expect([c.discount_type, c.discount_value, c.starts_at, c.ends_at]).toEqual(["percentage", 20, NOW.toISOString(), "2026-12-14T22:59:59.000Z"]);
  });

  it("groups ids 500 at a time, each once", () => {
    const ids = Array.from({ length: 1001 }, (_, i) => `p${i}`);
    expect(idGroups([...ids, "p0"]).map((g) => g.length)).toEqual([500, 500, 1]);
  });
});

describe("order offers", () => {
  const form = (over: Partial<ReturnType<typeof OfferForms.blank>> = {}) => ({ ...OfferForms.blank(NOW, "Africa/Lagos"), ...over });

  it("a new form ends 14 days ahead at 23:55 on the shop's clock", () => {
    expect(form().endsAt?.toISOString()).toBe("2026-12-28T22:55:00.000Z");
  });

  it.each([
    ["no value", {}, "Enter how much the offer takes off."],
    ["percent over 100", { template: "percent_off" as const, value: "120" }, "A percentage can't be more than 100."],
    ["no end", { value: "500", endsAt: null }, "Choose when the offer ends."],
    ["short code", { value: "500", needsCode: true, code: "ab" }, "Enter a code of at least 3 letters or numbers."],
    // Once sent as no minimum, no cap, no budget or no limit without a word.
    ["a minimum that is no amount", { value: "500", minSubtotal: "5k" }, "Type the order amount as a number, like 5000"],
    ["a cap with a decimal comma", { template: "percent_off" as const, value: "10", maxDiscount: "1,5" }, "Type the most off as a number, like 2000"],
    ["a budget that is no amount", { value: "500", budget: "lots" }, "Type the budget as a number, like 50000"],
    ["uses per buyer with a point", { value: "500", perBuyerLimit: "2.5" }, "Type the uses per buyer as a whole number, like 2"],
  ])("refuses %s", (_what, over, message) => {
    expect(OfferForms.check(form(over))).toEqual({ ok: false, message });
  });

  it("sends each template as its kind and type, and titles it as buyers see it", () => {
    const sent = (over: Partial<ReturnType<typeof OfferForms.blank>>) => {
      const r = OfferForms.check(form(over));
      if (!r.ok) throw new Error(r.message);
      return r.body;
    };
    const amount = sent({ value: "₦500", minSubtotal: "5,000", firstOrderOnly: true });
    expect([amount.kind, amount.discount_type, amount.value, amount.min_subtotal, amount.auto_apply, amount.code]).toEqual(["order", "fixed", 500, 5000, true, ""]);
    expect(OfferForms.previewTitle(amount, money)).toBe("₦500 off orders over ₦5,000, first order");
    const pct = sent({ template: "percent_off", value: "10", maxDiscount: "1000", needsCode: true, code: "WELCOME10" });
    expect([pct.max_discount, pct.auto_apply, pct.code]).toEqual([1000, false, "WELCOME10"]);
    expect(OfferForms.previewTitle(pct, money)).toBe("10% off (up to ₦1,000)");
    const free = sent({ template: "free_delivery", minSubtotal: "3000", referredOnly: true });
    expect([free.kind, free.discount_type, free.value]).toEqual(["delivery", "percentage", 100]);
    expect(OfferForms.previewTitle(free, money)).toBe("Free delivery on orders over ₦3,000 for invited friends");
    expect(OfferForms.previewTitle(sent({ template: "delivery_off", value: "300" }), money)).toBe("₦300 off delivery");
  });

  it("an offer's card lines, and a stored title equal to its preview opens empty", () => {
    const offer = {
      id: "o", kind: "order", discount_type: "fixed", value: 500, max_discount: null, min_subtotal: 5000, starts_at: null, ends_at: at(48).toISOString(),
      auto_apply: false, code: "SAVE5", budget: 10000, per_buyer_limit: 1, first_order_only: true, referred_only: false, title: "₦500 off orders over ₦5,000, first order",
      cities: [], status: "active", state: "live", uses: 3, spent: 1500, reserved: 500, budget_left: 8000,
    } as const;
    expect(OfferForms.usageLine(offer)).toBe("Code SAVE5 · once per buyer · first order");
    expect(OfferForms.usageLine({ ...offer, auto_apply: true, per_buyer_limit: 3, first_order_only: false })).toBe("Applies by itself · 3 times per buyer");
    expect(OfferForms.budgetLine(offer, money)).toEqual({ percent: 20, line: "₦8,000 left of ₦10,000 · ₦500 in checkouts now" });
    expect(OfferForms.fromOffer({ ...offer, cities: [] }, money).title).toBe("");
    expect(OfferForms.fromOffer({ ...offer, title: "Welcome treat", cities: [] }, money).title).toBe("Welcome treat");
  });
});

describe("the campaign list's pages", () => {
  it.each([
    [0, 1, 0, false],
    [20, 1, 20, false],
    [21, 1, 20, true],
    [45, 2, 40, true],
    [45, 3, 45, false],
    // A deletion that empties the last page shown leaves no "Show more" behind.
    [40, 3, 40, false],
  ])("%i campaigns after %i pages: %i shown, more: %s", (count, pages, shown, more) => {
    const page = CampaignPages.page(Array.from({ length: count }, (_, i) => i), pages);
    expect([page.shown.length, page.more]).toEqual([shown, more]);
    expect(page.shown[0]).toBe(count ? 0 : undefined);
  });
});
