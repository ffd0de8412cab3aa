// Stock held for online orders, as a cashier sees it at the till: the holds the backend keeps reach
// this computer with the shop's other rows and show on the product's tile and its cart line, where
// the location sells online. They never stop the sale.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitFor } from "../lib/children.mjs";
import { tillSql } from "../lib/native.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";
import { TillPage } from "../pages/TillPage.mjs";

describe("held stock", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;

  before(async () => {
    h = await Harness.open("held-stock");
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    const shop = (await h.double.control("GET", "seed")).shops[0];
    await new DashboardHeader(till.driver).waitForShop(shop.name);
    await waitForShopStock(till, h.double);
  });
  after(async () => h?.close());

  test("two units of a product held online show on its tile and its cart line", async () => {
    const shop = (await h.double.control("GET", "seed")).shops[0];
    const { rows: items } = await h.double.control("GET", "rows?table=inventory");
    const rice = items.find((i) => i.name === "Rice (small)");
    const { rows: places } = await h.double.control("GET", "rows?table=shop_locations");
    const frees = new Date(Date.now() + 30 * 60_000).toISOString();
    await h.double.control("POST", "changes", {
      shop_id: shop.id,
      changes: [
        { table: "shop_locations", row: { ...places[0], is_public: 1 } },
        { table: "held_stock", row: { id: "hold-1", shop_id: shop.id, item_id: rice.id, option_id: null, qty: 2, frees_at: frees } },
      ],
    });
    await waitFor("the hold on this computer", async () => (await tillSql(till, "query_local", "SELECT id FROM held_stock").catch(() => [])).length === 1, 60000);

    const menu = await new SideMenu(till.driver).open();
    await menu.waitForItem("Sales");
    await menu.choose("Sales");
    const page = await new TillPage(till.driver).waitUntilShown();
    await page.searchFor("Rice (small)");
    // Read again every 20 seconds: the tile says it within one reading.
    await waitForLine(till.driver, "2 held", "the tile's holds", 45000);
    await till.driver.findElement({ css: `button.till-tile[aria-label="Rice (small)"]` }).click();
    await page.waitForLines(1);
    const line = await waitForLine(till.driver, /^2 held for online orders · frees \d{2}:\d{2}$/, "the cart line's holds");
    assert.ok(line);
    await till.screenshot("held-on-tile-and-line");
  });
});
