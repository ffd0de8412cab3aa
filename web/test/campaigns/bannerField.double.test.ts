// The campaign form's banner field against the double: a picked picture goes up as two renditions and
// the form is handed the key the media cache then shows the banner from.
import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { bannerDescriptor, type UploadedBanner } from "../../src/campaigns/campaignBanner";
import { takePickedBanner } from "../../src/campaigns/CampaignBannerField";
import { remoteUrlOf } from "../../src/media/descriptors";
import { mediaBase } from "../../src/media/mediaBase";
import { uploadBanner } from "../../src/uploads";

// Node has no picture encoder: each rendition is a stand-in WebP naming its width.
vi.mock("../../src/uploads/prepare", async (real) => ({
  ...(await real<object>()),
  bannerWebp: async (_file: Blob, maxWidth: number) => ({ width: maxWidth, height: 300, blob: new Blob([`webp ${maxWidth}`], { type: "image/webp" }) }),
}));

vi.setConfig({ testTimeout: 30_000 });

let dev: DevServer;
let shop: string;
const UPLOAD_STORE = "../../../devserver/src/uploadStore.ts";
const stored = async (path: string) => {
  const { uploadsOf } = (await import(/* @vite-ignore */ UPLOAD_STORE)) as { uploadsOf: (d: DevServer) => { object(p: string): { body: Buffer } | undefined } };
  return uploadsOf(dev).object(path)?.body.toString() ?? null;
};

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  const token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

describe("the campaign banner field", () => {
  it("hands the form the folder of the stored renditions, the same again for the same picture, and clears the pick", async () => {
    const bytes = "a banner picked from disk";
    const sha = createHash("sha256").update(bytes).digest("hex");
    const pick = async () => {
      const input = { files: [new File([bytes], "banner.png", { type: "image/png" })], value: "C:\\fakepath\\banner.png" };
      const handed: UploadedBanner[] = [];
      await takePickedBanner(input, (f) => uploadBanner(shop, f), (b) => handed.push(b));
      expect(input.value).toBe("");
      return handed;
    };

    const [first, ...more] = await pick();
    expect(more).toEqual([]);
    expect(first).toEqual({ banner_key: `shops/${shop}/shop_campaigns/${sha}`, banner_mime: "image/webp", banner_sha256: sha });
    // What the form and the second screen show from is what the store holds under that key.
    expect(remoteUrlOf(bannerDescriptor(first!.banner_key)!, mediaBase())).toBe(`${mediaBase()}/${first!.banner_key}/medium.webp`);
    expect([await stored(`${first!.banner_key}/medium.webp`), await stored(`${first!.banner_key}/large.webp`)]).toEqual(["webp 768", "webp 2560"]);

    expect(await pick()).toEqual([first]);
  });

  it("hands nothing over when nothing was picked or the upload did not finish", async () => {
    const handed: UploadedBanner[] = [];
    const started: File[] = [];
    await takePickedBanner({ files: [], value: "" }, async (f) => (started.push(f), null), (b) => handed.push(b));
    await takePickedBanner({ files: null, value: "" }, async (f) => (started.push(f), null), (b) => handed.push(b));
    await takePickedBanner({ files: [new File(["x"], "b.png", { type: "image/png" })], value: "b.png" }, async (f) => (started.push(f), null), (b) => handed.push(b));
    expect([started.map((f) => f.name), handed]).toEqual([["b.png"], []]);
  });
});
