// A customer who owes on two sales on credit (made on the server's side, as another till would) pays
// part of it at the back office: the customers screen lists them as owing, the deposit clears the
// older sale first, what they owe falls on screen, and the double holds the sales and the two
// payments once the till has pushed them.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { find, settled } from "../lib/find.mjs";
import { clickButton, clickText, waitForLine, waitForNoLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { CustomersPage } from "../pages/CustomersPage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const OLDER = "5a1e0000-0000-4000-8000-0000000000c1";
const NEWER = "5a1e0000-0000-4000-8000-0000000000c2";

describe("a customer's deposit", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  let seed;
  before(async () => {
    h = await Harness.open("customer-deposit");
    seed = await h.double.control("GET", "seed");
  });
  after(async () => {
    await h?.close();
  });

  test("what a customer owes falls when a deposit is taken against it", async () => {
    const shop = seed.shops[0];
    const ngozi = (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.name === "Ngozi Balogun");
    const sale = (id, total, day, receipt) => ({
      id, shop_id: shop.id, customer_id: ngozi.id, quantity: 1, total_price: total, grand_total: total, profit: 0, deposit: 0, amount_due: total,
      sold_by: seed.users.find((u) => u.email === "cashier@shop.test").id, receipt_no: receipt, created_at: `2026-12-0${day}T10:00:00.000Z`,
    });
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [{ table: "sales", row: sale(OLDER, 1000, 1, "BV-SAL26ROADOLDER1") }, { table: "sales", row: sale(NEWER, 500, 2, "BV-SAL26ROADNEWER2") }],
    });

    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    const menu = await new SideMenu(till.driver).open();
    await menu.choose("Customers");
    const page = await new CustomersPage(till.driver).waitFor();
    await page.onlyThoseWhoOwe();
    await page.waitForNames(["Ngozi Balogun · Owing"]);
    await till.screenshot("owing-list");

    await page.open("Ngozi Balogun");
    await page.waitForOwes("₦1,500");
    await page.settleDebt();
    await page.chooseAccount("Cash drawer");
    await page.typeDeposit(1600);
    await waitForLine(till.driver, "More than they owe", "the over-the-limit note");
    assert.equal(await page.canApply(), false);
    await till.screenshot("deposit-too-much");
    // A third decimal is no amount of money: kept as typed and said so, never rounded into one.
    await page.typeDeposit("1000.555");
    await waitForLine(till.driver, "Use at most 2 decimals", "the amount's refusal");
    assert.equal(await page.canApply(), false);

    await page.typeDeposit(1200);
    await page.applyDeposit();
    await waitForLine(till.driver, "Deposit applied", "the deposit's confirmation");
    await page.waitForOwes("₦300");
    await till.screenshot("deposit-applied");

    // The till pushes the deposit: the older sale is paid, the newer one owes 300, two payments.
    await h.double.waitForRow("sales", OLDER, (r) => r.deposit === 1000 && r.amount_due === 0);
    await h.double.waitForRow("sales", NEWER, (r) => r.deposit === 200 && r.amount_due === 300);
    const payments = await waitFor("the deposit's payments on the double", async () => {
      const rows = (await h.double.control("GET", "rows?table=transactions")).rows.filter((t) => t.note === "deposit payment");
      return rows.length === 2 ? rows : null;
    });
    assert.deepEqual(payments.map((t) => [t.sales_id, t.amount]).sort(), [[OLDER, 1000], [NEWER, 200]]);

    // Still owing, the customer stays in the filtered list; the last of it clears the mark.
    await page.typeDeposit(300);
    await page.applyDeposit();
    await waitForLine(till.driver, /^No customers match$/, "the empty owing list");
    await till.screenshot("debt-settled");
  });

  test("the till's customer button opens the picker, which finds a customer by any word of their name", async () => {
    await new TillPage(till.driver).open();
    await clickButton(till.driver, "Add customer");
    await waitForLine(till.driver, "Choose customer", "the customer picker");
    await till.driver.findElement(find.field("Search customers")).sendKeys("bakare");
    await waitForNoLine(till.driver, "Ngozi Balogun", "a customer the search leaves out");
    await waitForLine(till.driver, /^Tunde Bakare/, "the customer found");
    await till.screenshot("customer-picker");
    await clickText(till.driver, "Tunde Bakare");
    await till.driver.wait(settled(async () => (await till.driver.findElements(find.button("Tunde Bakare"))).length > 0), 10000, "the sale did not take the customer");
  });
});
