// The back office's home while sales come in: the owner opens the program on the overview, three
// sales are recorded at this till through the checkout's recording, and the cards, the order count
// and today's payments move on screen without the page being read again. The demo shop is new, so its
// first sale is celebrated there, with every picture of the application's texts drawn.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { colourShare, drawnGlyphs, pictureCharacters } from "../lib/glyphs.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By } = webdriver;
const naira = (n) => "₦" + n.toLocaleString("en-NG");

describe("home overview", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  before(async () => {
    h = await Harness.open("home-overview");
  });
  after(async () => {
    await h?.close();
  });

  test("three sales at the till show on the overview as they are recorded", async () => {
    const sales = await cashSaleSeed(h.double);
    const { owner, price, other } = sales;

    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await waitForLine(till.driver, "No sales yet today", "the empty day");
    await waitFor("the product on the till", () => localRow(till, "item_pricing", price.id), 60000);
    await till.screenshot("overview-empty");

    // A marker on the page's window: a reload of the page would drop it.
    await till.driver.executeScript("window.__overviewVisit = 'kept';");
    // A sale of `qty` of the first product, and one of the second beside it when `both`.
    const record = (qty, both = false) => recordCashSale(till, sales, [[price, qty], ...(both ? [[other, 1]] : [])]);
    const first = await record(1);
    assert.ok(first.sale_id, JSON.stringify(first));
    const saleIds = [first.sale_id];
    await waitForLine(till.driver, "1 order today", "the first sale's order");
    await waitForLine(till.driver, /1 item · Cash$/, "the first payment");
    await till.screenshot("overview-one-sale");

    // The first sale of a new shop is celebrated, its party popper drawn in colour: without an emoji
    // font it is a grey box. So is every emoji of the application's texts, and its other marks and
    // arrows are drawn as themselves, not as the box of a character no font has.
    await waitForLine(till.driver, "First sale done", "the first sale's celebration");
    const popper = await till.driver.findElement(find.text("🎉"));
    // Read from pictures of the window, the first of which may be taken before the banner is painted.
    let share = 0;
    await till.driver.wait(async () => (share = await colourShare(till.driver, popper)) > 0.1, 10000)
      .catch(() => assert.fail(`the party popper is drawn in colour: ${share} of it has colour`));
    const { emoji, symbols } = pictureCharacters(fileURLToPath(new URL("../../src", import.meta.url)));
    const drawn = await drawnGlyphs(till.driver, [...emoji, ...symbols]);
    const undrawn = drawn.filter((d) => (emoji.includes(d.character) ? d.colour < 0.05 : d.missing));
    assert.deepEqual(undrawn.map((d) => d.character), [], JSON.stringify(drawn));

    for (const [qty, both] of [[2, false], [1, true]]) {
      const r = await record(qty, both);
      assert.ok(r.sale_id, JSON.stringify(r));
      saleIds.push(r.sale_id);
    }
    const total = price.selling_price * 4 + other.selling_price;
    await waitForLine(till.driver, "3 orders today", "three orders");
    const lines = await screenLines(till.driver, By.css("main"));
    const after = (label) => lines[lines.indexOf(label) + 1];
    assert.equal(after("Revenue"), naira(total), lines.join("\n"));
    assert.equal(after("Avg Order"), naira(total / 3), lines.join("\n"));
    assert.match(lines[lines.indexOf("Revenue") + 2] ?? "", /^\d+% above yesterday by \d{2}:\d{2}$/);
    const payments = lines.filter((l) => / · Cash$/.test(l));
    // Newest first, each with the number of items on its sale.
    const expected = [[price.selling_price + other.selling_price, "2 items"], [price.selling_price * 2, "1 item"], [price.selling_price, "1 item"]];
    assert.deepEqual(payments, expected.map(([amount, items]) => `${naira(amount)} ${items} · Cash`), lines.join("\n"));
    assert.equal(await till.driver.executeScript("return window.__overviewVisit;"), "kept", "the page was not loaded again");
    await till.screenshot("overview-three-sales");

    // The best-selling product opened: its day by hour and by seller.
    const name = lines[lines.indexOf("Top products") + 1];
    await clickButton(till.driver, name);
    await waitForLine(till.driver, "Sales activity by hour · Today", "the item's hours");
    await waitForLine(till.driver, `${owner.full_name}`, "the item's seller");
    const dialog = await screenLines(till.driver, By.css("[role='dialog']"));
    assert.ok(dialog.includes(`4 sold · ${naira(price.selling_price * 4)} today`), dialog.join("\n"));
    await till.screenshot("overview-item-day");
    await clickButton(till.driver, "Close", { scope: "//*[@role='dialog']" });

    // Today's top salesperson is the backend's count: once this till's sales have reached it and the
    // cashier has sold once on another till, the card compares the two.
    for (const id of saleIds) await h.double.waitForRow("sales", id, () => true, 60000);
    const cashier = sales.seed.users.find((u) => u.email === "cashier@shop.test");
    await h.double.change("sales", {
      id: "home-other-till-sale", shop_id: price.shop_id, quantity: 1, total_price: 150, profit: 30, grand_total: 150, amount_due: 0,
      sold_by: cashier.id, sales_location_id: sales.location.id, receipt_no: "HOME-OTHER-1", created_at: new Date().toISOString(),
    }, price.shop_id);
    await clickButton(till.driver, "Refresh dashboard");
    await waitForLine(till.driver, "Top salesperson today", "the top salesperson card");
    const card = await screenLines(till.driver, By.css("section[aria-label='Top salesperson today']"));
    assert.deepEqual(card, ["Top salesperson today", `${owner.full_name.split(" ")[0]} 3 sales · ${naira(total)}`, cashier.full_name, `1 sale · ${naira(150)}`]);
    await till.screenshot("overview-top-salesperson");

    // The second product sold down to its alert: the overview's stock health names it, as sold this month.
    const item = await localRow(till, "inventory", other.item_id);
    const [{ qty }] = await tillSql(till, "query_local", "SELECT COALESCE(SUM(quantity), 0) AS qty FROM stock_balance_lc WHERE item_id = :item", {
      item: other.item_id,
    });
    const alert = Number(item.low_stock_alert);
    assert.ok(qty > alert && alert >= 0, `the second product has ${qty} in stock against an alert of ${alert}`);
    const down = await recordCashSale(till, sales, [[other, qty - alert]]);
    assert.ok(down.sale_id, JSON.stringify(down));
    const shown = alert === 0 ? "Out" : `${alert} left`;
    await waitForLine(till.driver, new RegExp(`^${shown}$`), "the second product's stock alert");
    const health = await screenLines(till.driver, By.css("main"));
    assert.equal(health[health.indexOf(shown) - 1], item.name, health.join("\n"));
    assert.equal(health[health.indexOf("Low Stock") + 1], "1", health.join("\n"));
    await till.screenshot("overview-stock-alert");
  });
});
