// An owner receives a delivery with an expiry date on the products screen: the batch is made on the
// server and comes back to this computer through sync, at the top of the product's batches; two
// damaged units are then taken off it. With the server out of reach the till sells three from that
// batch; back online the sale syncs, a count finds one fewer on the shelf than on record (a count
// typed with a digit too many first kept as typed and refused), and the product's detail, the
// products list, the till's database and the double all show the same figure. Then a count left open
// while the till sells, another till sells and the product gets a new code: its record follows each
// sale, a line counted before a sale is measured against what it showed then, the new code finds it,
// and every sale is taken off the stock once.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { waitForLine } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { HeaderSyncButton } from "../pages/HeaderSyncButton.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { ProductStockPanel } from "../pages/ProductStockPanel.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { StockCountPage } from "../pages/StockCountPage.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";
import { TillPage } from "../pages/TillPage.mjs";

describe("stock batches", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  /** The product that received the batch, and that batch's id at the double. */
  let itemId;
  let batchId;

  before(async () => {
    h = await Harness.open("stock-batches");
    program = await h.startProgram("office");
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
  });
  after(async () => h?.close());

  /** The product's name, shop, first code, location and maker, as this computer holds them. */
  const product = async (id) =>
    (await tillSql(program, "query_local", `SELECT i.name, i.shop_id, (SELECT b.barcode FROM item_barcodes b WHERE b.item_id = i.id AND b.option_id IS NULL
      AND b.deleted_at IS NULL ORDER BY b.is_primary DESC LIMIT 1) AS barcode, (SELECT s.location_id FROM stock_balance_lc s WHERE s.item_id = i.id
      LIMIT 1) AS location_id, i.created_by FROM inventory i WHERE i.id = :id`, { id }))[0];

  /** Sells `n` of the product at the till, scanned one by one and paid in cash. */
  async function sell(till, item, n) {
    for (let k = 1; k <= n; k++) {
      await till.scan(item.barcode);
      // The first scan also waits for the till's first read of its products, slow on a loaded machine.
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === item.name && l.qty === k), `${k} of the product in the cart`, k === 1 ? 60000 : 20000);
    }
    await till.pressCharge();
    await till.waitForPaySheet();
    const total = Number((await till.chargeText()).replace(/[^\d.]/g, ""));
    await till.payCash(Math.ceil((total + 1) / 1000) * 1000);
    await till.waitForSaleDone();
    await till.skipReceipt();
    return total;
  }

  /** The product's stock at the double, and on this computer. */
  const stockAtDouble = async () =>
    (await h.double.control("GET", "rows?table=stock_ledger")).rows.filter((r) => r.item_id === itemId && r.deleted_at == null).reduce((n, r) => n + Number(r.delta), 0);
  const stockOnTill = async () => (await tillSql(program, "query_local", "SELECT SUM(quantity) AS q FROM stock_balance_lc WHERE item_id = :id", { id: itemId }))[0]?.q;

  test("a delivery with an expiry date is added through the server and shows as the soonest batch", async () => {
    const page = await new ProductsPage(program.driver).open();
    const ids = await page.waitForRows((rows) => rows.length > 0, "the product list");
    itemId = ids[0];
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
    batchId = batches[0].id;
    const [local] = await tillSql(program, "query_local", "SELECT qty_remaining FROM stock_batches WHERE id = :id", { id: batches[0].id });
    assert.equal(local.qty_remaining, 10);
    const removals = (await h.double.control("GET", "rows?table=removed_items")).rows.filter((r) => r.item_id === itemId);
    assert.deepEqual(removals.map((r) => [r.quantity, r.reason]), [[2, "Removed 2 units"]]);
  });

  test("three sold offline from the batch, then a count one short: the detail, the list, the till and the double agree", async (t) => {
    assert.ok(itemId && batchId, "the delivery above was received");
    const item = await product(itemId);
    assert.ok(item.barcode, "the product has a barcode to scan");
    const salesAtDouble = async () => (await h.double.control("GET", "rows?table=sales")).rows.filter((r) => r.shop_id === item.shop_id);
    const before = (await salesAtDouble()).length;

    // The server out of reach: every request's connection cut, the live channel dropped.
    await h.double.fault({ route: "*", kind: "drop" });
    await h.double.control("POST", "realtime/drop", { mode: "terminate" });
    const till = await new TillPage(program.driver).open();
    const overlay = new SyncOverlay(program.driver);
    const total = await sell(till, item, 3);
    await overlay.waitForBanner();
    await program.screenshot("sold-offline");
    assert.equal((await salesAtDouble()).length, before, "nothing reached the double while offline");

    // Back online: the sale syncs and draws its three from the soonest-expiring batch, the new one.
    await h.double.clearFaults();
    await waitFor("the offline sale at the double", async () => ((await salesAtDouble()).length === before + 1 ? true : null), 60000);
    await h.double.waitForRow("stock_batches", batchId, (b) => b.qty_remaining === 7);
    await overlay.waitForNoBanner();

    // The shelf holds one fewer than the record: counted, filed as lost, saved to the server.
    const count = await new StockCountPage(program.driver).open();
    await count.search(item.name);
    const seen = await count.waitForLine(item.name, (l) => l.onRecord === "37", "the sale's three off the record");
    assert.equal(seen.counted, "");
    // A digit too many: the box keeps what was typed and says why it is no count; nothing is counted,
    // and the save waits for it to be fixed.
    await count.count(item.name, "1500000");
    await count.waitForLine(item.name, (l) => l.counted === "1500000" && l.said === "That's more than 100,000. Check the number" && l.difference === "—",
      "the count too large kept as typed and refused");
    assert.equal(await count.summary(), "—", "no summary worked out while a box holds a count that does not read");
    await count.save();
    await count.waitForOutcome(/^1 count needs fixing before you save$/);
    assert.equal(await count.focusedLine(), item.name, "the box to fix has the focus");
    await program.screenshot("count-refused");
    await count.count(item.name, 36);
    await count.waitForLine(item.name, (l) => l.difference === "1 short", "the count's difference");
    assert.equal(await count.summary(), "1 counted · 1 to save · 1 short");
    // Counted again with a point: the box keeps it and refuses it, and neither the difference nor the
    // summary is worked out from the count taken before it. A count typed and not yet taken is the line's.
    await count.count(item.name, "2.5");
    await count.waitForLine(item.name, (l) => l.counted === "2.5" && l.said === "Use a whole number, like 12" && l.difference === "—",
      "the count with a point kept as typed and refused");
    assert.equal(await count.summary(), "—");
    await program.screenshot("count-point-refused");
    await count.type(item.name, "38");
    await count.waitForLine(item.name, (l) => l.difference === "1 over", "the difference of the count typed, before Enter");
    assert.equal(await count.summary(), "1 counted · 1 to save · 1 over");
    await count.count(item.name, 36);
    await count.waitForLine(item.name, (l) => l.counted === "36" && l.difference === "1 short", "the count's difference");
    await program.screenshot("count-typed");
    await count.save("Lost or stolen");
    await count.waitForOutcome(/^1 change saved$/);
    await count.waitForLine(item.name, (l) => l.difference === "Saved" && l.onRecord === "36", "the saved count");
    await program.screenshot("count-saved");

    // The double: one adjustment of -1 after the sale, the batch drawn once more, the loss filed.
    const ledger = (await h.double.control("GET", "rows?table=stock_ledger")).rows.filter((r) => r.item_id === itemId);
    assert.equal(ledger.reduce((n, r) => n + Number(r.delta), 0), 36);
    const counted = ledger.filter((r) => r.ref_type === "stock_takes");
    assert.deepEqual(counted.map((r) => [r.delta, r.balance_after]), [[-1, 36]]);
    assert.equal((await h.double.row("stock_batches", batchId)).qty_remaining, 6);
    const lost = (await h.double.control("GET", "rows?table=removed_item_categories")).rows.find((c) => c.name === "Lost or stolen");
    const removals = (await h.double.control("GET", "rows?table=removed_items")).rows.filter((r) => r.item_id === itemId && r.category_id === lost.id);
    assert.deepEqual(removals.map((r) => r.quantity), [1]);

    // The till, through sync: its balance and the batch as the double has them.
    await waitFor("the count on the till", async () => {
      const [b] = await tillSql(program, "query_local", "SELECT SUM(quantity) AS q FROM stock_balance_lc WHERE item_id = :id", { id: itemId });
      const [batch] = await tillSql(program, "query_local", "SELECT qty_remaining FROM stock_batches WHERE id = :id", { id: batchId });
      return b?.q === 36 && batch?.qty_remaining === 6 ? true : null;
    }, 30000);

    // The products list's stock column and the opened product's detail, batches and history.
    const list = await new ProductsPage(program.driver).open();
    await list.waitForCell(itemId, "Stock", "36");
    await list.showRow(itemId);
    await program.screenshot("list-after-count");
    const panel = await new ProductStockPanel(program.driver).openProduct(itemId);
    const detail = await panel.waitForDetail((d) => d.Stock === "36" && d.perLocation.length > 0, "the detail's stock");
    assert.deepEqual(detail.perLocation, ["Main shop 36"]);
    await panel.waitForBatch((l) => l.length > 0 && l[0].startsWith("Expires 2027-03-01") && /6 left of 12/.test(l[0]), "the batch at 6");
    await panel.show();
    await program.screenshot("product-after-count");
    await program.driver.findElement(find.role("tablist")).findElement(find.text("Stock history")).click();
    const history = await panel.waitForHistory((l) => l.length > 1 && /^Adjustment\s*−1\s*→ 36/.test(l[0]), "the count at the top of the stock history");
    assert.match(history[1], /−3\s*→ 37/, "the offline sale just below it");
    await panel.show();
    await program.screenshot("history-after-count");
    t.diagnostic(`sale ${total}, history: ${history.slice(0, 3).join(" | ")}`);
  });

  test("a count left open while the product sells here and on another till and gets a new code: each sale is taken off once", async () => {
    assert.ok(itemId, "the delivery above was received");
    const item = await product(itemId);
    const count = await new StockCountPage(program.driver).open();
    // Counted and saved above, the product is found among all the lines.
    await count.showView("All");
    await count.search(item.name);
    const record = Number((await count.waitForLine(item.name, (l) => /^\d+$/.test(l.onRecord), "the product's record")).onRecord);
    assert.ok(record >= 5, `enough on record to sell and count (${record})`);

    // Three sold at the till; back at the count, the record has followed, and the shelf holds one fewer still.
    await sell(await new TillPage(program.driver).openFromMenu(), item, 3);
    await count.open();
    await count.search(item.name);
    await count.waitForLine(item.name, (l) => l.onRecord === String(record - 3), "the record after the till's sale");
    await count.count(item.name, record - 4);
    await count.waitForLine(item.name, (l) => l.difference === "1 short", "the count one short of the record");

    // Another till sells one while the count stays open: the record follows once the owner gets the latest,
    // and the line counted before that sale is still one short of what it showed when it was counted.
    await h.double.change("stock_ledger", {
      id: "other-till-sale", shop_id: item.shop_id, item_id: itemId, option_id: null, location_id: item.location_id, delta: -1, reason: "sale",
      occurred_at: new Date().toISOString(), created_by: item.created_by,
    }, item.shop_id);
    const header = new HeaderSyncButton(program.driver);
    await header.open();
    await header.getTheLatest();
    await header.close();
    const counted = await count.waitForLine(item.name, (l) => l.onRecord === String(record - 4), "the record after the other till's sale");
    assert.deepEqual([counted.counted, counted.difference], [String(record - 4), "1 short"]);
    await program.screenshot("count-after-other-till");

    // A second code, given on the product page while the count waits: back at the count, it finds the line.
    const page = await new ProductPage(program.driver).openEdit(itemId, item.name);
    await page.addBarcode("CNT-LATE-41");
    await page.save("Saved: ");
    await count.open();
    await count.search("cnt-late-41");
    await program.driver.wait(async () => JSON.stringify((await count.lines()).map((l) => l.name)) === JSON.stringify([item.name]), 15000, "the search by the new code");
    assert.equal((await count.line(item.name)).difference, "1 short");

    await count.save("Lost or stolen");
    await count.waitForOutcome(/^1 change saved$/);
    await count.waitForLine(item.name, (l) => l.difference === "Saved" && l.onRecord === String(record - 5), "the saved count");
    await program.screenshot("count-after-sales-saved");
    // Four sold and one lost, each once: at the double, where the count moved the stock by one, and on the till.
    await waitFor("the stock at the double", async () => ((await stockAtDouble()) === record - 5 ? true : null), 30000).catch(async (e) => {
      throw new Error(`${e.message}: it holds ${await stockAtDouble()}`);
    });
    const takes = (await h.double.control("GET", "rows?table=stock_ledger")).rows.filter((r) => r.item_id === itemId && r.ref_type === "stock_takes");
    assert.deepEqual(takes.map((r) => r.delta), [-1, -1]);
    await waitFor("the stock on the till", async () => ((await stockOnTill()) === record - 5 ? true : null), 30000).catch(async (e) => {
      throw new Error(`${e.message}: it holds ${await stockOnTill()}`);
    });
  });
});
