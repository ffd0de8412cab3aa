// The till window stays the shop's: a cashier held at the device gate cannot Tab past it to the
// screens behind it, and a link to an outside address never replaces the application; an https one
// opens in the system browser, any other is refused.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { installViewer, openedFiles } from "../lib/fakeViewer.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { holdsThroughPageTime } from "../lib/screen.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";

const { By, Key } = webdriver;
const missing = missingForScreens();

/** What holds the keyboard now: its text, and whether it lies in the device gate. */
const focused = (driver) =>
  driver.executeScript(`
    const a = document.activeElement;
    return { text: (a?.innerText ?? "").trim().split("\\n")[0], inGate: !!a?.closest(".device-gate"), tag: a?.tagName ?? "" };
  `);

const where = (driver) => driver.executeScript("return location.href;");

describe("the window stays the shop's", { skip: missing ?? false }, () => {
  /** @type {Harness} */
  let h;
  before(async () => {
    h = await Harness.open("window-guards");
  });
  after(async () => {
    await h?.close();
  });

  test("at the device gate, Tab goes round the gate's own buttons and Enter opens nothing behind it", async () => {
    const cashier = await h.startProgram("cashier");
    await cashier.resize(1280, 800);
    await signInThroughDouble(cashier, h.double, { email: "cashier@shop.test" });
    const gate = new DeviceGatePage(cashier.driver);
    await gate.waitFor("Approval required");
    const start = await where(cashier.driver);

    // Past every button of the card several times over: the side menu's "Products" and the header's
    // buttons lie behind it in the page.
    const seen = [];
    for (let i = 0; i < 12; i++) {
      await cashier.driver.actions().sendKeys(Key.TAB).perform();
      const f = await focused(cashier.driver);
      seen.push(f.text || f.tag);
      assert.ok(f.inGate, `Tab ${i + 1} took the focus out of the gate, to ${JSON.stringify(f)}; so far ${seen.join(" → ")}`);
    }
    assert.ok(seen.includes("Request access from owner") && seen.includes("Sign out"), seen.join(" → "));
    await cashier.screenshot("gate-keyboard");

    // Enter presses what has the focus: on the gate's own request button it asks for access.
    for (let i = 0; i < 4 && (await focused(cashier.driver)).text !== "Request access from owner"; i++)
      await cashier.driver.actions().sendKeys(Key.TAB).perform();
    await cashier.driver.actions().sendKeys(Key.ENTER).perform();
    await gate.waitFor("Waiting for approval");
    assert.equal(await where(cashier.driver), start, "Enter took the window somewhere behind the gate");
    const f = await focused(cashier.driver);
    assert.ok(f.inGate, `the focus left the gate after Enter: ${JSON.stringify(f)}`);
  });

  test("a link to an https address opens in the browser, an http or blank one is refused, and the window stays on the shop", async () => {
    // An outside web server on loopback: a window that followed a link there would show its page.
    const visits = [];
    const outside = createServer((req, res) => {
      visits.push(req.url);
      res.end("<!doctype html><title>Outside</title><h1>An outside page</h1>");
    });
    await new Promise((done) => outside.listen(0, "127.0.0.1", done));
    after(() => outside.close());
    const site = `127.0.0.1:${outside.address().port}`;

    const browserLog = installViewer(h, "owner", { links: true });
    const owner = await h.startProgram("owner");
    await owner.resize(1280, 800);
    await signInThroughDouble(owner, h.double);
    await new DashboardHeader(owner.driver).waitForAccount();
    const start = await where(owner.driver);
    assert.match(start, /^brenvik:\/\/localhost\//);

    // Links as a shop's own text could carry them.
    const links = [
      ["Plain web page", `http://${site}/plain`, ""],
      ["Read the terms", `https://${site}/terms`, ""],
      ["Privacy in a new window", `https://${site}/privacy`, "_blank"],
      ["Plain page in a new window", `http://${site}/plain-new`, "_blank"],
      // A blank page would leave the window with no page and no bridge.
      ["A blank page", "about:blank", ""],
    ];
    await owner.driver.executeScript(
      `const box = document.createElement("p");
      box.style.cssText = "position:fixed;top:80px;right:20px;z-index:60;display:flex;flex-direction:column;gap:8px;background:#2a2f2a;padding:12px";
      for (const [text, href, target] of arguments[0]) {
        const a = document.createElement("a");
        a.textContent = text;
        a.href = href;
        if (target) a.target = target;
        box.append(a);
      }
      document.body.append(box);`,
      links,
    );
    await owner.screenshot("outside-links");
    for (const [text] of links) {
      await owner.driver.findElement(By.linkText(text)).click();
      await holdsThroughPageTime(owner.driver, 500, async () => assert.equal(await where(owner.driver), start, `"${text}" took the window away from the shop`));
    }
    await owner.driver.wait(() => openedFiles(browserLog).length >= 2, 15000, "the browser was not handed the https addresses").catch(() => {});
    // A refused address would have reached the browser or the window by now too.
    await owner.driver.sleep(1000);
    assert.deepEqual(openedFiles(browserLog).sort(), [`https://${site}/privacy`, `https://${site}/terms`]);
    assert.deepEqual(visits, [], "the window fetched an outside page");
    assert.equal(await where(owner.driver), start);
    assert.equal(await new DashboardHeader(owner.driver).waitForAccount(), "Amara Okafor");
    await owner.screenshot("after-outside-links");
  });
});
