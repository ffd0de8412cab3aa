// The first start of the till, as a person sees it: the start screen with the brand, then the page
// it leads to; and a second till started beside the first, each on folders of its own.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { StartScreen } from "../pages/StartScreen.mjs";
import { signInThroughDouble, storedTokens } from "../lib/session.mjs";

const missing = missingForScreens();

describe("first start", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("first-start");
  });
  after(async () => {
    await h?.close();
  });

  test("the till shows the start screen, then sign-in", async () => {
    const till = await h.startProgram("till");
    const start = await new StartScreen(till.driver).waitUntilShown();
    const lines = await start.readText();
    assert.deepEqual(lines.slice(0, 2), ["Brenvik", "Point of Sale"]);
    await till.screenshot("start-screen");

    await new SignInScreen(till.driver).waitUntilShown();
    await till.screenshot("sign-in");
  });

  test("a second till runs beside the first, each signed in on its own", async () => {
    const [first] = h.programs;
    assert.ok(first, "the first till is running");
    const second = await h.startProgram("till-2");
    assert.notEqual(second.dataDir, first.dataDir);
    await new SignInScreen(second.driver).waitUntilShown();

    const owner = await signInThroughDouble(second, h.double, { email: "owner@shop.test" });
    assert.equal(owner.user.email, "owner@shop.test");
    assert.equal((await storedTokens(second))?.accessToken, owner.access_token);
    assert.equal(await storedTokens(first), null, "the first till's storage is its own");
    await new SignInScreen(first.driver).waitUntilShown();
    await first.screenshot("first-beside-second");
    // Which page follows depends on what the till does with a stored session; a page must follow.
    await new PageFrame(second.driver).waitForAnyPage();
    await second.screenshot("second-after-sign-in");
  });
});
