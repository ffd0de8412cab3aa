// An owner organises the shop's loose products from the categories screen: the review suggests a new
// category for two soaps, which the owner renames and applies; the till gets it through the change
// feed, and "Undo" puts it back as it was. Then a product joins a category through its picker.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { waitFor } from "../lib/children.mjs";
import { waitForLine, waitForNoLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { CategoriesPage } from "../pages/CategoriesPage.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";

describe("organising categories", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;

  before(async () => {
    h = await Harness.open("category-organise");
    program = await h.startProgram("office");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    await new PageFrame(program.driver).waitFor("Overview", 90000);
  });
  after(async () => h?.close());

  test("two loose soaps are filed in a new category, then put back; a product joins Drinks", async () => {
    const seed = await h.double.control("GET", "seed");
    const shop = seed.shops[0].id;
    const owner = seed.users.find((u) => u.email === "owner@shop.test").id;
    await h.double.control("POST", "changes", {
      shop_id: shop,
      changes: ["Soap bar", "Soap liquid"].map((name, i) => ({ table: "inventory", row: { id: `road-soap-${i}`, shop_id: shop, name, is_active: 1, has_options: 0, created_by: owner } })),
    });
    await waitFor("the soaps on the till", async () => (await tillSql(program, "query_local", "SELECT id FROM inventory WHERE id LIKE 'road-soap-%'")).length === 2);

    const page = await new CategoriesPage(program.driver).open();
    const before = await page.waitForCounts((c) => c.Drinks > 0, "the seeded categories");
    await page.organise();
    await waitForLine(program.driver, "Organise 2 products", "the apply button's count");
    await page.nameGroup("Soap", "Cleaning");
    await program.screenshot("review");

    await page.inDialog("Organise 2 products");
    await waitForLine(program.driver, "2 products filed.", "the applied note");
    await waitForLine(program.driver, "Nothing to file right now", "the emptied review");
    await page.waitForCounts((c) => c.Cleaning === 2, "the new category with its two soaps");
    await program.screenshot("applied");

    await page.inDialog("Undo");
    await waitForLine(program.driver, "Put back as it was", "the undo's note");
    await waitForLine(program.driver, "Organise 2 products", "the soaps suggested again");
    await page.inDialog("Close");
    const after = await page.waitForCounts((c) => !("Cleaning" in c), "the categories as they were");
    assert.deepEqual(after, before);
    await program.screenshot("put-back");

    await page.products("Drinks");
    await page.inDialog("Add products");
    await page.tick(1);
    await program.screenshot("picker");
    await page.inDialog("Add 1");
    await waitForLine(program.driver, "1 item added to category", "the picker's note");
    await page.inDialog("Done");
    await waitForNoLine(program.driver, "Every product is already in it", "the picker");
    await page.waitForCounts((c) => c.Drinks === before.Drinks + 1, "Drinks with one more product");
    await program.screenshot("picker-added");
  });

  test("a category named with 45 accented letters is typed whole and added: the field counts characters as seen, as the shop does", async () => {
    const page = await new CategoriesPage(program.driver).open();
    // Each "é" written as e and a combining accent: one character to a person, two UTF-16 units.
    const name = "e\u0301".repeat(45);
    assert.equal(await page.add(name), name);
    await page.waitForCounts((c) => c[name] === 0, "the new category");
    await program.screenshot("accented-name");
    const held = await waitFor("the category on the server", async () => (await h.double.control("GET", "rows?table=item_categories")).rows.some((r) => r.name === name));
    assert.ok(held);
  });
});
