// An owner receives a delivery with an expiry date on the products screen: the batch is made on the
// server and comes back to this computer through sync, at the top of the product's batches; two
// damaged units are then taken off it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { find } from "../lib/find.mjs";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { ProductStockPanel } from "../pages/ProductStockPanel.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";

describe("stock batches", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;

  before(async () => {
    h = await Harness.open("stock-batches");
    program = await h.startProgram("office");
    await program.driver.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
    await signInThroughDouble(program, h.double);
  });
  after(async () => h?.close());

  test("a delivery with an expiry date is added through the server and shows as the soonest batch", async () => {
    const page = await new ProductsPage(program.driver).open();
    const ids = await page.waitForRows((rows) => rows.length > 0, "the product list");
    const itemId = ids[0];
    const panel = await new ProductStockPanel(program.driver).openProduct(itemId);
    await program.screenshot("product-stock");

    await panel.addStock({ qty: 12, cost: 250, expiry: "2027-03-01", note: "Invoice 42" });
    await waitForLine(program.driver, /^Main shop: [\d,]+ → [\d,]+ in stock$/, "the add summary");
    await program.screenshot("add-stock");
    await panel.press("Add 12");
    await waitForLine(program.driver, /^Added 12 at Main shop$/, "the add's confirmation");
    const lines = await panel.waitForBatch((l) => l.length > 0 && l[0].startsWith("Expires 2027-03-01"), "the new batch at the top of the list");
    assert.match(lines[0], /12 left of 12/);
    await panel.show();
    await program.screenshot("batch-added");

    await program.driver.findElement(find.role("tablist")).findElement(find.text("Stock history")).click();
    const entry = await panel.waitForHistory((l) => l.length > 0 && /^Adjustment\s*\+12\s*→ 42/.test(l[0]), "the delivery's entry at the top of the stock history");
    assert.doesNotMatch(entry[0], /Not sent yet/);
    await panel.show();
    await program.screenshot("stock-history");

    // Two of them arrive damaged.
    await program.driver.findElement(find.role("tablist")).findElement(find.text("Batches")).click();
    await panel.adjust("Expires 2027-03-01");
    await panel.chooseTab("Remove");
    await panel.typeInto("How many to remove?", "2");
    await panel.choose("Why?", "Damaged");
    await waitForLine(program.driver, /^Counts against profit/, "the removal's profit note");
    await program.screenshot("adjust-batch");
    await panel.press("Remove 2");
    await waitForLine(program.driver, /^Stock updated: This batch now has 10 left\.$/, "the correction's confirmation");
    await panel.waitForBatch((l) => l.length > 0 && /10 left of 12/.test(l[0]), "the batch lowered to 10");

    const batches = (await h.double.control("GET", "rows?table=stock_batches")).rows.filter((b) => b.item_id === itemId && b.expiry_date === "2027-03-01");
    assert.deepEqual(batches.map((b) => [b.qty_initial, b.qty_remaining, b.cost, b.reason]), [[12, 10, 250, "Invoice 42"]]);
    const [local] = await tillSql(program, "query_local", "SELECT qty_remaining FROM stock_batches WHERE id = :id", { id: batches[0].id });
    assert.equal(local.qty_remaining, 10);
    const removals = (await h.double.control("GET", "rows?table=removed_items")).rows.filter((r) => r.item_id === itemId);
    assert.deepEqual(removals.map((r) => [r.quantity, r.reason]), [[2, "Removed 2 units"]]);
  });
});
