// Two computers of one shop at once, each its own program with its own folders: the owner on one
// takes a right away from the cashier's role while the cashier works on the other, and the
// cashier's open section locks there without a restart; the cashier asks for a refund and the
// manager, signed in on the owner's computer after the owner has left it, approves it; the menu
// search finds a section by its title. The staff and roles screens are driven on the way.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { screenLines } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { RequestsPage } from "../pages/RequestsPage.mjs";
import { SaleChangePage } from "../pages/SaleChangePage.mjs";
import { SalesLogPage } from "../pages/SalesLogPage.mjs";
import { RolesPage } from "../pages/RolesPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { StaffPage } from "../pages/StaffPage.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";
import { TrustedDevicesPage } from "../pages/TrustedDevicesPage.mjs";

const { until, By } = webdriver;
const LOCKED = "Your role doesn't include this yet. The shop owner can turn it on in Permissions.";

describe("staff rights on two computers", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** The owner's computer, later the manager's. */
  let counter;
  /** The cashier's computer. */
  let cashier;
  let cashierId;

  before(async () => {
    h = await Harness.open("staff-rights");
    [counter, cashier] = await Promise.all([h.startProgram("counter"), h.startProgram("cashier")]);
    for (const p of [counter, cashier]) await p.resize(1280, 800);
  });
  after(async () => {
    await h?.close();
  });

  test("both computers enter the shop: the owner adds the counter and lets the cashier's computer in", async () => {
    // The two sign-ins start together, as two people arriving at once would.
    const [, cashierAnswer] = await Promise.all([
      signInThroughDouble(counter, h.double, {}, { gate: "later" }),
      signInThroughDouble(cashier, h.double, { email: "cashier@shop.test" }),
    ]);
    cashierId = cashierAnswer.user.id;

    const ownerGate = new DeviceGatePage(counter.driver);
    assert.equal((await ownerGate.settle()).view, "owner-prompt");
    await ownerGate.addAsTrusted();
    await ownerGate.waitFor("Device trusted");
    await ownerGate.continue();
    await ownerGate.waitUntilGone();

    const gate = new DeviceGatePage(cashier.driver);
    await gate.waitFor("Approval required");
    const { Device: cashierDevice } = await gate.deviceRows();
    await gate.requestAccess();
    await gate.waitFor("Waiting for approval");

    await openSection(counter.driver, "trustedDevices");
    const devices = await new TrustedDevicesPage(counter.driver).waitUntilShown();
    await counter.driver.wait(
      async () => (await counter.driver.findElements(By.xpath("//button[contains(normalize-space(), 'Untrusted devices')]"))).length > 0,
      30000,
      "the cashier's request did not reach the owner",
    );
    await devices.showUntrusted();
    await devices.trust(cashierDevice);
    await counter.driver.wait(async () => (await devices.rows("Trusted devices")).some((r) => r.name === cashierDevice), 15000, "the cashier's computer was not trusted");

    const check = await cashier.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'Check')][not(@disabled)]"));
    if (check.length > 0) await check[0].click().catch(() => {});
    await gate.waitUntilGone(60000);
    assert.equal(await new DashboardHeader(cashier.driver).waitForAccount(), "Chidi Eze");
    await new SyncOverlay(cashier.driver).waitUntilShopIsSetUp(90000);
  });

  test("the owner takes Customers away from the cashier's role; the cashier's open Customers locks without a restart", async () => {
    // The cashier opens Customers, which the role reads, from the side menu.
    const menu = await new SideMenu(cashier.driver).open();
    await menu.choose("Customers");
    await cashier.driver.wait(until.elementLocated(find.heading("Customers")), 15000, "Customers did not open");
    assert.equal((await cashier.driver.findElements(find.text(LOCKED))).length, 0, "Customers is locked before anything changed");
    // Marks this very page: a reload or a restart would lose it.
    await cashier.driver.executeScript("window.__samePage = true;");
    await cashier.screenshot("01-cashier-customers-open");

    // Yesterday's sale of the cashier's, made on another till, with its profit.
    const [location] = (await h.double.control("GET", "rows?table=shop_locations")).rows;
    await h.double.change("sales", {
      id: "staff-rights-yesterday", shop_id: location.shop_id, quantity: 3, total_price: 5400, profit: 2160, grand_total: 5400, amount_due: 0,
      sold_by: cashierId, sales_location_id: location.id, receipt_no: "STAFF-RIGHTS-1", created_at: new Date(Date.now() - 86400000).toISOString(),
    }, location.shop_id);

    // The owner reads the cashier on the staff screen, with the role's rights, and the profit each
    // member made in the shop's money.
    const ownerMenu = await new SideMenu(counter.driver).open();
    await ownerMenu.choose("Staff");
    const staff = await new StaffPage(counter.driver).waitUntilShown();
    await staff.showColumn("Total Profit (30d)");
    let members = [];
    await counter.driver.wait(async () => (members = await staff.members()).some((l) => l.startsWith("Chidi Eze · Cashier") && l.endsWith(" · ₦2,160")), 15000)
      .catch(() => assert.fail(`the cashier's profit as money: ${JSON.stringify(members)}`));
    for (const who of ["Amara Okafor · Owner", "Bola Adeyemi · Manager", "Chidi Eze · Cashier"]) assert.ok(members.some((l) => l.startsWith(who)), `${who} not listed: ${JSON.stringify(members)}`);
    const panel = await staff.openMember("Chidi Eze");
    assert.ok(panel.includes("Performance · Last 30 days"), JSON.stringify(panel));
    await counter.driver.wait(async () => (await staff.changesOffered()).length === 2, 10000, "the owner was not offered Add Staff and Edit Staff");
    const shownRights = await staff.showRole();
    assert.deepEqual(shownRights.find((r) => r.resource === "Customers"), { resource: "Customers", bits: "R C" });
    await counter.screenshot("02-staff-cashier-rights");

    // Roles: the cashier's Customers row, R and C on; R off takes every right of the row with it.
    await ownerMenu.open();
    await ownerMenu.choose("Permissions");
    const roles = await new RolesPage(counter.driver).waitUntilShown();
    assert.deepEqual((await roles.roles()).sort(), ["Cashier", "Manager", "Owner"]);
    await roles.chooseRole("Cashier");
    assert.equal(await roles.bits("Customers"), "R C");
    await roles.editPermissions();
    await roles.toggle("Customers", "R");
    assert.equal(await roles.bits("Customers"), "");
    await counter.screenshot("03-roles-cashier-customers-off");
    await roles.save("Permissions saved");
    // The saved rights are read again after the save (the row is briefly gone), and stay off.
    let saved = null;
    await counter.driver.wait(async () => (saved = await roles.bits("Customers")) !== null, 10000, "the saved role's rights did not show again");
    assert.equal(saved, "", "the saved role shows Customers back on");
    await counter.screenshot("04-roles-saved");

    // On the cashier's computer the same page now shows the lock, naming the right and the role.
    await cashier.driver.wait(until.elementLocated(find.text(LOCKED)), 60000, "Customers did not lock on the cashier's computer");
    const lock = await screenLines(cashier.driver, By.css(".section-locked"));
    assert.deepEqual(lock, ["Customers", LOCKED, "Needs", "Customers · View", "Your role", "Cashier"]);
    assert.equal(await cashier.driver.executeScript("return window.__samePage === true;"), true, "the cashier's page was loaded again");
    const side = await new SideMenu(cashier.driver).open();
    assert.ok(!(await side.groups()).some((g) => g.items.includes("Customers")), "the side menu still offers Customers");
    await cashier.screenshot("05-cashier-customers-locked");
  });

  test("the cashier asks for a refund; the manager, on the owner's computer, sees it arrive and approves it", async () => {
    // The owner leaves the counter; the manager signs in there and waits on the requests.
    const header = new DashboardHeader(counter.driver);
    await header.signOut();
    await new SignInScreen(counter.driver).waitUntilShown(60000);
    await signInThroughDouble(counter, h.double, { email: "manager@shop.test" });
    assert.equal(await header.waitForAccount(60000), "Bola Adeyemi");
    // The manager's first sign-in here sets the shop up on this computer first, as a person waits for.
    await new SyncOverlay(counter.driver).waitUntilShopIsSetUp(90000);
    const requests = await new RequestsPage(counter.driver).open();
    await requests.openBox("For you");

    // A sale of the cashier's, on the double.
    const [a, b] = (await h.double.control("GET", "rows?table=stock_batches")).rows.filter((r) => r.qty_remaining >= 5);
    const cash = (await h.double.control("GET", "rows?table=shop_payment_methods")).rows.find((m) => m.is_default === 1);
    const recorded = await cashier.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__brenvikAutomation.recordSale(arguments[0]).then(done, (e) => done({ error: String(e && e.message || e) }));`,
      {
        p_user_id: cashierId, p_customer_id: null, p_location_id: a.location_id, p_subtotal: 3000, p_discount: 0,
        p_tax_amount: 0, p_deposit_amount: 3000, p_due_on: null,
        p_payments: [{ methodId: cash.id, methodTypeId: cash.type_id, amount: 3000 }],
        p_sold_items: [
          { p_item_id: a.item_id, p_quantity: 1, p_total_price: 1000, p_tax_mode_used: "none" },
          { p_item_id: b.item_id, p_quantity: 1, p_total_price: 2000, p_tax_mode_used: "none" },
        ],
      },
    );
    assert.ok(recorded?.sale_id, JSON.stringify(recorded));
    await h.double.waitForRow("sales", recorded.sale_id);
    const returned = (await h.double.row("inventory", b.item_id)).name;

    // The cashier may not change sales: the sales log's open sale offers a request instead. The line
    // taken off in the edit goes to the manager with the reason.
    const { receipt_no: receiptNo } = await h.double.row("sales", recorded.sale_id);
    const log = await new SalesLogPage(cashier.driver).open();
    await log.findReceipt(receiptNo);
    await log.waitForSale(receiptNo);
    const change = new SaleChangePage(cashier.driver);
    await change.askFromLog();
    await change.removeLine(returned);
    await change.giveReason("Customer brought it back");
    await change.chooseApprover("Bola Adeyemi");
    await cashier.screenshot("06-cashier-refund-request");
    await change.send("Send to Bola for approval");

    const cashierRequests = await new RequestsPage(cashier.driver).open();
    await cashierRequests.openBox("Sent");
    const sent = await cashierRequests.waitForRequest("Change a sale");
    assert.ok(sent.includes("Chidi Eze → Bola Adeyemi"), JSON.stringify(sent));
    await cashier.screenshot("07-cashier-request-sent");
    // The cashier watches the finished requests while the manager answers.
    await cashierRequests.openBox("Done");

    // It arrives in the manager's open box by itself.
    await requests.waitForRequest("Change a sale", 30000);
    const card = await requests.openRequest("Change a sale");
    assert.ok(card.includes(`${returned} · removed`), JSON.stringify(card));
    assert.ok(card.includes("₦2,000 back by Cash drawer"), JSON.stringify(card));
    await counter.screenshot("08-manager-request-open");
    await requests.press("Approve · ₦2,000 back");
    await requests.waitForStatus("Change a sale", "Approved by Bola");
    // Approving carries the change out: the server records the money back as a refund of the sale.
    const refund = await waitFor("the approved change's refund", async () =>
      (await h.double.control("GET", "rows?table=sales_refunds")).rows.find((r) => r.sales_id === recorded.sale_id), 30000);
    assert.equal(Number(refund.refund_amount), 2000);
    await counter.screenshot("09-manager-approved");

    // ...and reaches the cashier's "Done" box approved, without a reload.
    await cashierRequests.waitForBoxLine("Approved by Bola");
    await cashier.screenshot("10-cashier-request-approved");
  });

  test("the menu search finds a section by its title, among those the manager's role opens", async () => {
    const menu = await new SideMenu(counter.driver).open();
    // A manager reads staff but may not change roles: Permissions is not theirs to find.
    assert.deepEqual(await menu.search("permis"), []);
    assert.deepEqual(await menu.search("STAFF"), ["Staff"]);
    await counter.screenshot("11-menu-search");
    await menu.openFirstResult();
    await new StaffPage(counter.driver).waitUntilShown();
    assert.match(await counter.driver.getCurrentUrl(), /\/dashboard\?tab=staff$/);
    // The manager's role only views staff: no change is offered that the server would refuse.
    const staff = new StaffPage(counter.driver);
    await staff.openMember("Chidi Eze");
    assert.deepEqual(await staff.changesOffered(), []);
    await counter.screenshot("12-menu-search-opened");
  });
});
