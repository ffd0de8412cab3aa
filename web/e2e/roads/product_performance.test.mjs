// The owner looks back over a few days of selling: three sales recorded at this till (one product's
// lines carrying a tax held in the price) show on product performance over the last 30 days, from the
// till's own database, with one product's detail; the dead stock, asked of the server, lists a stocked
// product that never sold and leaves out the two that did; the tax report for this month, also from
// the server, adds the same sales up with the tax collected on the taxed lines.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { clickWhenClear, screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { tableRows, waitForFigures } from "../pages/FigureCards.mjs";
import { openSection } from "../lib/sections.mjs";
import { waitForCatalogue } from "../lib/shopStock.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By } = webdriver;
const naira = (n) => "₦" + n.toLocaleString("en-NG", { maximumFractionDigits: 2 });
const TAX = { rate: 25, mode: "inclusive" };

describe("product performance", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let sales;
  /** The names of the two products sold, and what the sales come to. */
  let sold;
  let revenue;
  let taxed;

  before(async () => {
    h = await Harness.open("product-performance");
    sales = await cashSaleSeed(h.double);
    till = await h.startProgram("till");
    await till.resize(1366, 900);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    // The sales below need the stock and the walk-in customer, which arrive after the products.
    await waitForCatalogue(till, sales.location.shop_id);

    const { price, other } = sales;
    const names = await h.double.control("GET", "rows?table=inventory");
    const nameOf = (itemId) => names.rows.find((r) => r.id === itemId).name;
    sold = { price: nameOf(price.item_id), other: nameOf(other.item_id) };
    const ids = [];
    for (const [lines, opts] of [
      [[[price, 2]]],
      [[[price, 1]]],
      [[[other, 1]], { tax: TAX }],
    ]) {
      const r = await recordCashSale(till, sales, lines, opts);
      assert.ok(r.sale_id, JSON.stringify(r));
      ids.push(r.sale_id);
    }
    revenue = price.selling_price * 3 + other.selling_price;
    taxed = other.selling_price;
    // The dead stock and the tax report are the server's: the sales must have reached it.
    for (const id of ids) await h.double.waitForRow("sales", id, () => true, 90000);
  });
  after(async () => h?.close());

  test("the last 30 days from the till's own sales, and one product's detail", async () => {
    await openSection(till.driver, "productPerformance");
    await new PageFrame(till.driver).waitFor("Sales metrics per product");
    const cards = await waitForFigures(till.driver, (c) => c.Revenue === naira(revenue), "the period's revenue");
    assert.equal(cards["Units Sold"], "4");
    assert.match(cards["Active SKUs"], /^2 \/ \d+$/);

    // The figures and the list load apart.
    let rows = [];
    const row = (name) => rows.find((r) => r[0].startsWith(name));
    await till.driver
      .wait(async () => (rows = await tableRows(till.driver, "main .removals-list")).length === 2, 30000)
      .catch(() => {
        throw new Error(`the list read ${JSON.stringify(rows)}`);
      });
    assert.deepEqual(row(sold.price)?.slice(1, 3), ["3", naira(sales.price.selling_price * 3)], JSON.stringify(rows));
    assert.deepEqual(row(sold.other)?.slice(1, 3), ["1", naira(sales.other.selling_price)], JSON.stringify(rows));
    // The best seller by revenue leads.
    const first = sales.price.selling_price * 3 >= sales.other.selling_price ? sold.price : sold.other;
    assert.ok(rows[0][0].startsWith(first), JSON.stringify(rows));
    await till.screenshot("performance-30-days");

    const cell = await till.driver.findElement(By.xpath(`//main//*[contains(@class, 'removals-list')]//tbody//td[1][starts-with(normalize-space(.), ${JSON.stringify(sold.price)})]`));
    await clickWhenClear(till.driver, cell, "the product's row");
    const detail = By.css("aside[aria-label='Product Detail']");
    await waitForLine(till.driver, "Daily Velocity", "the product's detail");
    const lines = await screenLines(till.driver, detail);
    assert.ok(lines.includes(sold.price), lines.join("\n"));
    assert.ok(lines.some((l) => /^(Healthy stock|Low stock|Out of stock)/.test(l)), lines.join("\n"));
    await till.screenshot("performance-detail");

    // Today alone holds the same sales.
    await till.driver.findElement(By.xpath("//main//*[@aria-label='Period']//button[normalize-space(.)='Today']")).click();
    const today = await waitForFigures(till.driver, (c) => c.Revenue === naira(revenue), "today's revenue");
    assert.equal(today["Units Sold"], "4");
  });

  test("dead stock lists a stocked product that never sold and leaves out the two that sold", async () => {
    await till.driver.findElement(By.xpath("//main//*[@role='tablist']//button[normalize-space(.)='Dead Stock']")).click();
    await waitForLine(till.driver, /^Tied up at cost /, "the money tied up in dead stock");
    const rows = await tableRows(till.driver);
    assert.ok(rows.length > 0);
    for (const name of [sold.price, sold.other]) assert.ok(!rows.some((r) => r[0].startsWith(name)), `${name} sold today:\n${JSON.stringify(rows)}`);
    assert.ok(rows.every((r) => r[1] === "Never sold"), JSON.stringify(rows));
    assert.ok(rows.every((r) => /^[\d,.]+ in stock$/.test(r[2])), JSON.stringify(rows));
    await till.screenshot("dead-stock");
  });

  test("this month's tax report adds up the sales and the tax held in the taxed lines", async () => {
    await openSection(till.driver, "taxReport");
    await new PageFrame(till.driver).waitFor("Tax Report");
    const tax = Math.round(((taxed * TAX.rate) / (100 + TAX.rate)) * 100) / 100;
    const cards = await waitForFigures(till.driver, (c) => c["Gross Sales"] === naira(revenue), "the month's gross sales");
    assert.deepEqual(
      [cards["Tax Collected"], cards["Net Sales"], cards["Taxable Sales"], cards["Exempt Sales"], cards["Qty Sold"], cards.Transactions],
      [naira(tax), naira(revenue - tax), naira(taxed), naira(revenue - taxed), "4", "3"],
      JSON.stringify(cards),
    );
    const rows = await tableRows(till.driver);
    const row = (name) => rows.find((r) => r[0].startsWith(name))?.slice(1);
    assert.deepEqual(row(sold.other), [`${TAX.rate}%`, "1", naira(taxed), naira(tax), naira(taxed - tax)], JSON.stringify(rows));
    assert.deepEqual(row(sold.price), ["Exempt", "3", naira(sales.price.selling_price * 3), naira(0), naira(sales.price.selling_price * 3)], JSON.stringify(rows));
    await till.screenshot("tax-report");
  });
});
