// An owner makes a second shop with its logo from the shop switcher; the program opens it, seeded on
// this computer and on the server, its overview counting its one member, and each shop shows only its
// own customers as the owner switches to the first shop and back.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import pngjs from "pngjs";
import { removeOnExit, waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { CustomersPage } from "../pages/CustomersPage.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { LocationPicker, ShopSwitcher } from "../pages/ShopsPages.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const { PNG } = pngjs;
const NEW_SHOP = "Riverside Market";
const RIVER_CUSTOMER = "5a1e0000-0000-4000-8000-00000000a001";

/** A 400 × 400 logo: a green square on white, so a resized copy still reads as one. */
function logoFile(dir) {
  const png = new PNG({ width: 400, height: 400 });
  for (let y = 0; y < 400; y++) {
    for (let x = 0; x < 400; x++) {
      const inside = x > 80 && x < 320 && y > 80 && y < 320;
      png.data.set(inside ? [30, 160, 90, 255] : [255, 255, 255, 255], (y * 400 + x) * 4);
    }
  }
  const path = join(dir, "riverside-logo.png");
  writeFileSync(path, PNG.sync.write(png));
  return path;
}

describe("shops", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let mediaDir;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  before(async () => {
    mediaDir = mkdtempSync(join(tmpdir(), "brenvik-shops-cdn-"));
    removeOnExit(mediaDir);
    h = await Harness.open("shops", { doubleArgs: ["--media-dir", mediaDir] });
    till = await h.startProgram("till", {
      env: { BRENVIK_MEDIA_BASE: readFileSync(join(mediaDir, "media-base"), "utf8"), BRENVIK_TEST_HOOKS: "1", BRENVIK_TEST_CA_FILE: join(mediaDir, "ca.pem") },
    });
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("a second shop with its logo, and switching between the two", async () => {
    await road().catch(async (e) => {
      await till.screenshot("failed").catch(() => {});
      throw e;
    });
  });

  /** The customers screen's names once they include `name` (each look opens the screen afresh). */
  function customersWith(name) {
    return waitFor(`${name} among the customers`, async () => {
      const menu = await new SideMenu(till.driver).open();
      await menu.choose("Customers");
      const page = await new CustomersPage(till.driver).waitFor();
      const names = await page.names();
      return names.some((n) => n.startsWith(name)) ? names : null;
    }, 60000);
  }

  /** The header names the shop; an owner new to it on this computer skips adding the computer. */
  async function enterShop(name) {
    await new DashboardHeader(till.driver).waitForShop(name, 90000);
    await new DeviceGatePage(till.driver).skipOwnerPrompt();
  }

  async function road() {
    const header = new DashboardHeader(till.driver);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    await header.waitForShop("Corner Shop");
    const owner = (await h.double.control("GET", "seed")).users.find((u) => u.email === "owner@shop.test");

    const switcher = await new ShopSwitcher(till.driver).open();
    assert.deepEqual(await switcher.shops(), [{ name: "Corner Shop", line: "Lagos, Lagos, NG", current: true }]);
    await till.screenshot("switcher");

    // A name too long is refused on the form, before anything is sent.
    const form = await switcher.createShop();
    await form.fill("Shop Name", "x".repeat(121));
    await form.fill("Email", "not-an-email");
    await form.submit();
    assert.deepEqual(await form.errors(), ["Shop name can be at most 120 characters", "Enter a valid email"]);
    await form.fill("Shop Name", NEW_SHOP);
    await form.fill("Email", "");
    await form.fill("City", "Abuja");
    await form.fill("Country", "NG");
    await form.uploadLogo(logoFile(h.tmp));
    await till.screenshot("shop-form");
    await till.driver.executeScript("window.__beforeNewShop = true;");
    await form.submit();
    await waitForLine(till.driver, "Shop created! Welcome to Brenvik.", "the new shop's welcome", 30000);

    // The server holds the shop with its logo, owned by the owner; the page reloads into it.
    const shop = await waitFor("the new shop on the double", async () =>
      (await h.double.control("GET", "rows?table=shops")).rows.find((s) => s.name === NEW_SHOP) ?? null);
    assert.equal(shop.owner_id, owner.id);
    assert.match(shop.logo_key, new RegExp(`^shops/${shop.id}/logo/[0-9a-f]{64}$`));
    assert.equal(shop.email, owner.email);
    await till.driver.wait(async () => (await till.driver.executeScript("return window.__beforeNewShop === undefined;").catch(() => false)) === true, 30000, "the page did not reload into the new shop");
    await enterShop(NEW_SHOP);
    // The new shop's overview counts its one member in the singular.
    await waitForLine(till.driver, /^1 member · \d+ active · \d+ sold today$/, "the new shop's staff on its overview", 60000);
    const local = await tillSql(till, "query_local", "SELECT name, public_id, logo_key FROM shops WHERE id = :id", { id: shop.id });
    assert.deepEqual(local, [{ name: NEW_SHOP, public_id: shop.public_id, logo_key: shop.logo_key }]);
    const seeded = await tillSql(till, "query_local", "SELECT (SELECT COUNT(*) FROM alert_settings WHERE shop_id = :id) AS alerts, (SELECT name FROM shop_locations WHERE shop_id = :id) AS location", { id: shop.id });
    assert.deepEqual(seeded, [{ alerts: 5, location: "Main Location" }]);

    // A customer of the new shop only, as another till of it would add one.
    await h.double.change("customers", { id: RIVER_CUSTOMER, name: "Riverside Regular", phone: "08030000099", shop_id: shop.id, created_by: owner.id, is_active: 1 }, shop.id);
    const inNew = await customersWith("Riverside Regular");
    assert.ok(!inNew.some((n) => n.startsWith("Ngozi Balogun")), inNew.join(", "));
    await till.screenshot("new-shop");

    // A second location of the new shop, picked on this computer and sent to the server.
    const locations = await new LocationPicker(till.driver).open();
    await locations.add("Back store");
    await waitForLine(till.driver, '"Back store" added', "the new location's confirmation");
    await till.screenshot("locations");
    await locations.pick("Back store");
    await waitFor("the header's location", async () =>
      String(await till.driver.executeScript('return document.querySelector("header")?.innerText ?? "";')).includes("Back store") || null);
    await waitFor("the new location on the double", async () =>
      (await h.double.control("GET", "rows?table=shop_locations")).rows.find((l) => l.shop_id === shop.id && l.name === "Back store") ?? null);

    // Back to the first shop: its own customers, not the new shop's.
    const back = await new ShopSwitcher(till.driver).open();
    assert.deepEqual((await back.shops()).map((s) => [s.name, s.current]), [["Corner Shop", false], [NEW_SHOP, true]]);
    assert.match(await back.waitForLogo(NEW_SHOP), /^brenvik-media:/);
    await till.screenshot("switcher-two-shops");
    await back.pick("Corner Shop");
    await back.waitForClosed();
    await enterShop("Corner Shop");
    const inFirst = await customersWith("Ngozi Balogun");
    assert.ok(!inFirst.some((n) => n.startsWith("Riverside Regular")), inFirst.join(", "));
    await till.screenshot("first-shop");

    // And to the new shop again.
    const again = await new ShopSwitcher(till.driver).open();
    await again.pick(NEW_SHOP);
    await enterShop(NEW_SHOP);
    await customersWith("Riverside Regular");
    await till.screenshot("new-shop-again");
  }
});
