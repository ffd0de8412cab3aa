// The back office's home while sales come in: the owner opens the program on the overview, three
// sales are recorded at this till through the checkout's recording, and the cards, the order count
// and today's payments move on screen without the page being read again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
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
    const seed = await h.double.control("GET", "seed");
    const owner = seed.users.find((u) => u.email === "owner@shop.test") ?? seed.users[0];
    const rows = async (table) => (await h.double.control("GET", `rows?table=${table}`)).rows;
    const [stock, prices, methods, locations] = await Promise.all(["stock_ledger", "item_pricing", "shop_payment_methods", "shop_locations"].map(rows));
    const stocked = prices.filter((p) => p.is_base === 1 && p.selling_price >= 500 && stock.some((s) => s.item_id === p.item_id && s.delta >= 5));
    const [price, other] = stocked;
    const cash = methods.find((m) => m.name === "Cash drawer");
    assert.ok(price && other && cash, "the seed has two stocked products and a cash drawer");

    till = await h.startProgram("till");
    await till.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await waitForLine(till.driver, "No sales yet today", "the empty day");
    await waitFor("the product on the till", () => localRow(till, "item_pricing", price.id), 60000);
    await till.screenshot("overview-empty");

    // A marker on the page's window: a reload of the page would drop it.
    await till.driver.executeScript("window.__overviewVisit = 'kept';");
    // A sale of `qty` of the first product, and one of the second beside it when `both`.
    const record = (qty, both = false) => {
      const lines = [[price, qty], ...(both ? [[other, 1]] : [])];
      const total = lines.reduce((t, [p, q]) => t + p.selling_price * q, 0);
      return till.driver.executeScript(
        `return window.__brenvikAutomation.recordSale(arguments[0]).then((r) => r, (e) => ({ error: String(e && e.message || e) }));`,
        {
          p_user_id: owner.id, p_customer_id: null, p_location_id: locations[0].id, p_subtotal: total, p_discount: 0, p_tax_amount: 0,
          p_deposit_amount: total, p_due_on: null,
          p_payments: [{ methodId: cash.id, methodTypeId: cash.type_id, amount: total }],
          p_sold_items: lines.map(([p, q]) => ({ p_item_id: p.item_id, p_quantity: q, p_total_price: p.selling_price * q, p_tax_mode_used: "none" })),
        },
      );
    };
    const first = await record(1);
    assert.ok(first.sale_id, JSON.stringify(first));
    await waitForLine(till.driver, "1 order today", "the first sale's order");
    await waitForLine(till.driver, /1 item · Cash$/, "the first payment");
    await till.screenshot("overview-one-sale");

    for (const [qty, both] of [[2, false], [1, true]]) {
      const r = await record(qty, both);
      assert.ok(r.sale_id, JSON.stringify(r));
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
  });
});
