// A marketplace order reaches the back office while it is open: the buyer's order (placed through the
// double's control call) shows up in "Orders" by realtime frame, the owner accepts it, which moves it
// to Preparing at once, then opens it, finds one of the two items of its first line missing and
// refunds it. The double holds the step and the refund; the panel shows the refunded item and the
// money after it. Then the history lists a picked-up order with its figures, the owner answers a
// review, and the insights show the orders the double holds.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import webdriver from "selenium-webdriver";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { OnlineOrdersPage } from "../pages/OnlineOrdersPage.mjs";

const { By } = webdriver;
const naira = (n) => `₦${n.toLocaleString("en-NG", { maximumFractionDigits: 2 })}`;

describe("online orders", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  let token;
  let shopId;

  const orderOnDouble = async (id) => {
    const res = await fetch(`${h.double.base}/v1/shops/${shopId}/orders/${id}`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 200);
    return res.json();
  };

  before(async () => {
    h = await Harness.open("online-orders");
    program = await h.startProgram("back-office");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    const owner = await h.double.signIn();
    token = owner.access_token;
    shopId = (await h.double.control("GET", "seed")).shops[0].id;
  });
  after(async () => h?.close());

  test("a buyer's order arrives, is accepted, and a missing item is refunded", async () => {
    const page = await new OnlineOrdersPage(program.driver).open();
    await waitForLine(program.driver, /^No orders here$/, "the empty list");
    await program.screenshot("orders-empty");

    const { order } = await h.double.control("POST", "online-orders", { shop_id: shopId, customer_name: "Ngozi Bello" });
    const [first] = order.items;
    assert.equal(first.quantity, 2, "the double's order has two of its first item");
    const lines = await page.waitForOrder("#001");
    assert.ok(lines.includes("New"), `the new order reads New: ${lines.join(" | ")}`);
    assert.ok(lines.some((l) => l.startsWith("Ngozi Bello · 3 items · ")), lines.join(" | "));
    assert.ok((await page.tabs()).some((t) => /^New\s*1$/.test(t)), "the New tab counts one");
    await program.screenshot("order-arrived");

    await page.press("#001", "Accept order");
    // Its status reads Preparing, so its next step is the one after.
    await page.waitForCardLine("#001", /^Mark ready for pickup$/, "the next step after the accept");
    assert.ok(!(await page.cardLines("#001")).includes("New"), "the order no longer reads New");
    await waitFor("the accepted order on the double", async () => (await orderOnDouble(order.id)).status === "preparing");
    assert.ok((await page.tabs()).includes("New"), "the New tab counts none");
    await program.screenshot("order-accepted");

    await page.openOrder("#001");
    const dialog = await page.markOutOfStock(first.item_name);
    assert.ok(dialog.includes("Missing"), dialog.join(" | "));
    await program.screenshot("item-out-of-stock");
    await page.fewer();
    await page.refund(1);

    await waitForLine(program.driver, /^Refunded items$/, "the refunded items");
    const panel = await page.panelLines();
    assert.ok(panel.some((l) => l === `1 × ${naira(first.unit_price)} · Out of stock`), panel.join(" | "));
    assert.ok(panel.includes("1 refunded"), panel.join(" | "));
    await program.screenshot("item-refunded");

    const held = await orderOnDouble(order.id);
    assert.equal(held.items[0].cancelled_qty, 1);
    assert.deepEqual(held.refunds.map((r) => [r.item_name, r.quantity, r.amount]), [[first.item_name, 1, first.unit_price]]);
  });

  test("the order history, a reply to a review and the online insights", async () => {
    await h.double.control("POST", "online-orders", { shop_id: shopId, status: "picked_up", customer_name: "Tunde Ade" });
    const driver = program.driver;
    const go = (section) => openSection(driver, section);

    await go("orderHistory");
    await waitForLine(driver, /^Total orders$/, "the history's figures");
    await waitForLine(driver, /Tunde Ade/, "the picked-up order in the history");
    await program.screenshot("order-history");

    await go("reviews");
    await waitForLine(driver, /not answered/, "the reviews' summary");
    await clickButton(driver, "Reply");
    const box = await driver.findElement(By.css("textarea[aria-label='Your reply']"));
    await box.sendKeys("Thank you, we will check every pack.");
    await waitForLine(driver, /^36\/500$/, "the reply's counter");
    await program.screenshot("review-reply");
    await clickButton(driver, "Post reply");
    await waitForLine(driver, /^Thank you, we will check every pack\.$/, "the posted reply");

    await go("onlineInsights");
    await waitForLine(driver, /^Shown to buyers$/, "the funnel");
    await waitForLine(driver, /^Your online orders$/, "the orders section");
    await program.screenshot("online-insights");
  });
});
