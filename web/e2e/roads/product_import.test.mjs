// A shop's product list loaded from a spreadsheet at the back office: a sheet in Windows-1252 is read
// as such, its over-long name held to the product form's limit; a second sheet whose bytes read whole
// both ways is read as Windows-1252, and the person switches it to UTF-8 and back; then 500 products in
// a semicolon file with the shop's own headers are chosen over it, read, checked and shown page by
// page, every box holding the new file's values; one faulty cell is fixed in the table; the import goes
// to the server in one request, and the till's database gets the products through sync. Then the same products in a later file, counted again and priced anew, bring the shop
// up to date through "Update from your file" instead of being imported twice. Last, a code two
// products hold in two spellings (as an older version kept them): the import refuses it naming the
// product that holds it, a file row with one product's spelling updates that product alone, and a
// spelling neither holds is told as on both products and updates neither.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { clickButton, waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { SideMenu } from "../pages/SideMenu.mjs";

const { By, until } = webdriver;
const COUNT = 500;

/** The file: the shop's own header names, semicolons, a thousands comma in every price; row 2 has no price. */
function productsCsv() {
  const rows = ["Item;Price (₦);Qty On Hand;EAN"];
  for (let i = 1; i <= COUNT; i++) rows.push(`Road item ${String(i).padStart(3, "0")};${i === 2 ? "" : `1,${String(i).padStart(3, "0")}`};${i % 10};RD${100000 + i}`);
  return rows.join("\r\n") + "\r\n";
}

/** Hands the file (text, or its bytes as an array) to the drop zone's file input, as choosing it in the file dialog does. */
async function chooseFile(driver, kind, name, content) {
  await driver.executeScript(
    `const input = document.querySelector("[data-kind='" + arguments[0] + "'] input[type=file]");
     const files = new DataTransfer();
     const body = Array.isArray(arguments[2]) ? new Uint8Array(arguments[2]) : arguments[2];
     files.items.add(new File([body], arguments[1], { type: "text/csv" }));
     input.files = files.files;
     input.dispatchEvent(new Event("change", { bubbles: true }));`,
    kind, name, content,
  );
}

/** What the first rows' name and price boxes hold. */
async function boxes(driver, rows) {
  const out = [];
  for (let n = 1; n <= rows; n++) {
    const value = async (column) => (await driver.findElement(By.css(`input[aria-label='${column} of product row ${n}']`)).getAttribute("value"));
    out.push([await value("name"), await value("sp")]);
  }
  return out;
}

