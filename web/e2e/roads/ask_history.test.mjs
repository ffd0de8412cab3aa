// Past requests: the cashier (from the cashier's computer, here the double's REST API in the cashier's
// name) asks the owner for two things; the owner, in the program, answers one and declines the other,
// then goes from the requests' "Done" box to "Past requests", where both are listed and the outcome
// filter finds the declined one with its details; without a connection the screen says so. Then a
// manager at the same computer hears of a cashier's request to change a sale as it arrives, sees it
// counted on the header's Requests button, approves it in the requests panel and goes on to Past
// requests from there. Everything is reached from the header and the panel's buttons.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { recordCashSale, cashSaleSeed } from "../lib/cashSales.mjs";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { openSection } from "../lib/sections.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { PastRequestsPage } from "../pages/PastRequestsPage.mjs";
import { RequestsPage } from "../pages/RequestsPage.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import webdriver from "selenium-webdriver";

describe("past requests", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let owner;

  before(async () => {
    h = await Harness.open("ask-history");
    owner = await h.startProgram("owner");
    await owner.resize(1280, 800);
  });
  after(async () => {
    await h?.close();
  });

  test("a request answered and one declined are found under Past requests, the declined one by its outcome", async () => {
    // The owner makes this computer one of the shop's trusted devices, so that staff may use it too.
    await signInThroughDouble(owner, h.double, {}, { gate: "later" });
    const gate = new DeviceGatePage(owner.driver);
    assert.equal((await gate.settle()).view, "owner-prompt");
    await gate.addAsTrusted();
    await gate.waitFor("Device trusted");
    await gate.continue();
    await gate.waitUntilGone();
    assert.equal(await new DashboardHeader(owner.driver).waitForAccount(60000), "Amara Okafor");

    // The cashier asks the owner: stock is low on a product, and something of their own.
    const seed = await h.double.control("GET", "seed");
    const shopId = seed.shops[0].id;
    const ownerId = seed.shops[0].owner_id;
    const { access_token: cashier } = await h.double.signIn({ email: "cashier@shop.test" });
    const item = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => !r.deleted_at);
    const ask = async (body) => {
      const res = await fetch(`${h.double.base}/v1/shops/${shopId}/asks`, {
        method: "POST",
        headers: { Authorization: `Bearer ${cashier}`, "Content-Type": "application/json" },
        body: JSON.stringify({ to: ownerId, ...body }),
      });
      assert.equal(res.status, 201, await res.text());
    };
    await ask({ kind: "restock", itemId: item.id, note: null, payload: { left: 2 } });
    await ask({ kind: "other", note: "Can I leave at 4 today?" });

    // Both wait for the owner; the low stock is done, the other declined with a reason.
    const requests = await new RequestsPage(owner.driver).open();
    await requests.openBox("For you");
    const lowStock = `Low stock · ${item.name}`;
    await requests.waitForRequest(lowStock, 30000);
    await requests.waitForRequest("Something else");
    await requests.openRequest(lowStock);
    await requests.press("Done");
    await requests.waitForStatus(lowStock, "Completed by Amara");
    await requests.press("Back");
    await requests.openRequest("Something else");
    await requests.decline("We're short-staffed today");
    await requests.waitForStatus("Something else", "Declined: We're short-staffed today");
    await requests.press("Back");

    await requests.openBox("Done");
    await requests.waitForBoxLine("Declined: We're short-staffed today");
    await owner.screenshot("01-requests-done-box");

    // The whole history: the owner may see everyone's, both are listed under today.
    await requests.seeAllPast();
    const past = await new PastRequestsPage(owner.driver).waitUntilShown();
    const both = ["Chidi Eze → Amara Okafor · Something else", "Chidi Eze → Amara Okafor · Low stock"];
    const lines = await past.waitForEntries(both);
    assert.equal(lines[0], "Today", JSON.stringify(lines));
    assert.deepEqual(await past.filters(), ["Scope", "Person", "Kind", "Outcome", "Period"]);
    await owner.screenshot("02-past-requests");

    // The outcome finds the declined one; its details say who, what and why.
    await past.choose("Outcome", "Declined");
    await past.waitForEntries([both[0]]);
    const details = Object.fromEntries(await past.openEntry(both[0]));
    assert.deepEqual(
      { Outcome: details.Outcome, Kind: details.Kind, From: details.From, To: details.To },
      { Outcome: "Declined: We're short-staffed today", Kind: "Something else", From: "Chidi Eze", To: "Amara Okafor" },
    );
    // The request itself is the note of "Something else": it is not repeated as a note.
    assert.equal(details.Note, undefined);
    await owner.screenshot("03-past-requests-declined");

    // Everyone's, declined low stock: nothing; clearing the filters keeps "Everyone".
    await past.choose("Scope", "Everyone");
    await past.choose("Kind", "Low stock");
    await past.waitForEntries([]);
    await waitForLine(owner.driver, "Nothing matches these filters.", "the no-match text");
    await past.clearFilters();
    await past.waitForEntries(both);
    assert.equal(await past.choice("Scope"), "Everyone");

    // The history is the server's alone: without a connection it says so, and "Try again" brings it back.
    await h.double.fault({ route: "rest", kind: "drop" });
    await past.choose("Period", "Today");
    await waitForLine(owner.driver, "Past requests need an internet connection.", "the offline text");
    await owner.screenshot("04-past-requests-offline");
    await h.double.clearFaults();
    await owner.driver.findElement(find.button("Try again")).click();
    await past.waitForEntries(both);
  });
  test("a manager sees a cashier's sale change arrive and counted in the header, approves it in the panel and finds it in Past requests", async () => {
    const seed = await h.double.control("GET", "seed");
    const shopId = seed.shops[0].id;
    const person = (email) => seed.users.find((u) => u.email === email);
    const [cashierId, managerId] = [person("cashier@shop.test").id, person("manager@shop.test").id];

    // A sale of the cashier's, recorded at this computer while the owner is still signed in.
    const facts = await cashSaleSeed(h.double);
    const sold = await recordCashSale(owner, { ...facts, owner: { id: cashierId } }, [[facts.price, 1], [facts.other, 1]]);
    assert.ok(sold.sale_id, JSON.stringify(sold));
    await h.double.waitForRow("sales", sold.sale_id, () => true, 60000);
    const line = await waitFor("the sale's lines on the double", async () =>
      (await h.double.control("GET", "rows?table=sold_items")).rows.find((l) => l.sales_id === sold.sale_id && l.item_id === facts.other.item_id) ?? null, 30000);
    const returned = (await h.double.row("inventory", facts.other.item_id)).name;

    // The manager takes over the computer; nothing waits on them yet.
    const header = new DashboardHeader(owner.driver);
    await header.signOut();
    await new SignInScreen(owner.driver).waitUntilShown(60000);
    await signInThroughDouble(owner, h.double, { email: "manager@shop.test" });
    assert.equal(await header.waitForAccount(60000), "Bola Adeyemi");
    const requests = new RequestsPage(owner.driver);
    await owner.driver.wait(webdriver.until.elementLocated(find.textStarting("Requests")), 30000, "no Requests in the header");
    assert.equal(await requests.headerCount(), 0);

    // Nor has anything of theirs finished: they go for "See all past requests" as soon as the Done box
    // opens, and the box's answer (late, on a slow connection) comes while the click is on its way; the
    // click still lands on it. The boxes' answers are held until the aim is taken, so they come after
    // it however slowly the machine gets there.
    const boxes = await h.double.hold({ route: "rest", method: "GET", path: `/v1/shops/${shopId}/asks` });
    let aim;
    try {
      await requests.open();
      await requests.openBox("Done");
      aim = await requests.aimAt("See all past requests");
    } finally {
      await boxes.release();
    }
    await requests.waitForBoxLine("No completed requests.");
    await requests.pressAt(aim);
    await new PastRequestsPage(owner.driver).waitUntilShown();
    await openSection(owner.driver, "overview");

    // The cashier asks for one line to come off the sale.
    const { access_token: cashier } = await h.double.signIn({ email: "cashier@shop.test" });
    const res = await fetch(`${h.double.base}/v1/shops/${shopId}/asks`, {
      method: "POST",
      headers: { Authorization: `Bearer ${cashier}`, "Content-Type": "application/json" },
      body: JSON.stringify({
        kind: "sale_change", to: managerId, saleId: sold.sale_id, note: "Customer brought it back",
        payload: {
          request: {
            items: [{ sold_item_id: line.id, should_delete: true }], reason: "Customer brought it back", new_deposit: facts.price.selling_price,
            lines: [{ name: returned, before: 1, after: 0 }],
          },
          newTotal: facts.price.selling_price,
        },
      }),
    });
    assert.equal(res.status, 201, await res.text());

    // It is announced as it arrives and counted on the header's button.
    await waitForLine(owner.driver, "New request from Chidi: Change a sale", "the new request's announcement");
    await requests.waitForHeaderCount(1);
    await owner.screenshot("05-manager-request-arrives");

    await requests.open();
    const panel = await requests.readPanel();
    assert.ok(panel.includes("1 request waiting on you"), JSON.stringify(panel));
    await requests.openBox("For you");
    await requests.waitForRequest("Change a sale", 30000);
    await owner.screenshot("06-manager-requests-panel");
    await owner.screenshotAtSize("06-manager-requests-panel-1024");
    const card = await requests.openRequest("Change a sale");
    assert.ok(card.includes(`${returned} · removed`), JSON.stringify(card));
    const approve = card.find((l) => l.startsWith("Approve"));
    assert.ok(approve, JSON.stringify(card));
    await requests.press(approve);
    await requests.waitForStatus("Change a sale", "Approved by Bola");
    await requests.waitForHeaderCount(0);
    await owner.screenshot("07-manager-approved");
    // The double carries it out: the line's money goes back as a refund of the sale.
    await waitFor("the approved change's refund", async () =>
      (await h.double.control("GET", "rows?table=sales_refunds")).rows.find((r) => r.sales_id === sold.sale_id) ?? null, 30000);

    await requests.press("Back");
    await requests.openBox("Done");
    await requests.waitForBoxLine("Approved by Bola");
    await owner.screenshotAtSize("08-requests-panel-1024");
    await requests.seeAllPast();
    const past = await new PastRequestsPage(owner.driver).waitUntilShown();
    const lines = await past.waitForEntries(["Chidi Eze → Bola Adeyemi · Change a sale"]);
    assert.equal(lines[0], "Today", JSON.stringify(lines));
    await owner.screenshot("09-manager-past-requests");
  });
});
