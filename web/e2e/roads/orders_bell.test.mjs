// The owner at the back office: the overview's Health panel says how many payments are overdue (two
// sales owe, one past its reminder's due day); a buyer's order (placed through the double's control
// call) lights the header's bell, whose list opens it in the orders section; the new-order push
// switch there is turned off and the double keeps it; "Contact support" on the not-found page opens
// the support form, which sends a ticket.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { find, settled } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By, until } = webdriver;
const OVERDUE = "5a1e0000-0000-4000-8000-0000000000d1";
const NOT_YET = "5a1e0000-0000-4000-8000-0000000000d2";
const PANEL = "//section[@aria-label='New orders']";

describe("the bell, what is owed and support", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let shop;
  let owner;
  before(async () => {
    h = await Harness.open("orders-bell");
    const seed = await h.double.control("GET", "seed");
    shop = seed.shops[0];
    owner = await h.double.signIn();
    const customer = (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.name === "Ngozi Balogun");
    const seller = seed.users.find((u) => u.email === "cashier@shop.test").id;
    const yesterday = new Date(Date.now() - 86_400_000).toISOString();
    const sale = (id, receipt) => ({
      id, shop_id: shop.id, customer_id: customer.id, quantity: 1, total_price: 800, grand_total: 800, profit: 0, deposit: 0, amount_due: 800,
      sold_by: seller, receipt_no: receipt, created_at: yesterday,
    });
    const reminder = (id, saleId, due) => ({ id, shop_id: shop.id, sale_id: saleId, type: "sale", due_on: due, remind_on: due });
    // Made on the server's side, as another till would: one reminder long past, one far ahead.
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [
        { table: "sales", row: sale(OVERDUE, "BV-SAL26BELLOVERDUE") },
        { table: "sales", row: sale(NOT_YET, "BV-SAL26BELLNOTYET") },
        { table: "reminders", row: reminder("5a1e0000-0000-4000-8000-0000000000e1", OVERDUE, "2020-01-06") },
        { table: "reminders", row: reminder("5a1e0000-0000-4000-8000-0000000000e2", NOT_YET, "2099-01-06") },
      ],
    });
  });
  after(async () => {
    await h?.close();
  });

  test("the owner finds what is overdue, opens a new order from the bell, and reaches support", async () => {
    till = await h.startProgram("back-office");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);

    // What is owed: the overview's Health panel, once the till has the shop's sales and reminders.
    let health = [];
    const overdue = () => health[health.indexOf("Payments overdue") + 1];
    await till.driver
      .wait(settled(async () => (health = await screenLines(till.driver, By.css("[aria-label=Health]"))).includes("Payments overdue") && overdue() === "1 sale"), 90000)
      .catch(() => {
        throw new Error(`the Health panel does not count one sale overdue: ${health.join(" | ")}`);
      });
    await till.screenshot("01-overdue");

    // The bell: nothing new, then a buyer's order.
    const bell = (n) => find.button(n > 0 ? `Online orders, ${n} new` : "Online orders");
    await till.driver.wait(until.elementLocated(bell(0)), 30000, "the header has no bell");
    const { order } = await h.double.control("POST", "online-orders", { shop_id: shop.id, customer_name: "Chidi Obi" });
    await till.driver.wait(until.elementLocated(bell(1)), 60000, "the bell did not count the new order");
    await till.screenshot("02-bell");
    await clickButton(till.driver, "Online orders, 1 new");
    await till.driver.wait(until.elementLocated(By.xpath(`${PANEL}//*[normalize-space()='Order #001']`)), 20000, "the bell did not list the order");
    const listed = await screenLines(till.driver, By.xpath(PANEL));
    assert.ok(listed.some((l) => l.startsWith("Chidi Obi · 3 items · ₦")), listed.join(" | "));
    await till.screenshot("03-bell-open");
    await till.screenshotAtSize("03-bell-open-1024");

    await till.driver.findElement(By.xpath(`${PANEL}//button[strong[normalize-space()='Order #001']]`)).click();
    await till.driver.wait(until.elementLocated(find.heading("Orders")), 20000, "the orders section did not open");
    await till.driver.wait(
      until.elementLocated(By.xpath("//aside[@aria-label='Order']//h2[normalize-space()='Order #001']")),
      20000,
      "the order did not open",
    );
    assert.equal((await till.driver.findElements(By.xpath(PANEL))).length, 0, "the bell's list stayed open");
    await till.screenshot("04-order-open");
    assert.equal(order.status, "pending");

    // The new-order push switch, on until the shop turns it off.
    await clickButton(till.driver, "Close").catch(() => {});
    const push = await till.driver.wait(until.elementLocated(find.field("Push alert for each new order")), 20000, "no push switch");
    await till.driver.wait(async () => (await push.isEnabled()) && (await push.isSelected()), 20000, "the push switch is not on and ready");
    await push.click();
    await waitForLine(till.driver, "Saved", "the switch's confirmation");
    const flag = async () =>
      (await (await fetch(`${h.double.base}/v1/shops/${shop.id}/settings/order-push`, { headers: { Authorization: `Bearer ${owner.access_token}` } })).json())
        .new_order_push;
    await waitFor("the double to keep the switch off", async () => (await flag()) === false, 10000);
    assert.equal(await push.isSelected(), false);
    await till.screenshot("05-push-off");

    // Support from the not-found page. No control of the program leads there any more, so the road
    // goes to the program's not-found route inside the page, as a stale link would.
    await till.driver.executeScript(`history.pushState(null, '', '/404'); dispatchEvent(new PopStateEvent('popstate'));`); // deep link: no control leads to the not-found route, which this road tests
    await till.driver.wait(until.elementLocated(find.heading("Page not found.")), 20000, "the not-found page did not show");
    const footer = await screenLines(till.driver, By.css("footer"));
    assert.deepEqual(footer, ["Features"], "About and Security are left out on the desktop");
    await clickButton(till.driver, "Contact support");
    await till.driver.wait(until.elementLocated(find.heading("Help and support")), 10000, "the support form did not open");
    await till.driver.findElement(By.css("[role=dialog] textarea")).sendKeys("The bell rang twice for one order.");
    await till.screenshot("06-support");
    await clickButton(till.driver, "Send", { scope: "//*[@role='dialog']" });
    await waitForLine(till.driver, "Sent. We'll reply by email.", "the support form's confirmation");
    const { tickets } = await h.double.control("GET", "support-tickets");
    assert.deepEqual(tickets.map((t) => [t.topic, t.message, t.platform]), [["problem", "The bell rang twice for one order.", "desktop"]]);
    await till.driver.findElement(By.linkText("Go to Dashboard")).click();
    await new PageFrame(till.driver).waitFor("Overview", 30000);
  });
});
