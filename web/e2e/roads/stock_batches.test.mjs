// An owner receives a delivery with an expiry date on the products screen: the batch is made on the
// server and comes back to this computer through sync, at the top of the product's batches; two
// damaged units are then taken off it. With the server out of reach the till sells three from that
// batch; back online the sale syncs, a count finds one fewer on the shelf than on record (a count
// typed with a digit too many first kept as typed and refused), and the product's detail, the
// products list, the till's database and the double all show the same figure. Then a count left open
// while the till sells, another till sells and the product gets a new code: its record follows each
// sale, a line counted before a sale is measured against what it showed then, the new code finds it,
// and every sale is taken off the stock once. A count saved while the server applies it and its answer
// is lost, counted again offline and saved once back: the stock ends at the last count, taken off
// once; and a count saved and answered just before the program is closed, before sync brought it,
// still moves the record when the program opens again.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "../lib/children.mjs";
import { find } from "../lib/find.mjs";
import { tillSql } from "../lib/native.mjs";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { markToasts, waitForLine, waitForToast } from "../lib/screen.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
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
    let toasts = await markToasts(program.driver);
    await panel.press("Add 12");
    await waitForToast(program.driver, toasts, /^Added 12 at Main shop$/, "the add's confirmation");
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
    toasts = await markToasts(program.driver);
    await panel.press("Remove 2");
    await waitForToast(program.driver, toasts, /^Stock updated: This batch now has 10 left\.$/, "the correction's confirmation");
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
    // The record moved since the count: the line says so beside it, and the count is still one short.
    assert.deepEqual([counted.counted, counted.moved, counted.difference], [String(record - 4), "\u22121 since counted", "1 short"]);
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

  test("a recount after a save whose answer was lost takes the stock off once, and a save just before the program closed counts once", async () => {
    // Two products of the shop with stock to count, other than the one counted above.
    const stocked = await tillSql(program, "query_local", `SELECT i.id, i.name, i.shop_id, s.location_id, s.quantity AS qty FROM inventory i
      JOIN stock_balance_lc s ON s.item_id = i.id AND s.option_id IS NULL
      WHERE i.is_active = 1 AND i.deleted_at IS NULL AND i.id != :used AND s.quantity >= 5
        AND s.location_id = (SELECT location_id FROM stock_balance_lc WHERE item_id = :used LIMIT 1)
        AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.item_id = i.id AND o.deleted_at IS NULL)
        AND (SELECT COUNT(*) FROM inventory j WHERE j.name = i.name AND j.deleted_at IS NULL) = 1
      ORDER BY i.name LIMIT 2`, { used: itemId ?? "" });
    assert.ok(itemId, "the delivery above was received");
    assert.equal(stocked.length, 2, "two products with stock to count");
    const [pen, cup] = stocked;
    const takePath = `/v1/shops/${pen.shop_id}/inventory/stock-takes`;
    const takesSent = async () => (await h.double.control("GET", "requests")).requests.filter((r) => r.method === "POST" && r.path === takePath).length;
    const stockOf = async (id) => (await h.double.control("GET", "rows?table=stock_ledger")).rows.filter((r) => r.item_id === id && r.deleted_at == null)
      .reduce((n, r) => n + Number(r.delta), 0);
    const tillStockOf = async (id) => (await tillSql(program, "query_local", "SELECT SUM(quantity) AS q FROM stock_balance_lc WHERE item_id = :id", { id }))[0]?.q;
    const OFFLINE = /^Couldn't reach Brenvik\. Your counts are kept; try again\.$/;
    /** Saves with the reason asked, and waits for the take's request to have reached the double and the outcome. */
    const saveAndWait = async (count, outcome) => {
      const before = await takesSent();
      await count.save("Lost or stolen");
      await waitFor("the take at the double", async () => ((await takesSent()) > before ? true : null), 30000);
      await count.waitForOutcome(outcome);
    };

    const r = Number(pen.qty);
    let count = await new StockCountPage(program.driver).open();
    await count.showView("All");
    await count.search(pen.name);
    await count.waitForLine(pen.name, (l) => l.onRecord === String(r), "the product's record");
    await count.count(pen.name, r - 2);
    await count.waitForLine(pen.name, (l) => l.difference === "2 short", "the count two short");

    // The double applies the take and its answer is lost; nothing else reaches it, so the till hears
    // nothing of the take either.
    await h.double.fault({ route: "rest", method: "POST", path: takePath, kind: "commit_then_drop", times: 1 });
    await h.double.fault({ route: "*", kind: "drop" });
    await h.double.control("POST", "realtime/drop", { mode: "terminate" });
    await saveAndWait(count, OFFLINE);
    assert.equal(await stockOf(pen.id), r - 2, "the double applied the take");
    await count.waitForLine(pen.name, (l) => l.onRecord === String(r) && l.difference === "2 short", "the count kept to save");

    // Counted again, one fewer, and saved while still offline: refused again.
    await count.count(pen.name, r - 3);
    await count.waitForLine(pen.name, (l) => l.onRecord === String(r) && l.counted === String(r - 3) && l.difference === "3 short" && l.moved === "",
      "the recount against the record the line shows");
    await saveAndWait(count, OFFLINE);
    await program.screenshot("recount-offline");
    assert.equal(await stockOf(pen.id), r - 2, "nothing more applied while offline");

    // Back online, the till gets the latest: the first take comes down, and the recount is one short of what it left.
    await h.double.clearFaults();
    const header = new HeaderSyncButton(program.driver);
    await header.open();
    await header.getTheLatest();
    await header.close();
    await count.waitForLine(pen.name, (l) => l.onRecord === String(r - 2) && l.counted === String(r - 3) && l.difference === "1 short" && l.moved === "",
      "the recount measured against what the first take left");
    await program.screenshot("recount-after-lost-answer");
    await saveAndWait(count, /^1 change saved$/);
    await count.waitForLine(pen.name, (l) => l.onRecord === String(r - 3) && l.difference === "Saved" && l.moved === "", "the recount saved");
    const penTakes = (await h.double.control("GET", "rows?table=stock_ledger")).rows.filter((x) => x.item_id === pen.id && x.ref_type === "stock_takes");
    // The double lists rows in no set order: each take by the balance it left.
    assert.deepEqual(penTakes.map((x) => [Number(x.delta), Number(x.balance_after)]).sort((a, b) => b[1] - a[1]), [[-2, r - 2], [-1, r - 3]],
      "the first take once, then the recount's one");
    assert.equal(await stockOf(pen.id), r - 3);
    await waitFor("the recount on the till", async () => ((await tillStockOf(pen.id)) === r - 3 ? true : null), 30000).catch(async (e) => {
      throw new Error(`${e.message}: it holds ${await tillStockOf(pen.id)}`);
    });

    // Another product counted two short and saved, answered, while the shop's changes do not reach the till;
    // the program is then closed and opened again before they do.
    const c = Number(cup.qty);
    await count.search(cup.name);
    await count.waitForLine(cup.name, (l) => l.onRecord === String(c), "the second product's record");
    await count.count(cup.name, c - 2);
    await h.double.fault({ route: "delta", kind: "drop" });
    await h.double.fault({ route: "realtime", kind: "drop" });
    await h.double.control("POST", "realtime/drop", { mode: "terminate" });
    await saveAndWait(count, /^1 change saved$/);
    await count.waitForLine(cup.name, (l) => l.onRecord === String(c - 2) && l.difference === "Saved", "the count saved");
    assert.equal(await tillStockOf(cup.id), c, "the take not yet on the till");
    // The web view writes its storage to disk a moment after the page does: the program closes once it has.
    const kept = `stock_count:${cup.shop_id}:${cup.location_id}:unlanded`;
    await waitFor("the count's kept state on disk", async () => (onDisk(program.dataDir, kept) ? true : null), 30000);
    h.programs.splice(h.programs.indexOf(program), 1);
    await program.stop();
    program = await h.startProgram("office");
    await program.resize(1280, 800);
    await new DeviceGatePage(program.driver).skipOwnerPrompt();
    assert.equal(await tillStockOf(cup.id), c, "the take still not on the till");

    count = await new StockCountPage(program.driver).open();
    await count.showView("All");
    await count.search(cup.name);
    await count.waitForLine(cup.name, (l) => l.onRecord === String(c - 2) && l.counted === "", "the record as the saved take left it");
    await count.count(cup.name, c - 3);
    await count.waitForLine(cup.name, (l) => l.difference === "1 short", "the recount one short of what the take left");
    await program.screenshot("recount-after-restart");
    await h.double.clearFaults();
    await saveAndWait(count, /^1 change saved$/);
    await count.waitForLine(cup.name, (l) => l.onRecord === String(c - 3) && l.difference === "Saved" && l.moved === "", "the recount saved");
    assert.equal(await stockOf(cup.id), c - 3);
    await waitFor("the recount on the till", async () => ((await tillStockOf(cup.id)) === c - 3 ? true : null), 60000).catch(async (e) => {
      throw new Error(`${e.message}: it holds ${await tillStockOf(cup.id)}`);
    });
    await count.waitForLine(cup.name, (l) => l.onRecord === String(c - 3) && l.difference === "Saved" && l.moved === "", "the record once sync brought both takes");
  });
});

/** Whether a file under `dir` holds `text` (as UTF-8 or UTF-16, as the web view keeps its storage). */
function onDisk(dir, text) {
  const wanted = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      const st = statSync(p, { throwIfNoEntry: false });
      if (!st) continue;
      if (st.isDirectory()) {
        if (walk(p)) return true;
      } else if (st.isFile() && st.size < 64 * 1024 * 1024) {
        let bytes;
        try {
          bytes = readFileSync(p);
        } catch {
          continue; // gone while the web view writes
        }
        if (wanted.some((w) => bytes.includes(w))) return true;
      }
    }
    return false;
  };
  return walk(dir);
}
