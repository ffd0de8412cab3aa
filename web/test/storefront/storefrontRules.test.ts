// The online store's set-up rules against literal tables: the link, readiness, partner status, the
// details form, store categories, banner files, expiring stock and the payout texts.
import { describe, expect, it } from "vitest";
import { OnlineExpiryRules } from "../../src/storefront/onlineExpiry";
import {
  BannerRules, StoreCategoryRules, addressHint, commissionText, detailsPayload, detailsProblem, formatSlug, linkNeedsCheck, linkStateText,
  partnerStatus, payoutScheduleText, readinessScore, recomputeReadiness, saveBlockedByLink, type DetailsForm, type StoreCategory,
  type StorefrontSettings,
} from "../../src/storefront/storefrontRules";

const cat = (id: string, n: number, position = 0): StoreCategory => ({ category_id: id, category_name: id, position, product_count: n });

/** A store that meets every check. */
const ready = (): Pick<StorefrontSettings, "shop" | "profile" | "banners" | "categories" | "locations" | "readiness"> => ({
  shop: { name: "Corner Shop", description: null, phone: null, logo_key: "shops/1/logo/a", public_id: "corner" },
  profile: {
    slug: "corner", tagline: "Fresh daily", whatsapp_number: "+234800", instagram_handle: null, facebook_handle: null, x_handle: null,
    tiktok_handle: null, product_sort_order: "newest", shop_category_id: null, is_public: false,
  },
  banners: [{ id: "b1", is_active: true, sort_order: 0, banner_type: "image", banner_key: "k", banner_mime: "image/webp" }],
  categories: [cat("a", 3), cat("b", 5), cat("c", 9)],
  locations: [{ id: "l1", is_public: true }],
  readiness: [],
});

describe("store link", () => {
  it.each([
    ["My   Shop!!", "my-shop"],
    ["--a--", "a"],
    ["  Mama's Kitchen & Bar ", "mamas-kitchen-bar"],
    ["UPPER_case 42", "uppercase-42"],
    ["ÉCOLE", "cole"],
    ["a - - b", "a-b"],
    ["", ""],
  ])("%j becomes %j", (typed, slug) => expect(formatSlug(typed)).toBe(slug));

  it("shows the formatted address, or the example while empty", () => {
    expect(addressHint("My Shop")).toBe("my-shop.brenvik.store");
    expect(addressHint(" !! ")).toBe("yourslug.brenvik.store");
  });

  it.each([
    ["ab", null, false],
    ["--a--", null, false],
    ["corner", "corner", false],
    ["Corner!", "corner", false],
    ["corner-2", "corner", true],
    ["abc", null, true],
  ])("typed %j with %j saved: checked %s", (typed, saved, checked) => expect(linkNeedsCheck(typed, saved)).toBe(checked));

  it.each([
    ["none", null, false],
    ["checking", "Checking…", true],
    ["available", "Available", false],
    ["taken", "That link is taken", true],
  ] as const)("state %s reads %j and blocks saving: %s", (state, text, blocked) => {
    expect(linkStateText(state)).toBe(text);
    expect(saveBlockedByLink(state)).toBe(blocked);
  });
});

describe("readiness", () => {
  it("a store meeting every check is ready", () => {
    const checks = recomputeReadiness(ready());
    expect(checks.every((c) => c.met)).toBe(true);
    expect(readinessScore(checks)).toEqual({ met: 8, total: 8, percent: 100, ready: true, text: "8 of 8 steps done" });
  });

  type Store = ReturnType<typeof ready>;
  it.each<[string, (s: Store) => void, string[]]>([
    ["a blank name", (s) => (s.shop.name = "  "), ["shop_name"]],
    ["no logo", (s) => (s.shop.logo_key = null), ["logo"]],
    ["only hidden banners", (s) => (s.banners[0]!.is_active = false), ["banner"]],
    ["a blank tagline", (s) => (s.profile.tagline = " "), ["tagline"]],
    ["no WhatsApp number", (s) => (s.profile.whatsapp_number = null), ["whatsapp"]],
    ["two categories", (s) => s.categories.pop(), ["categories"]],
    ["a category with 2 products", (s) => (s.categories[1]!.product_count = 2), ["category_products"]],
    ["no categories", (s) => (s.categories = []), ["categories", "category_products"]],
    ["every location hidden", (s) => (s.locations[0]!.is_public = false), ["location_public"]],
    ["no locations", (s) => (s.locations = []), ["location_public"]],
  ])("%s fails exactly %j", (_, spoil, failing) => {
    const s = ready();
    spoil(s);
    const checks = recomputeReadiness(s);
    expect(checks.filter((c) => !c.met).map((c) => c.key)).toEqual(failing);
    expect(readinessScore(checks).ready).toBe(false);
  });

  it("keeps a check the server added, as the server sent it, and counts it", () => {
    const s = { ...ready(), readiness: [{ key: "logo", met: false }, { key: "payout_account", met: false }] };
    const checks = recomputeReadiness(s);
    expect(checks.map((c) => c.key).slice(-1)).toEqual(["payout_account"]);
    expect(checks.find((c) => c.key === "logo")!.met).toBe(true);
    expect(readinessScore(checks)).toMatchObject({ met: 8, total: 9, percent: 89, ready: false, text: "8 of 9 steps done" });
  });
});

