// Past requests: the cashier (from the cashier's computer, here the double's REST API in the cashier's
// name) asks the owner for two things; the owner, in the program, answers one and declines the other,
// then goes from the requests' "Done" box to "Past requests", where both are listed and the outcome
// filter finds the declined one with its details; without a connection the screen says so.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { find } from "../lib/find.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { PastRequestsPage } from "../pages/PastRequestsPage.mjs";
import { RequestsPage } from "../pages/RequestsPage.mjs";

describe("past requests", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let owner;

  before(async () => {
    h = await Harness.open("ask-history");
    owner = await h.startProgram("owner");
    await owner.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
  });
  after(async () => {
    await h?.close();
  });

  test("a request answered and one declined are found under Past requests, the declined one by its outcome", async () => {
    await signInThroughDouble(owner, h.double);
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
});
