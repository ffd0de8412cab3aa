// The storefront screen's actions against the backend double: a publish refused while steps are open
// says which, each fix through the screen's own actions moves the readiness the server also sees, and
// publish and pause change the store's state on the server. Refused changes go back and say why.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { resetAllStores } from "../../src/state/resets";
import { StorefrontRemoteRepo } from "../../src/storefront/storefrontRepo";
import { StorefrontActions, useStorefrontStore } from "../../src/storefront/storefrontStore";
import { detailsFormOf, readinessScore } from "../../src/storefront/storefrontRules";
import { useToastStore } from "../../src/ui/toast";
import { ShopBannerUpload, bannerSourceOf } from "../../src/uploads";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { clientFailingOn } from "../support/failingClient";
import { memoryStorage } from "../support/storage";

// Node has no picture encoder: each rendition is a stand-in WebP naming its width.
vi.mock("../../src/uploads/prepare", async (real) => ({
  ...(await real<object>()),
  bannerWebp: async (_file: Blob, maxWidth: number) => ({ width: maxWidth, height: 300, blob: new Blob([`webp ${maxWidth}`], { type: "image/webp" }) }),
}));

let dev: DevServer;
let SHOP: string;
/** Requests whose path ends so fail with the double's 500. */
let failing: string | null;

const settings = () => useStorefrontStore.getState().settings!;
const toasts = () => useToastStore.getState().toasts.map((t) => [t.tone, t.text]);
const serverState = () => StorefrontRemoteRepo.settings(SHOP);

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
});
afterAll(() => dev?.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/partner", { is_partner: true });
  const token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  failing = null;
  setBridgeForTests(null);
  memoryStorage();
  resetAllStores();
  useToastStore.setState({ toasts: [] });
  clientFailingOn(dev, token, () => failing);
  await StorefrontActions.load(SHOP);
});

describe("going live", () => {
  it("is refused with the steps still open; the fixes made here reach the server, then publish and pause change the store", async () => {
    expect(readinessScore(settings().readiness).text).toBe("1 of 8 steps done");
    expect(await StorefrontActions.publish(SHOP)).toBe(false);
    expect(toasts().at(-1)).toEqual(["error", expect.stringMatching(/^Your store still needs a logo, an active banner, a tagline/)]);
    expect((await serverState()).profile.is_public).toBe(false);

    const form = { ...detailsFormOf(settings()), tagline: "Fresh every day", whatsapp: "+2348000000009", slug: "Corner Shop!" };
    expect(await StorefrontActions.saveDetails(SHOP, form)).toBeNull();
    expect(toasts().at(-1)).toEqual(["info", "Shop details saved"]);

    const banner = await ShopBannerUpload.upload(SHOP, bannerSourceOf(new Blob(["a picture"], { type: "image/png" })));
    expect(await StorefrontActions.addBanner(SHOP, banner)).toBe(true);

    const candidates = await StorefrontRemoteRepo.categoryCandidates(SHOP);
    for (const name of ["Dairy", "Drinks", "Snacks"]) expect(await StorefrontActions.addCategory(SHOP, candidates.find((c) => c.name === name)!)).toBe(true);
    expect(await StorefrontActions.setLocationPublic(SHOP, settings().locations[0]!.id, true)).toBe(true);

    await control(dev, "POST", "/changes", { changes: [{ table: "shops", row: { id: SHOP, logo_key: `shops/${SHOP}/logo/abc` } }] });
    StorefrontActions.logoUploaded(SHOP, `shops/${SHOP}/logo/abc`, 0);
    await new Promise((r) => setTimeout(r, 10));

    // The checks worked out here agree with the server's.
    expect(readinessScore(settings().readiness)).toMatchObject({ ready: true, text: "8 of 8 steps done" });
    const server = await serverState();
    expect(server.readiness.filter((r) => !r.met)).toEqual([]);
    expect([server.profile.slug, server.profile.tagline, server.banners[0]!.banner_key]).toEqual(["corner-shop", "Fresh every day", banner.key]);
    expect(server.categories.map((c) => [c.category_name, c.position])).toEqual([["Dairy", 0], ["Drinks", 1], ["Snacks", 2]]);

    expect(await StorefrontActions.publish(SHOP)).toBe(true);
    expect(toasts().at(-1)).toEqual(["info", "Your store is live"]);
    expect((await serverState()).profile.is_public).toBe(true);
    expect(settings().profile.is_public).toBe(true);

    expect(await StorefrontActions.pause(SHOP)).toBe(true);
    expect(toasts().at(-1)).toEqual(["info", "Your store is paused"]);
    expect((await serverState()).profile.is_public).toBe(false);
    expect(settings().profile.is_public).toBe(false);
  });

  it("a refusal without a reason reads as not ready yet; a failed pause leaves the store live", async () => {
    const plain = { success: false };
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => "t", fetch: async () => new Response(JSON.stringify(plain), { status: 200 }) });
    await expect(StorefrontRemoteRepo.publish(SHOP)).rejects.toMatchObject({ code: "STOREFRONT_NOT_READY", message: "Your store isn't ready to go live yet." });

    useStorefrontStore.setState({ settings: { ...settings(), profile: { ...settings().profile, is_public: true } } });
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => "t", fetch: async () => new Response("{}", { status: 503 }) });
    expect(await StorefrontActions.pause(SHOP)).toBe(false);
    expect(settings().profile.is_public).toBe(true);
    expect(toasts().at(-1)![0]).toBe("error");
  });
});