describe("partner status", () => {
  it.each([
    [{ accepted_at: "2026-01-01", revoked_at: null }, null, true, "Verified partner", "active"],
    [{ accepted_at: "2026-01-01", revoked_at: "2026-02-01" }, { exists: true, submitted: false, eligible: true }, false, "Not a partner yet", "continue"],
    [null, { exists: true, submitted: true, eligible: true }, false, "Not a partner yet", "sent"],
    [null, { exists: false, submitted: false, eligible: true }, false, "Not a partner yet", "start"],
    [null, { exists: false, submitted: false, eligible: false }, false, "Not a partner yet", "wait"],
    [null, null, false, "Not a partner yet", "wait"],
  ])("%j with %j", (partner, application, active, label, offer) => {
    expect(partnerStatus({ partner, application })).toEqual({ active, label, offer });
  });
});

describe("shop details", () => {
  const form = (over: Partial<DetailsForm> = {}): DetailsForm => ({
    name: "Corner Shop", description: "", phone: "", shopCategoryId: "", slug: "", tagline: "", whatsapp: "", sortOrder: "newest",
    handles: { instagram_handle: "", facebook_handle: "", x_handle: "", tiktok_handle: "" }, ...over,
  });

  it.each([
    [{}, null],
    [{ name: "   " }, "Enter the shop name"],
    [{ description: "d".repeat(161) }, "The description can be at most 160 characters"],
    [{ description: "d".repeat(160) }, null],
    [{ phone: "1".repeat(21) }, "The phone number is too long"],
    [{ slug: "a".repeat(64) }, "The link can be at most 63 characters"],
    [{ slug: "--a--" }, "The link needs at least 3 letters or numbers"],
    [{ tagline: "t".repeat(151) }, "The tagline can be at most 150 characters"],
    [{ whatsapp: "2".repeat(21) }, "The WhatsApp number is too long"],
    [{ handles: { instagram_handle: "@" + "h".repeat(61), facebook_handle: "", x_handle: "", tiktok_handle: "" } }, "Check the shop details"],
    [{ name: "", tagline: "t".repeat(151) }, "Enter the shop name"],
  ])("%j → %j", (over, problem) => expect(detailsProblem(form(over as Partial<DetailsForm>))).toBe(problem));

  it("sends trimmed values, the formatted link, handles without at-signs and blanks as none", () => {
    const { identity, profile } = detailsPayload(
      form({ name: " Corner ", phone: " ", slug: "My Shop", tagline: " Fresh ", handles: { instagram_handle: " @@corner ", facebook_handle: "", x_handle: "@", tiktok_handle: "tk" } }),
    );
    expect(identity).toEqual({ name: "Corner", description: null, phone: null, shopCategoryId: null });
    expect(profile).toEqual({
      slug: "my-shop", tagline: "Fresh", whatsapp_number: null, product_sort_order: "newest",
      instagram_handle: "corner", facebook_handle: null, x_handle: null, tiktok_handle: "tk",
    });
  });
});

