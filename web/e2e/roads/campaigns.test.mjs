// A campaign made in the back office reaches the till and the second screen: the owner turns the
// second screen on, starts a campaign of an amount off one product and adds the product; the double
// holds the campaign and its product, the second screen shows the campaign at once, and the product
// scanned at the till is charged its campaign price with the campaign's tag on its line. The campaign's
// banner, picked in the form and uploaded to the double's store, shows in the form and on the second
// screen through the media cache, each size downloaded once from the double's CDN.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import pngjs from "pngjs";
import webdriver from "selenium-webdriver";
import { removeOnExit } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { mediaHits } from "../lib/mediaCdn.mjs";
import { invokeNative, tillSql } from "../lib/native.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { desktopRgb, shareOf, pixel } from "../lib/weston.mjs";
import { openSection } from "../lib/sections.mjs";
import { customerDisplayWindow } from "../pages/CustomerDisplayWindow.mjs";
import { CampaignsPage, loadedPicture } from "../pages/CampaignsPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, until } = webdriver;

const CAMPAIGN = "Road week";
const CODE = "40062001";
const centre = (o) => ({ x: o.x + (o.width >> 1), y: o.y + (o.height >> 1) });
const naira = (n) => `₦${n.toLocaleString("en-NG")}`;

/** A 1200 × 400 banner in two colours, so that a wrong or blank picture shows in the screenshots. */
function bannerFile(dir) {
  const png = new pngjs.PNG({ width: 1200, height: 400 });
  for (let i = 0; i < 1200 * 400; i++) png.data.set((i % 1200) < 600 ? [200, 40, 90, 255] : [30, 120, 200, 255], i * 4);
  const path = join(dir, "road-week-banner.png");
  writeFileSync(path, pngjs.PNG.sync.write(png));
  return path;
}

describe("a campaign reaches the till and the second screen", { skip: missingForScreens({ outputs: 2 }) ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  /** @type {import("../lib/weston.mjs").Weston} */
  let weston;
  let product;
  let mediaDir;

  const display = () => customerDisplayWindow(till, 30000);
  const drawn = (png) => shareOf(png, desktopRgb) < 0.2 && shareOf(png, pixel(png, 0, 0)) < 0.99;

  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-campaigns-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("campaigns", { outputs: 2, doubleArgs: ["--media-dir", mediaDir] });
    weston = /** @type {any} */ (h.display);
    await weston.pointTo(centre(weston.outputs[0]));
    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"), BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    await till.resize(960, 700);
    await signInThroughDouble(till, h.double);
    await waitForShopStock(till, h.double);
    // Resized where it stood, the till reaches over the first monitor's edge: into the corner with it.
    const grab = centre(weston.outputs[0]);
    await weston.drag(grab, { x: grab.x - 115, y: grab.y - 30 }, {
      what: "the till on the first monitor",
      arrived: async () => (await invokeNative(till, "customer_display_screens")).findIndex((s) => s.isTill) === 0,
    });

    [product] = await tillSql(
      till,
      "query_local",
      `SELECT i.id, i.name, i.shop_id, p.selling_price AS price FROM inventory i
        JOIN item_pricing p ON p.item_id = i.id AND p.is_base = 1 AND p.option_id IS NULL AND p.deleted_at IS NULL
        WHERE i.deleted_at IS NULL AND i.has_options = 0 AND p.selling_price >= 1000
          AND EXISTS (SELECT 1 FROM stock_balance_lc b WHERE b.item_id = i.id AND b.quantity > 1)
        ORDER BY i.name LIMIT 1`,
    );
    assert.ok(product, "the demo shop has a stocked product of at least 1,000");
    await tillSql(till, "execute_local", "INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) VALUES (:id, :shop, :item, :code, 1)", {
      id: `bc-${product.id}`, shop: product.shop_id, item: product.id, code: CODE,
    });
  });
  after(async () => h?.close());

  test("the second screen is on, then a campaign started in the back office shows there and prices the till", async () => {
    await openSection(till.driver, "customerDisplay");
    const onOff = await till.driver.wait(until.elementLocated(By.xpath("//label[normalize-space()='Show the cart on a second screen']//input")), 20000);
    await onOff.click();
    await weston.waitForOutputs(h.screenshotDir, "second-screen-on", "the second screen painted", (shots) => drawn(shots[1].png));

    const off = Math.round(product.price / 4);
    const campaigns = await new CampaignsPage(till.driver).open();
    let formBanner = null;
    await campaigns.create({
      name: CAMPAIGN, kind: "Fixed Amount", value: off, saveAs: "Start now", banner: bannerFile(h.tmp),
      onBanner: async (picture) => ((formBanner = picture), till.screenshot("campaign-banner")),
    });
    await campaigns.addProduct(product.name);
    await till.screenshot("campaign-products");
    await campaigns.closeProducts();
    await till.driver.wait(until.elementLocated(By.xpath(`//*[@data-campaign=${JSON.stringify(CAMPAIGN)}]//*[normalize-space()='Live']`)), 20000, "the campaign is not listed as Live");
    await till.screenshot("campaign-listed");

    const [campaign] = (await h.double.control("GET", "rows?table=shop_campaigns")).rows.filter((r) => r.name === CAMPAIGN);
    assert.deepEqual([campaign.status, campaign.discount_type, campaign.discount_value], ["active", "fixed", off]);
    assert.match(campaign.banner_key ?? "", new RegExp(`^shops/${product.shop_id}/shop_campaigns/[0-9a-f]{64}$`));
    // Shown in the form from the cache, never from the CDN's address; never enlarged.
    assert.ok(formBanner.src.startsWith("brenvik-media:"), formBanner.src);
    assert.equal(formBanner.width, 768);
    const items = (await h.double.control("GET", "rows?table=shop_campaign_items")).rows.filter((r) => r.campaign_id === campaign.id && !r.deleted_at);
    assert.deepEqual(items.map((r) => r.item_id), [product.id]);

    // The idle second screen shows the running campaign and the product at its campaign price.
    await display().shows([CAMPAIGN, product.name], "the campaign on the second screen");
    await till.useWindow("customer-display");
    const shownBanner = await loadedPicture(till.driver, "//*[contains(@class,'cds-promo-banner')]//img", "the banner on the second screen", 60000).finally(() => till.useWindow("main"));
    assert.ok(shownBanner.src.startsWith("brenvik-media:"), shownBanner.src);
    assert.equal(shownBanner.width, 1200);
    await weston.waitForOutputs(h.screenshotDir, "display-campaign", "the campaign painted on the second screen", (shots) => drawn(shots[1].png));
    const mediaDirBase = readFileSync(join(mediaDir, "media-base"), "utf8");
    assert.deepEqual(await mediaHits(mediaDirBase, readFileSync(join(mediaDir, "ca.pem"))), {
      [`/${campaign.banner_key}/medium.webp`]: 1,
      [`/${campaign.banner_key}/large.webp`]: 1,
    });

    const page = await new TillPage(till.driver).open();
    await page.scan(CODE);
    await page.waitForLines(1);
    const sale = product.price - off;
    await page.waitFor(async () => (await page.chargeText()).includes(naira(sale)), `the till charges ${naira(sale)}`);
    assert.ok(await page.lineShows(new RegExp(`${naira(off).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} off`)), "the line carries the campaign's tag");
    await till.screenshot("till-priced");
    await display().shows([product.name, naira(sale)], "the cart at its campaign price on the second screen");
    await weston.waitForOutputs(h.screenshotDir, "display-cart", "the cart painted on the second screen", (shots) => drawn(shots[1].png));
  });
});
