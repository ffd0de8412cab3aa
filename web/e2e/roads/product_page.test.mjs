// A new product typed in on the product page with two sizes, barcodes on the product and on each size,
// saved and sent to the double; a pack price added on its edit page and changed from the products
// screen's prices panel; the pack then sells at the till at the changed price and the sale reaches the
// double.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";
import { PricesPanel } from "../pages/PricesPanel.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

describe("product page", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let till;
  before(async () => {
    h = await Harness.open("product-page");
    till = await h.startProgram("till");
    await till.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(till, h.double);
  });
  after(async () => h?.close());

  test("two sizes with barcodes and a pack price; six of a size sell at the pack's price", async () => {
    await road().catch(async (e) => {
      await till.screenshot("failed").catch(() => {});
      throw e;
    });
  });

  /** The till's own copy of the Small mug's pack of six. */
  async function packTierId(optionId) {
    const [row] = await tillSql(till, "query_local", "SELECT id FROM item_pricing WHERE option_id = :o AND is_base = 0 AND deleted_at IS NULL", { o: optionId });
    return row.id;
  }

  async function road() {
    const page = new ProductPage(till.driver);
    await page.openCreate();
    await page.type("Item name", "Road mug");
    await page.type("Selling price", "1500");
    await page.type("Cost", "900");
    await page.moreOptions();
    await page.addBarcode("2000000009990");
    await page.addVariants("Size", [
      { name: "Small", barcode: "2000000009991", stock: 10 },
      { name: "Large", price: "2000", barcode: "2000000009992" },
    ]);
    await till.screenshot("typed");
    await page.save();
    await till.screenshot("created");

    const [item] = await tillSql(till, "query_local", "SELECT id FROM inventory WHERE name = 'Road mug' AND deleted_at IS NULL");
    assert.ok(item, "the product is in the till's database");
    const options = await tillSql(till, "query_local", "SELECT o.id, o.name, b.barcode FROM item_options o JOIN item_barcodes b ON b.option_id = o.id WHERE o.item_id = :id ORDER BY o.name", { id: item.id });
    assert.deepEqual(options.map((o) => [o.name, o.barcode]), [["Large", "2000000009992"], ["Small", "2000000009991"]]);
    const small = options.find((o) => o.name === "Small");
    // Pack prices are saved against the server: the product must be there first.
    await h.double.waitForRow("item_options", small.id, () => true, 60000);

    await page.openEdit(item.id, "Road mug");
    await page.addPackPrice({ product: "Road mug", variant: "Small", pack: 6, price: 6000 });
    await till.screenshot("pack-price");

    // The products screen, from the side menu: the product's prices, the pack price edited there.
    await (await new SideMenu(till.driver).open()).choose("Products");
    const products = await new ProductsPage(till.driver).waitUntilShown();
    await products.openProduct("Road mug");
    await till.screenshot("product-panel");
    await products.openPrices();
    const prices = await new PricesPanel(till.driver, "Road mug").waitUntilShown();
    await prices.chooseVariant("Small");
    const before = await prices.row("Pack");
    // 6,000 for 6 is 1,000 each against 1,500 singly.
    for (const line of ["Pack", "6 items", "₦6,000", "₦1,000 each", "Saves ₦500 each"]) assert.ok(before.includes(line), `${line} in ${before.join(" | ")}`);
    assert.ok(before.some((l) => l.startsWith("Cost ")), "the owner sees the pack's cost");
    await prices.openEdit("Pack");
    await prices.fill({ price: 5700 });
    await till.screenshot("pack-price-edit");
    await prices.save("Pack price saved");
    // 5,700 ÷ 6 = 950 each: 550 less than one by one.
    const after = await prices.waitForRow("Pack", (l) => l.includes("₦5,700"), "the edited pack price");
    assert.ok(after.includes("₦950 each") && after.includes("Saves ₦550 each"), after.join(" | "));
    await till.screenshot("prices-panel");
    await till.driver.manage().window().setRect({ width: 1024, height: 768 });
    await till.screenshot("prices-panel-1024");
    await till.driver.manage().window().setRect({ width: 1280, height: 800 });
    await h.double.waitForRow("item_pricing", await packTierId(small.id), (t) => Number(t.selling_price) === 5700, 30000);
    await prices.close();

    await (await new SideMenu(till.driver).open()).choose("Sales");
    const tillPage = await new TillPage(till.driver).waitUntilShown();
    for (let i = 1; i <= 6; i++) {
      await tillPage.scan("2000000009991");
      await tillPage.waitFor(async () => (await tillPage.cartLines())[0]?.qty === i, `${i} in the cart`);
    }
    assert.deepEqual((await tillPage.cartLines()).map((l) => l.qty), [6]);
    await tillPage.waitFor(async () => /5,700/.test(await tillPage.chargeText()), "the pack's edited price");
    await till.screenshot("cart-at-pack-price");
    await tillPage.pressCharge();
    await tillPage.waitForPaySheet();
    await tillPage.payCash(5700);
    await tillPage.waitForSaleDone();
    await till.screenshot("sale-done");
    const sale = await waitFor("the sale at the double", async () => {
      const rows = (await h.double.control("GET", "rows?table=sales")).rows;
      return rows.find((s) => Number(s.total_price ?? s.grand_total) === 5700) ?? null;
    }, 60000);
    assert.ok(sale);
  }
});
