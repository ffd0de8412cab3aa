// A campaign made in the back office reaches the till and the second screen: the owner turns the
// second screen on, starts a campaign of an amount off one product and adds the product; the double
// holds the campaign and its product, the second screen shows the campaign at once, and the product
// scanned at the till is charged its campaign price with the campaign's tag on its line.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { invokeNative, tillSql } from "../lib/native.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { desktopRgb, shareOf, pixel } from "../lib/weston.mjs";
import { CampaignsPage } from "../pages/CampaignsPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, until } = webdriver;

const CAMPAIGN = "Road week";
const CODE = "40062001";
const centre = (o) => ({ x: o.x + (o.width >> 1), y: o.y + (o.height >> 1) });
const naira = (n) => `₦${n.toLocaleString("en-NG")}`;

describe("a campaign reaches the till and the second screen", { skip: missingForScreens({ outputs: 2 }) ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  /** @type {import("../lib/weston.mjs").Weston} */
  let weston;
  let product;

  async function displayText() {
    await till.useWindow("customer-display");
    const text = String(await till.driver.executeScript("return document.body.textContent;"));
    await till.useWindow("main");
    return text;
  }
  async function displayShows(texts, what) {
    let text = "";
    try {
      await waitFor(what, async () => {
        text = await displayText();
        return texts.every((t) => text.includes(t));
      }, 30000);
    } catch (e) {
      throw new Error(`${e instanceof Error ? e.message : e}; it shows: ${JSON.stringify(text)}`);
    }
  }
  const drawn = (png) => shareOf(png, desktopRgb) < 0.2 && shareOf(png, pixel(png, 0, 0)) < 0.99;

  before(async () => {
    h = await Harness.open("campaigns", { outputs: 2 });
    weston = /** @type {any} */ (h.display);
    await weston.xdotool(["mousemove", "--sync", String(centre(weston.outputs[0]).x), String(centre(weston.outputs[0]).y)]);
    till = await h.startProgram("till");
    await till.driver.manage().window().setRect({ width: 960, height: 700 }).catch(() => {});
    await signInThroughDouble(till, h.double);
    // Resized where it stood, the till reaches over the first monitor's edge: into the corner with it.
    const grab = centre(weston.outputs[0]);
    await weston.drag(grab, { x: grab.x - 115, y: grab.y - 30 });
    await waitFor("the till on the first monitor", async () => (await invokeNative(till, "customer_display_screens")).findIndex((s) => s.isTill) === 0);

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
    await till.driver.executeScript(`history.pushState(null, '', '/dashboard?tab=customerDisplay'); dispatchEvent(new PopStateEvent('popstate'));`);
    const onOff = await till.driver.wait(until.elementLocated(By.xpath("//label[normalize-space()='Show the cart on a second screen']//input")), 20000);
    await onOff.click();
    await weston.waitForOutputs(h.screenshotDir, "second-screen-on", "the second screen painted", (shots) => drawn(shots[1].png));

    const off = Math.round(product.price / 4);
    const campaigns = await new CampaignsPage(till.driver).open();
    await campaigns.create({ name: CAMPAIGN, kind: "Fixed Amount", value: off, saveAs: "Start now" });
    await campaigns.addProduct(product.name);
    await till.screenshot("campaign-products");
    await campaigns.closeProducts();
    await till.driver.wait(until.elementLocated(By.xpath(`//*[@data-campaign=${JSON.stringify(CAMPAIGN)}]//*[normalize-space()='Live']`)), 20000, "the campaign is not listed as Live");
    await till.screenshot("campaign-listed");

    const [campaign] = (await h.double.control("GET", "rows?table=shop_campaigns")).rows.filter((r) => r.name === CAMPAIGN);
    assert.deepEqual([campaign.status, campaign.discount_type, campaign.discount_value], ["active", "fixed", off]);
    const items = (await h.double.control("GET", "rows?table=shop_campaign_items")).rows.filter((r) => r.campaign_id === campaign.id && !r.deleted_at);
    assert.deepEqual(items.map((r) => r.item_id), [product.id]);

    // The idle second screen shows the running campaign and the product at its campaign price.
    await displayShows([CAMPAIGN, product.name], "the campaign on the second screen");
    await weston.waitForOutputs(h.screenshotDir, "display-campaign", "the campaign painted on the second screen", (shots) => drawn(shots[1].png));

    const page = await new TillPage(till.driver).open();
    await page.scan(CODE);
    await page.waitForLines(1);
    const sale = product.price - off;
    await page.waitFor(async () => (await page.chargeText()).includes(naira(sale)), `the till charges ${naira(sale)}`);
    assert.ok(await page.lineShows(new RegExp(`${naira(off).replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} off`)), "the line carries the campaign's tag");
    await till.screenshot("till-priced");
    await displayShows([product.name, naira(sale)], "the cart at its campaign price on the second screen");
    await weston.waitForOutputs(h.screenshotDir, "display-cart", "the cart painted on the second screen", (shots) => drawn(shots[1].png));
  });
});
