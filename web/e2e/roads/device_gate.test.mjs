// A computer the shop does not know: a cashier asks for access and waits at the device gate until the
// owner trusts it from another computer; the owner reads the shop's devices and its staff activity;
// the cashier's side menu and its search; the account menu in the dashboard header, by keyboard and
// by pointer.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { openSection } from "../lib/sections.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { StaffActivityPage } from "../pages/StaffActivityPage.mjs";
import { PinDialogPage, StaffPickerPage, YourTillsPage } from "../pages/StaffPins.mjs";
import { TrustedDevicesPage } from "../pages/TrustedDevicesPage.mjs";

const { until, By, Key } = webdriver;
const missing = missingForScreens();
const PIN = "2580";

/** A picture of the window once what the page shows now has been painted. */
async function shot(program, name) {
  await program.driver.executeAsyncScript("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  await program.screenshot(name);
}

/** Remembers every heading the page shows from now on, so a card shown briefly is not missed. */
const recordHeadings = (driver) =>
  driver.executeScript(`
    window.__headingsSeen = new Set();
    const note = () => document.querySelectorAll("h1,h2").forEach((h) => window.__headingsSeen.add(h.textContent.trim()));
    note();
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
  `);
const headingsSeen = async (driver) => /** @type {string[]} */ (await driver.executeScript("return [...(window.__headingsSeen ?? [])];"));

describe("device gate", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  let ownerTill;
  let cashier;
  before(async () => {
    h = await Harness.open("device-gate");
  });
  after(async () => {
    await h?.close();
  });

  test("a cashier on a new computer asks for access; once the owner trusts it the gate lifts", async () => {
    cashier = await h.startProgram("cashier");
    await cashier.resize(1280, 800);
    await signInThroughDouble(cashier, h.double, { email: "cashier@shop.test" });
    const gate = new DeviceGatePage(cashier.driver);
    await gate.waitFor("Approval required");
    const rows = await gate.deviceRows();
    assert.equal(rows.Platform, "Desktop");
    assert.ok(rows.Device && rows.OS, JSON.stringify(rows));
    assert.equal(rows.Browser, undefined, "the desktop names no browser");
    await shot(cashier, "gate-approval-required");

    await gate.requestAccess();
    await gate.waitFor("Waiting for approval");
    const waiting = await gate.readText();
    assert.ok(waiting.includes("Request sent. Ask your shop owner to approve this device in their settings."), waiting.join(" | "));
    await shot(cashier, "gate-waiting");

    // The owner, on a computer of their own, trusts it from the shop's devices.
    ownerTill = await h.startProgram("owner");
    await ownerTill.resize(1280, 800);
    await signInThroughDouble(ownerTill, h.double, {}, { gate: "later" });
    const ownerGate = new DeviceGatePage(ownerTill.driver);
    assert.equal((await ownerGate.settle()).view, "owner-prompt");
    assert.deepEqual((await ownerGate.readText()).slice(0, 3), ["Corner Shop", "Device not registered", "This device isn't registered to Corner Shop. Add it to continue."]);
    await shot(ownerTill, "gate-owner-prompt");
    assert.equal(await ownerGate.skipOwnerPrompt(), true);
    await openSection(ownerTill.driver, "trustedDevices");
    const devices = await new TrustedDevicesPage(ownerTill.driver).waitUntilShown();
    await ownerTill.driver.wait(async () => (await ownerTill.driver.findElements(By.xpath("//button[contains(normalize-space(), 'Untrusted devices')]"))).length > 0, 30000, "the request did not reach the owner's list");
    await devices.showUntrusted();
    const [asking] = await devices.rows("Untrusted devices");
    assert.equal(asking.status, "Pending");
    assert.match(asking.meta, /Chidi Eze/);
    await shot(ownerTill, "trusted-devices-pending");
    await devices.trust(rows.Device);
    await ownerTill.driver.wait(async () => (await devices.rows("Trusted devices")).some((r) => r.name === rows.Device), 15000, "the device was not listed as trusted");
    await shot(ownerTill, "trusted-devices-trusted");

    // The cashier sees "Access granted" for a moment, then the shop. The change may reach the
    // cashier's computer by itself; pressing the check button is what a person waiting would do.
    await recordHeadings(cashier.driver);
    const checkButton = await cashier.driver.findElements(By.xpath("//button[starts-with(normalize-space(), 'Check')][not(@disabled)]"));
    if (checkButton.length > 0) await checkButton[0].click().catch(() => {});
    await cashier.driver.wait(async () => (await headingsSeen(cashier.driver)).includes("Access granted"), 30000, "\"Access granted\" never showed");
    await shot(cashier, "gate-access-granted").catch(() => {});
    await gate.waitUntilGone();
    assert.equal(await new DashboardHeader(cashier.driver).waitForAccount(), "Chidi Eze");
    await shot(cashier, "cashier-in-shop");

    // Staff activity reads staff, which a cashier's role does not: no menu item or link leads the
    // cashier there, so the road names it in the dashboard's own address, the one way to its lock screen.
    await cashier.driver.executeScript(`history.pushState(null, '', '/dashboard?tab=staffActivity'); dispatchEvent(new PopStateEvent('popstate'));`); // deep link: the lock screen of a section the address names
    await cashier.driver.wait(until.elementLocated(find.text("Your role doesn't include this yet. The shop owner can turn it on in Permissions.")), 15000, "the cashier was not refused staff activity");
    assert.ok(await cashier.driver.findElement(find.text("Staff · View")));
    await cashier.driver.wait(until.elementLocated(find.text("Cashier")), 15000, "the lock screen does not name the cashier's role");
    await shot(cashier, "cashier-staff-activity-locked");
  });

  test("the owner reads staff activity: the devices, with the cashier's new computer", async () => {
    assert.ok(ownerTill, "the owner's computer is running");
    await openSection(ownerTill.driver, "staffActivity");
    const activity = await new StaffActivityPage(ownerTill.driver).waitUntilShown();
    await activity.openTab("Devices");
    await ownerTill.driver.wait(async () => (await activity.readTab()).some((l) => l.includes("Chidi Eze")), 15000, "the cashier's computer is not among the devices");
    await shot(ownerTill, "staff-activity-devices");

    // The staff screen: the cashier's last 30 days drawn from the server's day figures.
    const seed = await h.double.control("GET", "seed");
    const cashierId = seed.users.find((u) => u.email === "cashier@shop.test").id;
    const shopId = seed.shops[0].id;
    const today = new Date().toISOString().slice(0, 10);
    await h.double.change("daily_staff_sales", { id: "5ca1e5a1-0000-4000-8000-000000000001", shop_id: shopId, staff_id: cashierId, date: today, total_sales: 4200, total_profit: 600, total_orders: 3 }, shopId);
    await openSection(ownerTill.driver, "staff");
    await ownerTill.driver.wait(until.elementLocated(find.textStarting("Chidi Eze")), 15000, "the staff list has no cashier").then((e) => e.click());
    await ownerTill.driver.wait(until.elementLocated(By.css("svg[aria-label='Sales per day, last 30 days']")), 15000, "no chart of the cashier's 30 days");
    assert.ok(await ownerTill.driver.findElement(find.heading("Performance · Last 30 days")));
    await shot(ownerTill, "staff-member-performance");
  });

  test("the cashier's side menu lists what the role opens; a section opens from it and from the menu search", async () => {
    assert.ok(cashier, "the cashier's computer is running");
    const { driver } = cashier;
    const menu = await new SideMenu(driver).open();
    assert.deepEqual(await menu.groups(), [
      { heading: null, items: ["Overview"] },
      { heading: "Sales", items: ["Sales", "Sales log", "Online orders", "Order history", "Customers"] },
      { heading: "Inventory", items: ["Products", "Categories", "Labels"] },
      { heading: "Settings", items: ["Settings", "Account"] },
    ]);
    await shot(cashier, "side-menu-cashier");

    // The settings hub leads only to what the cashier may open: the computer's own devices.
    await menu.choose("Settings");
    // The side menu's own group is headed "Settings" too: the hub is there once its cards are.
    await driver.wait(until.elementLocated(By.css("[data-page='Settings'] .settings-hub-card")), 15000, "the settings hub did not open");
    const titles = await driver.executeScript(
      "return [...document.querySelectorAll('.settings-hub-card')].map((b) => (b.firstElementChild ?? b).textContent.trim());",
    );
    assert.deepEqual(titles, ["Printer", "Customer Display", "Storage"]);
    assert.match(await driver.getCurrentUrl(), /\/dashboard\?tab=settings$/);
    await shot(cashier, "side-menu-settings-hub");

    assert.deepEqual(await menu.search("LOG"), ["Sales log"]);
    assert.deepEqual(await menu.search("activity"), [], "staff activity is not the cashier's to find");
    assert.deepEqual(await menu.search(" order"), ["Online orders", "Order history"]);
    await shot(cashier, "side-menu-search");
    await menu.openFirstResult();
    await driver.wait(until.elementLocated(find.heading("Orders")), 15000, "the search result did not open");
    assert.match(await driver.getCurrentUrl(), /\/dashboard\?tab=orders$/);
    await shot(cashier, "side-menu-search-opened");
  });

  test("the account menu opens from the header, Escape closes it, and its items run", async () => {
    const { driver } = ownerTill;
    await openSection(driver, "overview");
    const header = new DashboardHeader(driver);
    assert.equal(await header.waitForAccount(), "Amara Okafor");

    const items = await header.openAccountMenu({ keyboard: true });
    assert.deepEqual(
      items.map((i) => i.label),
      ["Profile", "My PIN", "Your tills", "Lock screen", "Use as shared device", "Switch shop", "Help and support", "Sign out"],
    );
    assert.deepEqual(items.filter((i) => i.inert).map((i) => i.label), []);
    // The keyboard moves through the items; the first has focus when the menu opens.
    assert.equal(await driver.executeScript("return document.activeElement.textContent"), "Profile");
    await driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ARROW_DOWN));
    assert.equal(await driver.executeScript("return document.activeElement.textContent"), "My PIN");
    await shot(ownerTill, "account-menu");
    await driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ESCAPE));
    assert.deepEqual(await header.menuItems(), []);
    assert.equal(await driver.executeScript("return document.activeElement.getAttribute('aria-haspopup')"), "menu", "focus did not return to the account button");

    // "Profile" opens the person's profile.
    await header.choose("Profile");
    await driver.wait(until.elementLocated(find.heading("Profile")), 15000, "the profile did not open");
    await shot(ownerTill, "menu-profile");

    await header.choose("My PIN");
    await new PinDialogPage(driver).waitFor();
    await shot(ownerTill, "menu-my-pin");
    await driver.findElement(find.button("Close")).click();

    await header.choose("Your tills");
    await new YourTillsPage(driver).waitFor();
    await shot(ownerTill, "menu-your-tills");
    await driver.switchTo().activeElement().then((e) => e.sendKeys(Key.ESCAPE));
    await driver.wait(async () => (await driver.findElements(find.heading("Your tills"))).length === 0, 5000, "Your tills stayed open");

    await header.choose("Use as shared device");
    await driver.wait(until.elementLocated(find.heading("Use as shared device?")), 5000, "the confirmation did not show");
    await shot(ownerTill, "menu-use-as-shared-device");
    await driver.findElement(find.button("Cancel")).click();
    await driver.wait(async () => (await driver.findElements(find.heading("Use as shared device?"))).length === 0, 5000);

    // "Lock screen" without a PIN asks for one first, then locks; the PIN lifts the lock.
    await header.choose("Lock screen");
    const pin = new PinDialogPage(driver);
    await pin.waitFor();
    await pin.type(PIN);
    await driver.wait(async () => (await pin.lines()).includes("Confirm your PIN"), 10000, "the PIN dialog did not ask to confirm");
    await pin.type(PIN);
    // The away lock names the person it waits for.
    const lock = By.xpath("//*[@role='dialog'][.//h2[normalize-space()='Amara Okafor']]");
    await driver.wait(until.elementLocated(lock), 20000, "the screen did not lock once the PIN was saved");
    await shot(ownerTill, "menu-locked");
    await pin.type(PIN);
    await driver.wait(async () => (await driver.findElements(lock)).length === 0, 20000, "the PIN did not lift the lock");

    // Shared device: on, the owner signs in by PIN, and the menu becomes the seller's.
    await header.choose("Use as shared device");
    await driver.wait(until.elementLocated(find.heading("Use as shared device?")), 5000);
    await driver.findElement(find.button("Turn on")).click();
    const picker = await new StaffPickerPage(driver).waitFor();
    await picker.pick("Amara Okafor");
    await pin.type(PIN);
    await driver.wait(async () => !(await picker.isShown()), 20000, "the PIN did not sign the owner in");
    assert.deepEqual(
      (await header.openAccountMenu()).map((i) => i.label),
      ["Lock screen", "End shift", "My PIN", "Help and support", "Turn off shared device"],
    );
    await shot(ownerTill, "menu-shared-device");
    await header.choose("Turn off shared device");
    await driver.wait(until.elementLocated(find.heading("Turn off shared device?")), 5000);
    await driver.findElement(find.button("Turn off")).click();
    assert.equal((await header.openAccountMenu()).at(-1)?.label, "Sign out");

    await header.signOut();
    await new SignInScreen(driver).waitUntilShown(60000);
    await shot(ownerTill, "menu-signed-out");
  });

  test("the owner's Skip for now holds through the page's reloads, not past a sign-out nor into a new start", async () => {
    // Signed out by the test before: signed in again, the owner is asked anew, and skips.
    await signInThroughDouble(ownerTill, h.double, {}, { gate: "later" });
    const gate = new DeviceGatePage(ownerTill.driver);
    assert.equal((await gate.settle()).view, "owner-prompt", "the skip outlived the sign-out");
    await gate.skip();
    await gate.waitUntilGone();
    // The page loads itself again (onto the person's database, after a new shop): still in.
    const before = Date.now();
    await ownerTill.driver.executeScript("location.reload();");
    assert.equal((await gate.settleAfterReload(before)).view, "none", "the device gate asked again after the page loaded anew");
    assert.equal(await new DashboardHeader(ownerTill.driver).waitForAccount(60000), "Amara Okafor");
    await shot(ownerTill, "gate-skip-after-reload");

    // A new start of the program: the computer is still unknown to the shop, and the owner is asked.
    await ownerTill.stop();
    ownerTill = await h.startProgram("owner");
    await ownerTill.resize(1280, 800);
    const again = new DeviceGatePage(ownerTill.driver);
    assert.equal((await again.settle()).view, "owner-prompt", "a new start did not ask the owner again");
    await shot(ownerTill, "gate-owner-prompt-new-start");
  });
});
