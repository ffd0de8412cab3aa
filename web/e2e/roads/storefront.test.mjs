// An owner opens the online store in the program: until the shop is an approved partner its settings
// are covered by the way to become one. Once it is one, the card says
// which steps stop the store going live and the publish button says so too. The owner fills in the
// tagline, WhatsApp number and link, uploads a logo and a banner (prepared in the program, stored on
// the double's CDN), shows the shop's location on the marketplace and adds three categories; the
// store is then ready, goes live at its address and is paused again, each change held by the double.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import pngjs from "pngjs";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { StorefrontPage } from "../pages/StorefrontPage.mjs";

/** A picture of `width` × `height` in two colours side by side. */
function picture(dir, name, width, height, left, right) {
  const png = new pngjs.PNG({ width, height });
  for (let i = 0; i < width * height; i++) png.data.set([...(i % width < width / 2 ? left : right), 255], i * 4);
  const path = join(dir, name);
  writeFileSync(path, pngjs.PNG.sync.write(png));
  return path;
}

describe("online store", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let shopId;

  const store = async () => {
    const token = (await h.double.control("POST", "dev-sign-in", {})).access_token;
    const res = await fetch(`${h.double.base}/v1/shops/${shopId}/storefront/settings`, { headers: { authorization: `Bearer ${token}` } });
    return res.json();
  };

  before(async () => {
    const mediaDir = mkdtempSync(join(tmpdir(), "brenvik-storefront-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("storefront", { doubleArgs: ["--media-dir", mediaDir] });
    shopId = (await h.double.control("GET", "seed")).shops[0].id;
    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"), BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    await till.resize(1280, 900);
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("what stops the store going live is fixed, then it is published and paused", async () => {
    await road().catch(async (e) => {
      await till.screenshot("failed").catch(() => {});
      throw e;
    });
  });

  async function road() {
    // Not a partner yet: the sections are covered by the way to become one.
    let page = await new StorefrontPage(till.driver).open();
    await waitForLine(till.driver, /^Become a Brenvik partner first$/, "the partner cover");
    assert.deepEqual(await page.publishButton(), { text: "Finish every step to publish", enabled: false });
    await till.screenshot("not-a-partner");

    await h.double.control("POST", "partner", { shop_id: shopId, is_partner: true });
    page = await page.reopen();
    await waitForLine(till.driver, /^Verified partner$/, "the partner status");
    assert.equal(await page.progress(), "1 of 8 steps done · 13%");
    assert.deepEqual(await page.openSteps(), [
      "Shop logo", "At least one banner showing", "Tagline", "WhatsApp number", "At least 3 categories", "3 products in every category",
      "A location shown on the marketplace",
    ]);
    assert.deepEqual(await page.publishButton(), { text: "Finish every step to publish", enabled: false });
    await till.screenshot("not-ready");

    await page.type("Tagline", "Groceries at the corner since 1998");
    await page.type("WhatsApp", "+2348000000009");
    assert.equal(await page.typeLink("brenvik"), "That link is taken");
    assert.equal(await page.typeLink("Corner  Shop!"), "Available");
    await waitForLine(till.driver, /^corner-shop\.brenvik\.store$/, "the store's address under the link");
    await till.screenshot("details");
    await page.saveDetails();
    await waitFor("the link as it was stored", async () => (await page.linkValue()) === "corner-shop", 10000);

    await page.openSection("Logo");
    await page.pick("Upload logo", picture(h.tmp, "logo.png", 400, 400, [30, 120, 200], [250, 190, 40]));
    await waitForLine(till.driver, /^Logo updated$/, "the uploaded logo", 60000);

    await page.openSection("Banners");
    await page.pick("Add banner", picture(h.tmp, "banner.png", 1600, 500, [200, 40, 90], [30, 120, 200]));
    await waitForLine(till.driver, /^Banner added$/, "the added banner", 60000);
    await waitForLine(till.driver, /^Untitled banner$/, "the banner's row");

    await page.openSection("Locations");
    await page.showLocation("Main shop");

    await page.openSection("Categories");
    for (const name of ["Dairy", "Drinks", "Snacks"]) await page.addCategory(name);
    await waitForLine(till.driver, /^Snacks$/, "the third category");

    // The logo's own copy on the store follows two seconds after the upload.
    await waitFor("every step done", async () => (await page.progress()) === "8 of 8 steps done · 100%", 15000);
    assert.deepEqual(await page.publishButton(), { text: "Publish store", enabled: true });
    await page.scrollTo("Logo");
    await waitForLine(till.driver, /^Replace logo$/, "the logo's replace button");
    await till.screenshot("logo-and-banner");
    await page.scrollTo();
    await till.screenshot("ready");

    const before = await store();
    assert.deepEqual(before.readiness.filter((r) => !r.met), [], "the double agrees the store is ready");
    assert.deepEqual(
      [before.profile.slug, before.profile.tagline, before.profile.whatsapp_number, before.categories.map((c) => c.category_name), before.locations[0].is_public],
      ["corner-shop", "Groceries at the corner since 1998", "+2348000000009", ["Dairy", "Drinks", "Snacks"], true],
    );
    assert.match(before.shop.logo_key, new RegExp(`^shops/${shopId}/logo/`));
    assert.match(before.banners[0].banner_key, new RegExp(`^shops/${shopId}/shop_banners/`));

    await page.publish();
    await waitForLine(till.driver, /^corner-shop\.brenvik\.store$/, "the live store's address");
    assert.equal((await store()).profile.is_public, true);
    await page.scrollTo();
    await till.screenshot("live");

    await page.pause();
    assert.equal((await store()).profile.is_public, false);
    assert.deepEqual(await page.publishButton(), { text: "Publish store", enabled: true });
    await page.scrollTo();
    await till.screenshot("paused");
  }
});