describe("store categories and banners", () => {
  const list = [cat("a", 1, 0), cat("b", 1, 1), cat("c", 1, 2)];

  it("removing renumbers from 0; reordering keeps only known ids", () => {
    expect(StoreCategoryRules.remove(list, "a").map((c) => [c.category_id, c.position])).toEqual([["b", 0], ["c", 1]]);
    expect(StoreCategoryRules.reorder(list, ["c", "x", "a"]).map((c) => [c.category_id, c.position])).toEqual([["c", 0], ["a", 1]]);
  });

  it("the picker lists categories not yet added whose name holds the search, in any case", () => {
    const all = [{ id: "a", name: "Drinks" }, { id: "d", name: "Dairy" }, { id: "e", name: "Soft DRINKS" }];
    expect(StoreCategoryRules.candidates(all, list, "").map((c) => c.id)).toEqual(["d", "e"]);
    expect(StoreCategoryRules.candidates(all, list, " drink").map((c) => c.id)).toEqual(["e"]);
    expect(StoreCategoryRules.emptyPickerText("zz")).toBe("No categories match your search");
    expect(StoreCategoryRules.emptyPickerText(" ")).toBe("Every category is already added");
  });

  it.each([
    [{ type: "image/png", size: 15_728_640 }, null],
    [{ type: "image/png", size: 15_728_641 }, "That image is over 15 MB. Pick a smaller one."],
    [{ type: "image/gif", size: 10 }, "Use a JPG, PNG, WebP or AVIF image."],
    [{ type: "", size: 10 }, "Use a JPG, PNG, WebP or AVIF image."],
  ])("banner file %j → %j", (file, problem) => expect(BannerRules.fileProblem(file)).toBe(problem));

  it("previews an image's medium rendition and a video itself; the strip takes three active banners in order", () => {
    expect(BannerRules.previewPath({ banner_type: "image", banner_key: "shops/1/b" })).toBe("shops/1/b/medium.webp");
    expect(BannerRules.previewPath({ banner_type: "video", banner_key: "shops/1/v.mp4" })).toBe("shops/1/v.mp4");
    const b = (id: string, sort_order: number, is_active = true) => ({ id, sort_order, is_active, banner_type: "image", banner_key: id, banner_mime: null });
    expect(BannerRules.previewStrip([b("d", 3), b("a", 0), b("x", 1, false), b("b", 2), b("e", 4)]).map((x) => x.id)).toEqual(["a", "b", "d"]);
    expect(BannerRules.reorder([b("a", 0), b("b", 1)], ["b", "a"]).map((x) => [x.id, x.sort_order])).toEqual([["b", 0], ["a", 1]]);
  });
});

describe("expiring stock", () => {
  it.each([
    [7, 14, 5],
    [30, null, 14],
    [0, 1, null],
    [4, 5, 3],
    [20, 30, 14],
  ])("from %i further is %j, sooner %j", (from, further, sooner) => {
    expect(OnlineExpiryRules.further(from)).toBe(further);
    expect(OnlineExpiryRules.sooner(from)).toBe(sooner);
  });

  it.each([
    [0, "On the day", "on their expiry date"],
    [1, "1 day before", "1 day before their expiry date"],
    [14, "14 days before", "14 days before their expiry date"],
  ])("%i days reads %j", (days, value, when) => {
    expect(OnlineExpiryRules.valueText(days)).toBe(value);
    expect(OnlineExpiryRules.note(days)).toBe(
      `Units stop selling online ${when}, so no buyer gets something that's about to go off. An item with nothing else left drops out of search. The till still sells them.`,
    );
  });

  it("a product without its own value reads the shop's", () => {
    expect(OnlineExpiryRules.productValueText(null, 3)).toBe("3 days before · shop");
    expect(OnlineExpiryRules.productValueText(0, 3)).toBe("On the day");
  });
});

describe("payout", () => {
  it.each([
    [0.05, "5%"],
    [5, "5%"],
    [0.0525, "5.25%"],
    [1, "100%"],
    [0.12345, "12.35%"],
    [null, null],
  ])("a rate of %j shows as %j", (rate, text) => expect(commissionText(rate)).toBe(text));

  it("tells the schedule only when both figures are known", () => {
    expect(payoutScheduleText(7, 48)).toBe("Every 7 days, for orders delivered 48+ hours earlier");
    expect(payoutScheduleText(7, null)).toBeNull();
  });
});
