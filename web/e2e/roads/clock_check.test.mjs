// A till whose clock disagrees with the backend's is paused by the clock dialog, which nothing but a
// right clock takes away.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { ClockDialog } from "../pages/ClockDialog.mjs";

const missing = missingForScreens();

describe("clock check", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("clock-check");
  });
  after(async () => {
    await h?.close();
  });

  test("a skewed /healthz shows the clock dialog, which cannot be dismissed until the time is right", async () => {
    // The backend's time 7 minutes behind this computer's: the computer looks 7 minutes fast.
    await h.double.control("POST", "clock-skew", { skew_ms: -7 * 60_000 });
    const till = await h.startProgram("till");
    await till.resize(1280, 800);
    // The owner's new-computer prompt stays under the clock dialog; waiting for the gate to answer
    // also waits out the reload onto the person's own database.
    await signInThroughDouble(till, h.double, {}, { gate: "later" });
    await new DeviceGatePage(till.driver).settle();
    const dialog = await new ClockDialog(till.driver).waitUntilShown();
    const lines = await dialog.readText();
    assert.ok(lines.includes("7 minutes ahead"), lines.join(" | "));
    assert.ok(lines.includes("Actual time"), lines.join(" | "));
    await till.screenshot("clock-wrong");

    await dialog.tryToDismiss();
    assert.equal(await dialog.isShown(), true, "the dialog left without a right clock");

    // Looked at once the check's answer has come and the dialog has taken it, however slowly.
    const { requests } = await h.double.control("GET", "requests");
    const mark = requests.at(-1)?.seq ?? 0;
    await dialog.checkAgain();
    await waitFor("the check's answer from the backend", async () =>
      (await h.double.control("GET", `requests?since=${mark}`)).requests.some((r) => r.path === "/healthz" && r.status === 200), 60000);
    await dialog.waitUntilChecked();
    assert.equal(await dialog.isShown(), true, "the dialog left while the clock is still wrong");

    await h.double.control("POST", "clock-skew", { skew_ms: 0 });
    await dialog.checkAgain();
    await dialog.waitUntilGone();
    await till.screenshot("clock-right");
  });
});
