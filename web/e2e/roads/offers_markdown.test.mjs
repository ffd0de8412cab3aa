// Three things an owner does to move goods and keep customers: an order offer for the storefront
// made on "Order offers" (its two amounts typed in one quick run of keys, each box keeping its own)
// and listed from the server again after leaving the screen; a batch about
// to expire (delivered on the server's side, as another till would) marked down from the expiring
// stock list, which starts a one-product clearance on the server; and a sale to a named customer
// that shows at the top of their purchase history in the customers panel.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { waitFor } from "../lib/children.mjs";
import { find, settled } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { keyboardKeys } from "../lib/scanner.mjs";
import { clickButton, clickWhenClear, markToasts, screenLines, waitForLine, waitForToast } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { CustomersPage } from "../pages/CustomersPage.mjs";
import { tableRows } from "../pages/FigureCards.mjs";
import { openSection } from "../lib/sections.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By } = webdriver;
const naira = (n) => "₦" + n.toLocaleString("en-NG");
// The expiring list counts days on this computer's calendar, as the program (started here) does.
const dayAhead = (n) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

describe("offers and mark-downs", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let sales;
  before(async () => {
    h = await Harness.open("offers-markdown");
    sales = await cashSaleSeed(h.double);
    till = await h.startProgram("till");
    await till.resize(1366, 900);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
  });
  after(async () => h?.close());

  test("an order offer with a code is made and listed from the server", async () => {
    await openSection(till.driver, "offers");
    await new PageFrame(till.driver).waitFor("Order offers");
    await waitForLine(till.driver, "No offers yet", "the empty offers screen");
    await till.screenshot("offers-empty");

    await clickButton(till.driver, "New offer");
    const panel = await till.driver.wait(settled(async () => (await till.driver.findElements(By.css("aside[aria-label='New offer']")))[0] ?? false), 10000, "the new offer panel");
    const field = (label) => panel.findElement(By.xpath(`.//label[starts-with(normalize-space(), ${JSON.stringify(label)})]//input`));
    // The amount, Tab and the next amount as real key presses stamped a moment apart, as a loaded
    // machine stamps a quick person's: each box keeps its own keys, and none of them is a scan.
    await (await field("Amount off (₦)")).click();
    await keyboardKeys(h, till, "500\t5000");
    const title = `${naira(500)} off orders over ${naira(5000)}`;
    await waitForLine(till.driver, `Buyers see ${title}`, "the offer's preview");
    assert.deepEqual(await Promise.all(["Amount off (₦)", "Orders over (₦)"].map(async (l) => (await field(l)).getAttribute("value"))), ["500", "5000"]);
    assert.ok(!(await screenLines(till.driver)).some((l) => l.includes("was scanned")), "no word of a scan");
    await (await field("Needs a code")).click();
    await (await panel.findElement(find.field("e.g. WELCOME500"))).sendKeys("WELCOME500");
    await till.screenshot("offer-form");
    const mark = await markToasts(till.driver);
    await clickButton(till.driver, "Save offer");
    await waitForToast(till.driver, mark, "Offer created", "the offer's toast");

    // Leave and come back: the card is the server's.
    await openSection(till.driver, "overview");
    await new PageFrame(till.driver).waitFor("Overview");
    await openSection(till.driver, "offers");
    await till.driver.wait(settled(async () => (await till.driver.findElements(By.css(".offers-card[data-offer]")))[0] ?? false), 30000, "no offer card");
    const lines = await screenLines(till.driver, By.css(".offers-card[data-offer]"));
    assert.equal(lines[0], title, lines.join("\n"));
    assert.ok(lines.includes("Live"), lines.join("\n"));
    assert.deepEqual(lines.slice(lines.indexOf("Orders"), lines.indexOf("Orders") + 4), ["Orders", "0", "Given off", naira(0)], lines.join("\n"));
    assert.equal((await till.driver.findElements(By.css(".offers-card[data-offer]"))).length, 1);
    await till.screenshot("offer-listed");
  });

  test("a batch that expires in ten days is marked down 30% from the expiring stock list", async () => {
    const { price, location, seed } = sales;
    const shop = seed.shops[0];
    const item = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => r.id === price.item_id);
    // One of the product's batches at the shop turns out to expire in ten days.
    const expiry = dayAhead(10);
    const batch = (await h.double.control("GET", "rows?table=stock_batches")).rows.find((b) => b.item_id === item.id && b.location_id === location.id && b.qty_remaining > 0);
    assert.ok(batch, "the seed holds a batch of the product");
    await h.double.change("stock_batches", { ...batch, expiry_date: expiry }, shop.id);
    await waitFor("the batch's new expiry on the till", async () => (await localRow(till, "stock_batches", batch.id))?.expiry_date === expiry, 60000);

    await openSection(till.driver, "stockRemovals");
    await clickButton(till.driver, "Expiring Stock");
    await new PageFrame(till.driver).waitFor("Expiring Stock");
    let row;
    await till.driver.wait(async () => (row = (await tableRows(till.driver)).find((r) => r[0].startsWith(item.name) && r[2] === expiry)), 30000, "the batch in the expiring list");
    assert.deepEqual(row.slice(3, 5), ["In 10 days", batch.qty_remaining.toLocaleString("en-NG")], JSON.stringify(row));
    await till.screenshot("expiring-list");

    const cell = await till.driver.findElement(By.xpath(`//main//tbody//tr[td[3][normalize-space()=${JSON.stringify(expiry)}]]/td[1][starts-with(normalize-space(), ${JSON.stringify(item.name)})]`));
    await clickWhenClear(till.driver, cell, "the batch's row");
    await waitForLine(till.driver, "Sell it cheaper so it goes before the date.", "the batch's actions");
    await clickButton(till.driver, "Mark down");
    await waitForLine(till.driver, `Mark down ${item.name}`, "the mark-down dialog");
    await waitForLine(till.driver, `Until ${expiry}, when this batch expires.`, "the mark-down's end");
    await clickButton(till.driver, "30%");
    await till.screenshot("markdown-dialog");
    const started = await markToasts(till.driver);
    await clickButton(till.driver, "Start 30% off");
    await waitForToast(till.driver, started, `Mark-down started: 30% off until ${expiry}.`, "the mark-down's toast");
    await till.screenshot("markdown-started");

    const campaigns = (await h.double.control("GET", "rows?table=shop_campaigns")).rows.filter((c) => c.name === `Clearance: ${item.name}`);
    assert.equal(campaigns.length, 1, JSON.stringify(campaigns));
    assert.deepEqual([campaigns[0].discount_type, campaigns[0].discount_value], ["percentage", 30]);
    const items = (await h.double.control("GET", "rows?table=shop_campaign_items")).rows.filter((r) => r.campaign_id === campaigns[0].id);
    assert.deepEqual(items.map((r) => r.item_id), [item.id]);
  });

  test("a sale to a customer heads their purchase history", async () => {
    const { price, other } = sales;
    const customer = (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.name === "Ngozi Balogun");
    await waitFor("the products and the customer on the till", async () => (await localRow(till, "item_pricing", price.id)) && (await localRow(till, "customers", customer.id)), 60000);
    const r = await recordCashSale(till, sales, [[price, 2], [other, 1]], { customerId: customer.id });
    assert.ok(r.sale_id, JSON.stringify(r));
    await h.double.waitForRow("sales", r.sale_id, (s) => s.customer_id === customer.id, 90000);
    const names = new Map((await h.double.control("GET", "rows?table=inventory")).rows.map((i) => [i.id, i.name]));

    await openSection(till.driver, "customers");
    const page = await new CustomersPage(till.driver).waitFor();
    await page.open(customer.name);
    const history = By.css("section[aria-label='Purchase history']");
    const total = price.selling_price * 2 + other.selling_price;
    let lines = [];
    await till.driver
      .wait(settled(async () => (lines = await screenLines(till.driver, history)).some((l) => l.endsWith(naira(total)))), 30000)
      .catch(() => {
        throw new Error(`the purchase history read:\n${lines.join("\n")}`);
      });
    // The newest purchase first: its day and receipt, what it came to, then what was in it.
    const at = lines.indexOf(naira(total));
    assert.equal(at, 3, `the sale heads the history:\n${lines.join("\n")}`);
    assert.match(lines[1], /^\d{1,2} \w{3} \d{4}$/, lines.join("\n"));
    assert.equal(lines[2], `#${r.receipt_no}`, lines.join("\n"));
    assert.deepEqual(lines[at + 1].split(", ").sort(), [`2 × ${names.get(price.item_id)}`, `1 × ${names.get(other.item_id)}`].sort(), lines.join("\n"));
    assert.ok(!lines.some((l) => l.startsWith("Owes")), lines.join("\n"));
    await till.screenshot("purchase-history");
  });
});