describe("refused changes", () => {
  it("a location shown at once goes back when the server refuses it", async () => {
    const loc = settings().locations[0]!.id;
    failing = "/visibility";
    const change = StorefrontActions.setLocationPublic(SHOP, loc, true);
    expect(settings().locations[0]!.is_public).toBe(true);
    expect(await change).toBe(false);
    expect(settings().locations[0]!.is_public).toBe(false);
    expect(settings().readiness.find((r) => r.key === "location_public")!.met).toBe(false);
    expect(toasts().at(-1)).toEqual(["error", "Couldn't change the location"]);
  });

  it("a link taken by the time of saving is told as the server says, and the screen shows what the server holds", async () => {
    const form = { ...detailsFormOf(settings()), name: "Corner Store", slug: "brenvik" };
    expect(await StorefrontActions.saveDetails(SHOP, form)).toBeNull();
    expect(toasts().at(-1)).toEqual(["error", "That link is taken"]);
    // The identity half was saved; the link was not.
    expect([settings().shop.name, settings().profile.slug]).toEqual(["Corner Store", null]);
    expect(await StorefrontActions.saveDetails(SHOP, { ...form, name: " " })).toBe("Enter the shop name");
  });

  it("a banner hidden, reordered and removed follows on the server; a failed reorder goes back", async () => {
    for (const text of ["one", "two"]) {
      const up = await ShopBannerUpload.upload(SHOP, bannerSourceOf(new Blob([text], { type: "image/png" })));
      await StorefrontActions.addBanner(SHOP, up);
    }
    const [a, b] = settings().banners.map((x) => x.id);
    await StorefrontActions.setBannerActive(SHOP, a!, false);
    await StorefrontActions.reorderBanners(SHOP, [b!, a!]);
    expect((await serverState()).banners.map((x) => [x.id, x.sort_order, x.is_active])).toEqual([[b, 0, true], [a, 1, false]]);

    failing = "/banners/reorder";
    expect(await StorefrontActions.reorderBanners(SHOP, [a!, b!])).toBe(false);
    expect(settings().banners.map((x) => x.id)).toEqual([b, a]);
    expect(toasts().at(-1)).toEqual(["error", "Couldn't change the order"]);

    failing = null;
    await StorefrontActions.removeBanner(SHOP, b!);
    expect(settings().readiness.find((r) => r.key === "banner")!.met).toBe(false);
    expect((await serverState()).banners.map((x) => [x.id, x.sort_order])).toEqual([[a, 0]]);
  });
});