describe("importing products", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  /** @type {import("../lib/program.mjs").ProgramInstance} */
  let till;
  before(async () => {
    h = await Harness.open("product-import");
  });
  after(async () => {
    await h?.close();
  });

  test("500 products from a CSV file reach the server and the till", async () => {
    till = await h.startProgram("till");
    await till.resize(1280, 800);
    await signInThroughDouble(till, h.double);
    await new PageFrame(till.driver).waitFor("Overview", 90000);
    const menu = await new SideMenu(till.driver).open();
    await menu.choose("Import");
    await waitForLine(till.driver, "Drop your product list here, or click to choose it", "the import screen");
    await till.screenshot("import-empty");

    // A sheet saved as "CSV (Comma delimited)" is in Windows-1252 ("Café crème": é is E9, è is E8; the
    // euro sign 80), read as such and said so; its second name is longer than the product form allows.
    const longName = `Tea ${"x".repeat(117)}`;
    const windows1252 = [
      ...Buffer.from("Item;Price\r\nCaf"), 0xe9, ...Buffer.from(" cr"), 0xe8, ...Buffer.from("me "), 0x80, ...Buffer.from(";500\r\n"),
      ...Buffer.from(`${longName};600\r\n`),
    ];
    await chooseFile(till.driver, "products", "cafe.csv", windows1252);
    await waitForLine(till.driver, "Read as Windows-1252", "the note on how the file was read");
    const firstName = await till.driver.wait(until.elementLocated(By.css("input[aria-label='name of product row 1']")), 10000, "the first row's name");
    assert.equal(await firstName.getAttribute("value"), "Café crème €");
    await waitForLine(till.driver, "A name can be at most 120 characters", "the product form's limit on the long name");
    await till.screenshot("import-windows-1252");

    // A Windows-1252 sheet every byte of which is UTF-8 too ("Å’" is C5 92, UTF-8's "Œ"; "Å®" is "Ů"),
    // chosen over the first: read as Windows-1252, every box holding its values; the other reading on offer.
    const both = [
      ...Buffer.from("Item;Price\r\nSM"), 0xc5, 0x92, ...Buffer.from("S KAKOR;1500\r\nBL"), 0xc5, 0xae, ...Buffer.from(";900\r\n"),
    ];
    await chooseFile(till.driver, "products", "kakor.csv", both);
    await waitForLine(till.driver, "kakor.csv · 2 rows", "the second file");
    await waitForLine(till.driver, /^Read as Windows-1252 Read as UTF-8 instead$/, "the reading and the other on offer");
    assert.deepEqual(await boxes(till.driver, 2), [["SMÅ’S KAKOR", "1500"], ["BLÅ®", "900"]]);
    await till.screenshot("import-both-readings");
    await clickButton(till.driver, "Read as UTF-8 instead");
    await waitForLine(till.driver, /^Read as UTF-8 Read as Windows-1252 instead$/, "the file read as UTF-8");
    assert.deepEqual(await boxes(till.driver, 2), [["SMŒS KAKOR", "1500"], ["BLŮ", "900"]]);
    await clickButton(till.driver, "Read as Windows-1252 instead");
    await waitForLine(till.driver, /^Read as Windows-1252 Read as UTF-8 instead$/, "the file read as Windows-1252 again");
    assert.deepEqual(await boxes(till.driver, 2), [["SMÅ’S KAKOR", "1500"], ["BLÅ®", "900"]]);

    await chooseFile(till.driver, "products", "products.csv", productsCsv());
    await waitForLine(till.driver, `${COUNT} products · 0 variants`, "the summary");
    await waitForLine(till.driver, /^Read as UTF-8\b/, "the note on how the third file was read");
    await waitForLine(till.driver, "Selling price is required", "row 2's missing price");
    await waitForLine(till.driver, "Fix errors to continue", "the blocked import");
    // The rows the earlier file had show this file's values, not the earlier boxes.
    assert.deepEqual(await boxes(till.driver, 3), [["Road item 001", "1001"], ["Road item 002", ""], ["Road item 003", "1003"]]);
    await till.screenshot("import-checked");

    const price = await till.driver.findElement(By.css("input[aria-label='sp of product row 2']"));
    await price.sendKeys("1,002");
    await waitForLine(till.driver, `Import ${COUNT} products`, "the import button");
    await till.screenshot("import-fixed");

    await clickButton(till.driver, `Import ${COUNT} products`);
    await waitForLine(till.driver, "Ready to import?", "the confirmation");
    await till.screenshot("import-confirm");
    await clickButton(till.driver, "Yes, start import");
    await waitForLine(till.driver, "Products imported successfully", "the import's result", 90000);
    await till.screenshot("import-done");

    const server = (await h.double.control("GET", "rows?table=inventory")).rows.filter((r) => String(r.name).startsWith("Road item "));
    assert.equal(server.length, COUNT);
    const prices = (await h.double.control("GET", "rows?table=item_pricing")).rows.filter((p) => server.some((s) => s.id === p.item_id));
    assert.equal(prices.find((p) => p.item_id === server.find((s) => s.name === "Road item 002").id)?.selling_price, 1002);
    assert.equal(prices.find((p) => p.item_id === server.find((s) => s.name === "Road item 001").id)?.selling_price, 1001);
    // Nothing of the earlier files was made.
    const names = (await h.double.control("GET", "rows?table=inventory")).rows.map((r) => r.name);
    assert.deepEqual(names.filter((n) => ["Café crème €", "SMÅ’S KAKOR", "SMŒS KAKOR", "BLÅ®", "BLŮ"].includes(n)), []);
    const local = await waitFor("the imported products in the till's database", async () => {
      const rows = await tillSql(till, "query_local", "SELECT count(*) AS n FROM inventory WHERE name LIKE 'Road item %'");
      return rows[0].n === COUNT ? rows[0].n : null;
    }, 60000);
    assert.equal(local, COUNT);
  });

  test("a later file of the same products updates their stock and prices, and adds only what is new", async () => {
    // Every product counted at 2 more than before, except the first ten, which are 1 short; two new ones.
    const rows = ["Item;Price (₦);Qty On Hand;EAN"];
    for (let i = 1; i <= COUNT; i++) rows.push(`Road item ${String(i).padStart(3, "0")};2,000;${i <= 10 ? Math.max(0, (i % 10) - 1) : (i % 10) + 2};RD${100000 + i}`);
    rows.push("Road extra 1;500;3;", "Road extra 2;600;4;");
    await chooseFile(till.driver, "products", "count.csv", rows.join("\r\n") + "\r\n");
    await waitForLine(till.driver, "Some of these products are already in Brenvik. Nothing is added twice.", "the offer to update");
    await clickButton(till.driver, "Update from your file");
    await waitForLine(till.driver, `${COUNT} products already in Brenvik`, "the update's plan");
    await waitForLine(till.driver, "Why is some stock lower?", "the question for lower stock");
    await till.screenshot("golive-plan");

    await till.driver.findElement(By.xpath("//*[@data-testid='golive-sheet']//select/option[normalize-space()='Miscount']")).click();
    await clickButton(till.driver, `Update ${COUNT}, add 2`);
    await waitForLine(till.driver, `${COUNT} products updated, 2 added`, "the update's result", 90000);
    await till.screenshot("golive-done");

    const items = (await h.double.control("GET", "rows?table=inventory")).rows.filter((r) => String(r.name).startsWith("Road "));
    assert.equal(items.length, COUNT + 2);
    const ledger = (await h.double.control("GET", "rows?table=stock_ledger")).rows;
    const stockOf = (name) => ledger.filter((l) => l.item_id === items.find((s) => s.name === name).id).reduce((n, l) => n + Number(l.delta), 0);
    assert.deepEqual([stockOf("Road item 003"), stockOf("Road item 013"), stockOf("Road extra 2")], [2, 5, 4]);
  });

  test("a code two products hold updates the product holding the file's spelling, and neither for another spelling", async () => {
    const inventory = (await h.double.control("GET", "rows?table=inventory")).rows;
    const air = inventory.find((r) => r.name === "Air freshener (carton)");
    const apple = inventory.find((r) => r.name === "Apple juice (carton)");
    assert.ok(air && apple, "the demo shop's air freshener and apple juice cartons");
    // As an older version kept them: written into the backend as they are, and sent to the till by sync.
    // The apple juice's row is stored last, so a look-up taking the last row stored would name it.
    await h.double.change("item_barcodes", { id: "road-hxc-1", shop_id: air.shop_id, item_id: air.id, option_id: null, barcode: "HXC-123", is_primary: 0 }, air.shop_id);
    await h.double.change("item_barcodes", { id: "road-hxc-2", shop_id: apple.shop_id, item_id: apple.id, option_id: null, barcode: "hxc-123", is_primary: 0 }, apple.shop_id);
    await waitFor("the two spellings in the till's database", async () => {
      const rows = await tillSql(till, "query_local", "SELECT count(*) AS n FROM item_barcodes WHERE id IN ('road-hxc-1', 'road-hxc-2') AND deleted_at IS NULL");
      return rows[0].n === 2 ? true : null;
    }, 60000);

    /** Each product's base price and stock on the double. */
    const figures = async () => {
      const prices = (await h.double.control("GET", "rows?table=item_pricing")).rows;
      const ledger = (await h.double.control("GET", "rows?table=stock_ledger")).rows;
      const of = (item) => [
        Number(prices.find((p) => p.item_id === item.id && p.option_id == null && Number(p.is_base) === 1 && p.deleted_at == null).selling_price),
        ledger.filter((l) => l.item_id === item.id && l.deleted_at == null).reduce((n, l) => n + Number(l.delta), 0),
      ];
      return { air: of(air), apple: of(apple) };
    };
    const before = await figures();
    const file = (code, price, qty) => `Item;Price (₦);Qty On Hand;EAN\r\nFreshener;${price};${qty};${code}\r\n`;

    // The product's own spelling: refused as a new product naming it, and updating it alone.
    await chooseFile(till.driver, "products", "air.csv", file("HXC-123", 999, 50));
    await waitForLine(till.driver, "HXC-123 already belongs to Air freshener (carton)", "the refusal naming the code's product");
    await clickButton(till.driver, "Update from your file");
    await waitForLine(till.driver, "1 product already in Brenvik", "the update's plan");
    await till.screenshot("golive-shared-exact");
    await clickButton(till.driver, "Update 1");
    await waitForLine(till.driver, "1 product updated", "the update's result", 60000);
    assert.deepEqual(await figures(), { air: [999, 50], apple: before.apple });

    // On the till's products screen, through sync.
    const products = await new ProductsPage(till.driver).open();
    const money = (n) => `₦${n.toLocaleString("en-NG")}`;
    await products.search("Air freshener (carton)");
    await products.waitForCell(air.id, "Price", money(999), 60000);
    await products.waitForCell(air.id, "Stock", "50");
    await till.screenshot("golive-shared-products");
    await products.search("Apple juice (carton)");
    await products.waitForCell(apple.id, "Price", money(before.apple[0]));
    await products.waitForCell(apple.id, "Stock", String(before.apple[1]));

    // A spelling neither holds: refused naming both, told as on both in the plan, and nothing updated.
    await (await new SideMenu(till.driver).open()).choose("Import");
    await waitForLine(till.driver, "Drop your product list here, or click to choose it", "the import screen again");
    await chooseFile(till.driver, "products", "juice.csv", file("Hxc-123", 1, 60));
    await waitForLine(till.driver, "Hxc-123 already belongs to Air freshener (carton) and Apple juice (carton)", "the refusal naming both products");
    await clickButton(till.driver, "Update from your file");
    await waitForLine(till.driver, "1 row skipped", "the skipped row");
    await waitForLine(till.driver, "Freshener: Hxc-123 is on Air freshener (carton) and Apple juice (carton)", "the row told as on both products");
    await waitForLine(till.driver, "0 products already in Brenvik", "nothing matched");
    await till.screenshot("golive-shared-neither");
    await clickButton(till.driver, "Update 0");
    await waitForLine(till.driver, "0 products updated", "the update's result");
    assert.deepEqual(await figures(), { air: [999, 50], apple: before.apple });
  });
});
