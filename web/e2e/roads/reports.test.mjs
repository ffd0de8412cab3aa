// The owner's shop report after a few sales: three sales recorded at this till and an expense booked
// on the server under a category named like markup; the reports screen's money tab shows them, and
// "Save as PDF" hands the viewer a PDF made by the program's html_to_pdf that reads the same figures
// back, the category name as plain text. A picture of its first page is kept beside the screenshots.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { cashSaleSeed, recordCashSale } from "../lib/cashSales.mjs";
import { waitFor } from "../lib/children.mjs";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { localRow } from "../lib/page_rows.mjs";
import { clickButton, screenLines, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

const { By } = webdriver;
const naira = (n) => "₦" + n.toLocaleString("en-NG");
const CATEGORY = "Rent & <b>Rates</b>";
const onPath = (tool) => (process.env.PATH ?? "").split(":").some((d) => existsSync(join(d, tool)));
const missing = missingForScreens() ?? (["pdftotext", "pdftoppm", "chromium"].find((t) => !onPath(t)) ?? null);

describe("reports", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  let viewerLog;
  before(async () => {
    h = await Harness.open("reports");
    viewerLog = installViewer(h, "till");
  });
  after(async () => {
    await h?.close();
  });

  test("three sales and an expense on the money tab, and the same report as a PDF", async () => {
    const sales = await cashSaleSeed(h.double);
    const { owner, price, other } = sales;
    const shop = sales.seed.shops[0];

    // An expense booked today by the back office, under a category whose name reads like markup.
    const category = randomUUID();
    const EXPENSE = 1500;
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [
        { table: "expense_categories", row: { id: category, shop_id: shop.id, name: CATEGORY } },
        { table: "expenses", row: { id: randomUUID(), shop_id: shop.id, expense_category_id: category, reason: "December rent", cost: EXPENSE, created_by: owner.id } },
      ],
    });

    const tmp = join(h.tmp, "till-tmp");
    mkdirSync(tmp, { recursive: true });
    till = await h.startProgram("till", { env: { TMPDIR: tmp } });
    await till.driver.manage().window().setRect({ width: 1280, height: 900 }).catch(() => {});
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await waitFor("the product on the till", () => localRow(till, "item_pricing", price.id), 60000);
    await waitFor("the expense on the till", () => localRow(till, "expense_categories", category), 60000);

    for (const lines of [[[price, 1]], [[price, 2]], [[price, 1], [other, 1]]]) {
      const r = await recordCashSale(till, sales, lines);
      assert.ok(r.sale_id, JSON.stringify(r));
    }
    const revenue = price.selling_price * 4 + other.selling_price;

    await openSection(till.driver, "reports");
    await waitForLine(till.driver, `Revenue ${naira(revenue)}`, "the period's revenue");
    const lines = await screenLines(till.driver, By.css("main"));
    const after = (label) => lines[lines.indexOf(label) + 1];
    assert.equal(after("Money in"), naira(revenue), lines.join("\n"));
    assert.ok(lines.includes(`Paid by customers ${naira(revenue)}`), lines.join("\n"));
    assert.ok(lines.includes(CATEGORY), `the category shows as text:\n${lines.join("\n")}`);
    assert.ok(lines.includes("3 sales · 100%"), lines.join("\n"));
    await till.screenshot("reports-money");

    await clickButton(till.driver, "Save as PDF");
    let pdf;
    await till.driver.wait(async () => (pdf = openedFiles(viewerLog).map((l) => decodeURIComponent(l.replace(/^file:\/\//, ""))).find((l) => l.endsWith(".pdf"))), 30000, "the report's PDF was not handed to the viewer");
    await waitForLine(till.driver, "Shop report opened as a PDF", "the toast");
    mkdirSync(h.screenshotDir, { recursive: true });
    execFileSync("pdftoppm", ["-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", pdf, join(h.screenshotDir, "shop-report")]);
    const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" })
      .split("\n")
      .map((l) => l.replace(/\s+/g, " ").trim())
      .filter(Boolean);
    const initials = shop.name.trim().split(/\s+/).slice(0, 2).map((w) => w[0].toUpperCase()).join("");
    for (const expected of [
      "Shop Report",
      shop.name,
      initials,
      `Revenue ${naira(revenue)}`,
      `Paid by customers ${naira(revenue)}`,
      `Cash drawer ${naira(revenue)}`,
      `${CATEGORY} ${naira(EXPENSE)}`,
      `Expenses ${naira(EXPENSE)}`,
      `Net profit`,
      "Week by week",
      "What to do",
    ]) {
      assert.ok(text.some((l) => l.includes(expected)), `the PDF shows "${expected}":\n${text.join("\n")}`);
    }
    await till.screenshot("reports-saved");
  });
});
