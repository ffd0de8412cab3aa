// The customer-display window on a till with two monitors: the program, a Wayland client of a
// Weston with two outputs, opens the window full screen on the output that does not hold the till,
// WebDriver reaches both windows, the cashier's typing stays with the till, and when the till is
// dragged onto the display's output the display moves to the first one. Pictures of both outputs
// show where each window stands.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { find } from "../lib/find.mjs";
import { invokeNative } from "../lib/native.mjs";
import { SignInScreen } from "../pages/SignInScreen.mjs";
import { waitFor } from "../lib/children.mjs";
import { desktopRgb, likeness, readPng, shareOf } from "../lib/weston.mjs";

const centre = (o) => ({ x: o.x + (o.width >> 1), y: o.y + (o.height >> 1) });

/**
 * Checks through WebDriver that the display window shows its page at the size of output `n` (0 or
 * 1), and in pictures of both outputs that output `n` shows what WebDriver sees of the page, while
 * the till leaves most of the other output bare.
 */
async function displayShownOn(h, till, n, name) {
  const weston = /** @type {import("../lib/weston.mjs").Weston} */ (h.display);
  const output = weston.outputs[n];
  await till.useWindow("customer-display");
  const page = await waitFor("the display's page", () =>
    till.driver.executeScript(
      "return document.readyState === 'complete' && document.body.childElementCount > 0 && " +
        "{ path: location.pathname, width: innerWidth, height: innerHeight }",
    ),
  );
  assert.deepEqual(page, { path: "/customer-display", width: output.width, height: output.height });
  // Alike to all but the pointer's few hundred pixels: the page's logo and heading alone are 1% of it.
  const seen = readPng(await till.screenshot(`${name}-page`));
  await weston.waitForOutputs(h.screenshotDir, name, `the display's page on output ${n + 1}`, (shots) =>
    shots.every(({ png }, i) => (i === n ? likeness(png, seen) > 0.998 : shareOf(png, desktopRgb) > 0.2)),
  );
  await till.useWindow("main");
}

describe("customer display window on two monitors", { skip: missingForScreens({ outputs: 2 }) ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => (h = await Harness.open("customer-display-window", { outputs: 2 })));
  after(async () => h?.close());

  test("opens on the other output, is driven there, and follows when the till takes its output", async () => {
    const weston = /** @type {import("../lib/weston.mjs").Weston} */ (h.display);
    const [first, second] = weston.outputs;
    // New windows open on the output under the pointer: the till starts on the first one.
    await weston.pointTo(centre(first));
    const till = await h.startProgram("till");

    // A monitor's key is its size and place when the shell has no name that tells it apart.
    const screens = await waitFor("the till on a monitor", async () => {
      const list = await invokeNative(till, "customer_display_screens");
      return list.some((s) => s.isTill) ? list : null;
    });
    assert.deepEqual(
      screens.map((s) => [s.width, s.height, s.isTill]),
      [[first.width, first.height, true], [second.width, second.height, false]],
      JSON.stringify(screens),
    );
    const [firstKey, secondKey] = screens.map((s) => s.id);

    const opened = await invokeNative(till, "customer_display_sync", { enabled: true, screen: null });
    assert.deepEqual(opened, { open: true, screenId: secondKey });
    // The till's own monitor is never the display's: asked for it, the display stays where it is.
    assert.deepEqual(await invokeNative(till, "customer_display_sync", { enabled: true, screen: firstKey }), opened);

    await displayShownOn(h, till, 1, "display-on-second");

    // The compositor gives the display the keyboard as it maps; what the cashier types still reaches
    // the till, once its sign-in shows: on a busy machine the till may still be starting.
    await new SignInScreen(till.driver).waitUntilShown();
    const email = await till.driver.findElement(find.field("Email"));
    await till.driver.executeScript("arguments[0].focus()", email);
    await weston.xdotool(["type", "--delay", "30", "till@shop.example"]);
    await waitFor("the typing in the till's field", async () => (await email.getAttribute("value")) === "till@shop.example");

    // The cashier drags the till onto the display's output (the compositor's move: Super and drag),
    // to the first output's edge, which is as far as the compositor takes the pointer in one drag.
    await weston.drag(centre(first), { x: first.x + first.width - 1, y: centre(first).y }, {
      what: "the till on the second monitor",
      arrived: async () => (await invokeNative(till, "customer_display_screens")).find((s) => s.id === secondKey)?.isTill,
    });
    const moved = await invokeNative(till, "customer_display_sync", { enabled: true, screen: secondKey });
    assert.deepEqual(moved, { open: true, screenId: firstKey });

    await displayShownOn(h, till, 0, "display-on-first");

    assert.deepEqual(await invokeNative(till, "customer_display_sync", { enabled: false, screen: null }), {
      open: false,
      screenId: null,
    });
    await waitFor("the display window gone", async () => (await till.driver.getAllWindowHandles()).length === 1);
  });
});
