// One code on two products, as a shop meets it after an older version kept one code in two spellings
// ("HNAB12" on one product, "hnab12" on another) and they arrived at this till: the till, purchases
// and labels take the product holding the code exactly as scanned and ask which product is meant for
// any other spelling; the stock count finds a product by each of its codes and lists both products of
// a shared one; the products screen tells the owner which codes are shared and lists a shared code's
// products when it is scanned; either product's price still saves, and a code another product holds
// is refused naming that product. Two tills that give one code to two products while offline: the
// shop keeps the code that reached it first, and the other till takes its own back, sells the shop's
// product for the code and says which code on which product was refused and why.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import webdriver from "selenium-webdriver";
import { waitFor } from "../lib/children.mjs";
import { printedCode128 } from "../lib/code128.mjs";
import { Harness, missingForScreens, root } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { jobPicture, printedJobs, startEmulator } from "../lib/printer_jobs.mjs";
import { pngOf } from "../lib/png.mjs";
import { scannerBurst } from "../lib/scanner.mjs";
import { clickButton, lineOnScreen, markToasts, waitForLine, waitForToast } from "../lib/screen.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock, waitForWholeShop } from "../lib/shopStock.mjs";
import { PurchasePage } from "../pages/BuyingPages.mjs";
import { DeviceGatePage } from "../pages/DeviceGatePage.mjs";
import { HeaderSyncButton } from "../pages/HeaderSyncButton.mjs";
import { LabelsPage } from "../pages/LabelsPage.mjs";
import { ProductPage } from "../pages/ProductPage.mjs";
import { ProductsPage } from "../pages/ProductsPage.mjs";
import { StockCountPage } from "../pages/StockCountPage.mjs";
import { TillPage } from "../pages/TillPage.mjs";

const { By, until } = webdriver;
const emulator = process.env.BRENVIK_PRINTER_EMULATOR || join(root, "build/packages/print-transport/printer_emulator");
const CHOOSER = "//*[@role='dialog'][.//h2[normalize-space()='Which product is it?']]";

describe("one code on two products", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  let driver;
  /** The pair holding "HNAB12" (`upper`) and "hnab12" (`lower`), and a third product for a second code. */
  let upper;
  let lower;
  let third;
  before(async () => {
    h = await Harness.open("shared-codes");
    program = await h.startProgram("till");
    driver = program.driver;
    await program.resize(1280, 800);
    await signInThroughDouble(program, h.double);
    // The road reads the demo shop's products and stock from this computer's database: a busy machine's
    // first sync may still be bringing them down.
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  const failed = (name) => async (e) => {
    await program.screenshot(name).catch(() => {});
    throw e;
  };

  /** Products of the demo shop whose names start so, stocked at the till's location, without variants, by name. */
  const stocked = (prefix) =>
    tillSql(program, "query_local",
      `SELECT i.id, i.name, i.shop_id FROM inventory i WHERE i.deleted_at IS NULL AND i.is_active = 1 AND i.name LIKE :prefix || '%'
         AND EXISTS (SELECT 1 FROM stock_balance_lc s WHERE s.item_id = i.id AND s.quantity > 3)
         AND NOT EXISTS (SELECT 1 FROM item_options o WHERE o.item_id = i.id AND o.deleted_at IS NULL)
       ORDER BY i.name`, { prefix });

  /** A scanner's burst with nothing focused. */
  const scan = (code) => scannerBurst(driver, code, { blur: true });

  /** The chooser a shared code opens: its products' names, then the one picked. */
  async function choose(name) {
    await driver.wait(until.elementLocated(By.xpath(CHOOSER)), 15000, "the chooser for a shared code");
    const names = await driver.executeScript(
      `return [...document.querySelectorAll('[role=dialog] .shared-code-choice strong')].map((s) => s.innerText.trim());`,
    );
    await driver.findElement(By.xpath(`${CHOOSER}//button[strong[normalize-space()=${JSON.stringify(name)}]]`)).click();
    await driver.wait(async () => (await driver.findElements(By.xpath(CHOOSER))).length === 0, 10000, "the chooser closed");
    return names;
  }

  test("the till, purchases and labels take the product holding the code as scanned, and ask for any other spelling", async () => {
    await (async () => {
      [lower, upper] = await stocked("Air freshener (");
      [third] = await stocked("Batteries (");
      assert.ok(upper && third, "two stocked sizes of air freshener and stocked batteries");
      // As an older version kept them: written into the backend as they are, and sent here by sync.
      await h.double.change("item_barcodes", { id: "shared-upper", shop_id: upper.shop_id, item_id: upper.id, option_id: null, barcode: "HNAB12", is_primary: 0 }, upper.shop_id);
      await h.double.change("item_barcodes", { id: "shared-lower", shop_id: lower.shop_id, item_id: lower.id, option_id: null, barcode: "hnab12", is_primary: 0 }, lower.shop_id);
      const arrived = async () => (await tillSql(program, "query_local", "SELECT barcode FROM item_barcodes WHERE id LIKE 'shared-%' ORDER BY id")).map((r) => r.barcode);
      const till = await new TillPage(driver).open();
      await till.clearCart();
      await till.waitFor(async () => (await arrived()).length === 2, "the shared codes on this till", 60000);

      await till.scan("hnab12");
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === lower.name), `${lower.name} from "hnab12"`, 30000);
      await till.scan("HNAB12");
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === upper.name), `${upper.name} from "HNAB12"`, 30000);
      await till.scan("Hnab12");
      assert.deepEqual(await choose(lower.name), [lower.name, upper.name].sort(), "both products offered, in name order");
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === lower.name && l.qty === 2), `a second ${lower.name} chosen`, 15000);
      assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]).sort(), [[lower.name, 2], [upper.name, 1]].sort());
      await program.screenshot("till-shared-code");
      await till.clearCart();

      const purchase = await new PurchasePage(driver).open();
      await purchase.scan("hnab12");
      await driver.wait(until.elementLocated(By.css(`input[aria-label=${JSON.stringify(`Quantity of ${lower.name}`)}]`)), 20000, `${lower.name} in the purchase from "hnab12"`);
      await purchase.scan("HNAB12");
      await driver.wait(until.elementLocated(By.css(`input[aria-label=${JSON.stringify(`Quantity of ${upper.name}`)}]`)), 20000, `${upper.name} in the purchase from "HNAB12"`);
      await purchase.scan("hNAB12");
      await program.screenshot("purchase-chooser");
      await choose(upper.name);
      await driver.wait(async () => (await driver.findElement(By.css(`input[aria-label=${JSON.stringify(`Quantity of ${upper.name}`)}]`)).getAttribute("value")) === "2", 15000, `a second ${upper.name} chosen`);

      const labels = await new LabelsPage(driver).open();
      await scan("hnab12");
      await driver.wait(until.elementLocated(labels.entry(lower.name)), 15000, `${lower.name} queued from "hnab12"`);
      await scan("Hnab12");
      await choose(upper.name);
      await driver.wait(until.elementLocated(labels.entry(upper.name)), 15000, `${upper.name} queued after the choice`);
      assert.deepEqual((await labels.queue()).map(([name]) => name), [lower.name, upper.name]);
      await program.screenshot("labels-shared-code");
    })().catch(failed("scans-failed"));
  });

  test("the stock count finds a product by each of its codes, and lists both products of a shared code", async () => {
    await (async () => {
      // A second code, added on the product page with "Add barcode".
      const page = await new ProductPage(driver).openEdit(third.id, third.name);
      await page.addBarcode("BAT-SECOND-7");
      await page.save("Saved: ");
      const count = await new StockCountPage(driver).open();
      await count.search("bat-second-7");
      await driver.wait(async () => JSON.stringify((await count.lines()).map((l) => l.name)) === JSON.stringify([third.name]), 10000, "the search by the second code");
      await scan("BAT-SECOND-7");
      await driver.wait(async () => (await count.focusedLine()) === third.name, 15000, `${third.name}'s count box after a scan of its second code`).catch(async (e) => {
        throw new Error(`${e.message}; the screen says ${JSON.stringify(await lineOnScreen(driver, /barcode/))}`);
      });
      const said = await markToasts(driver);
      await scan("Hnab12");
      await waitForToast(driver, said, "HNAB12 is on 2 products. Choose the one you have.", "the count's word on a shared code");
      await driver.wait(async () => JSON.stringify((await count.lines()).map((l) => l.name).sort()) === JSON.stringify([lower.name, upper.name].sort()), 10000, "both lines of the shared code");
      await program.screenshot("count-shared-code");
    })().catch(failed("count-failed"));
  });

  test("the products screen names the shared codes, a price edit of either product saves, and a taken code names its product", async () => {
    await (async () => {
      const products = await new ProductsPage(driver).open();
      await clickButton(driver, "⚠ 1 code is on more than one product");
      await clickButton(driver, `HNAB12: ${[lower.name, upper.name].sort().join(", ")}`);
      await products.waitForRows((ids) => ids.length === 2 && ids.includes(upper.id) && ids.includes(lower.id), "the shared code's products");
      await program.screenshot("products-shared-codes");
      await products.search("");
      const said = await markToasts(driver);
      await scan("hNab12");
      await waitForToast(driver, said, "HNAB12 is on 2 products. Choose the one you have.", "the products screen's word on a shared code");
      await products.waitForRows((ids) => ids.length === 2 && ids.includes(upper.id) && ids.includes(lower.id), "a shared code's scan lists both");

      const page = await new ProductPage(driver).openEdit(upper.id, upper.name);
      await page.type("Selling price", "4100");
      await page.save("Saved: ");
      const [base] = await tillSql(program, "query_local", "SELECT id FROM item_pricing WHERE item_id = :id AND is_base = 1 AND deleted_at IS NULL", { id: upper.id });
      await h.double.waitForRow("item_pricing", base.id, (r) => Number(r.selling_price) === 4100, 30000);

      await page.openEdit(upper.id, upper.name);
      await page.addBarcode("bat-second-7");
      await page.save(`bat-second-7 already belongs to ${third.name}`);
      await program.screenshot("taken-code-named");
      await page.close();
    })().catch(failed("products-failed"));
  });

  /** The shop's live rows of a product's codes on this till, as [code, is_primary], first code first. */
  const codesOf = async (itemId) =>
    (await tillSql(program, "query_local", "SELECT barcode, is_primary FROM item_barcodes WHERE item_id = :id AND deleted_at IS NULL ORDER BY is_primary DESC, barcode", { id: itemId }))
      .map((r) => [r.barcode, Number(r.is_primary)]);

  /** Gives `code` to the product `item` on the shop's side, as an older version kept it, and waits for it on this till. */
  async function olderCode(rowId, item, code) {
    await h.double.change("item_barcodes", { id: rowId, shop_id: item.shop_id, item_id: item.id, option_id: null, barcode: code, is_primary: 0 }, item.shop_id);
    await driver.wait(async () => (await codesOf(item.id)).some(([b]) => b === code), 60000, `${code} on ${item.name} on this till`);
  }

  test("the price checker names the product holding a scanned code as spelt, and neither for a spelling neither holds", async () => {
    let kiosk = null;
    await (async () => {
      const [freshener] = await stocked("Air freshener (carton)");
      const [juice] = await stocked("Apple juice (carton)");
      assert.ok(freshener && juice, "a stocked carton of air freshener and of apple juice");
      await olderCode("hxp-upper", freshener, "HXP-31");
      await olderCode("hxp-lower", juice, "hxp-31");
      // The cashier's role is made the shop's price checker, and the kiosk signs in as the cashier.
      const shop = freshener.shop_id;
      const seed = await h.double.control("GET", "seed");
      const cashier = seed.users.find((u) => u.email === "cashier@shop.test");
      const link = (await h.double.control("GET", "rows?table=user_shop_roles")).rows.find((r) => r.user_id === cashier.id && r.shop_id === shop && r.deleted_at == null);
      assert.ok(link, "the cashier works at the shop");
      await h.double.change("roles", { id: "role-price-checker", shop_id: shop, name: "Price checker", slug: "price_checker", is_system: 0, is_mutable: 1 }, shop);
      await h.double.change("user_shop_roles", { ...link, role_id: "role-price-checker" }, shop);
      kiosk = await h.startProgram("kiosk");
      await kiosk.resize(1280, 800);
      await signInThroughDouble(kiosk, h.double, { email: "cashier@shop.test" }, { gate: "none" });
      // A kiosk's first start sets up as a till's does, which a busy machine draws out.
      await waitForLine(kiosk.driver, "Scan a product", "the price checker's idle screen", 120000);

      const shown = () => kiosk.driver.executeScript(
        `const r = document.querySelector('.price-check-result');
         return r ? { title: r.querySelector('h1').innerText.trim(), price: r.querySelector('.price-check-price')?.innerText.trim() ?? null } : null;`,
      );
      // Each answer differs from the one before it, so the screen is read only once it has changed.
      for (const [code, title, price] of [
        ["hxp-31", juice.name, "₦14,850"],
        ["Hxp-31", "This code is on more than one product", null],
        ["HXP-31", freshener.name, "₦15,400"],
      ]) {
        await scannerBurst(kiosk.driver, code, { blur: true });
        // An answer stays up for seconds, then the idle screen comes back: every answer seen is told.
        let last = null;
        const seen = new Set();
        await kiosk.driver.wait(async () => {
          last = await shown();
          if (last) seen.add(JSON.stringify(last));
          return last?.title === title;
        }, 20000).catch(() => {
          throw new Error(`a scan of ${code} showed ${[...seen].join(", ") || "no answer"}, not ${title}`);
        });
        assert.deepEqual(last, { title, price }, `the price checker's answer to ${code}`);
        await kiosk.screenshot(`price-checker-${code}`);
      }
    })().catch(async (e) => {
      await kiosk?.screenshot("price-checker-failed").catch(() => {});
      throw e;
    });
    if (kiosk) {
      h.programs.splice(h.programs.indexOf(kiosk), 1);
      await kiosk.stop();
    }
  });

  /** A button of the long product form, brought to the middle of the window (clear of the sticky bars) and pressed. */
  async function pressOnForm(label) {
    const button = await driver.wait(until.elementLocated(By.css(`button[aria-label=${JSON.stringify(label)}]`)), 10000, `no button "${label}"`);
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
    await clickButton(driver, label);
  }

  test("the product form refuses a code two products hold in two spellings naming the one holding it as typed, else both", async () => {
    await (async () => {
      const [freshener] = await stocked("Air freshener (carton)");
      const [juice] = await stocked("Apple juice (carton)");
      await olderCode("hxc-upper", freshener, "HXC-123");
      await olderCode("hxc-lower", juice, "hxc-123");
      const [batteries] = await stocked("Batteries (");
      const page = await new ProductPage(driver).openEdit(batteries.id, batteries.name);
      await page.addBarcode("hxc-123");
      await page.save(`hxc-123 already belongs to ${juice.name}`);
      await pressOnForm("Remove hxc-123");
      await page.addBarcode("Hxc-123");
      await page.save(`Hxc-123 already belongs to ${freshener.name} and ${juice.name}`);
      await program.screenshot("taken-code-names-both");
      await page.close();
    })().catch(failed("taken-code-failed"));
  });

  test("a code two products hold in two spellings made one's first code saves in its own spelling, and that product's label sells it", { skip: existsSync(emulator) ? false : `${emulator} is not built` }, async () => {
    await (async () => {
      const [freshener] = await stocked("Air freshener (carton)");
      const [juice] = await stocked("Apple juice (carton)");
      await olderCode("hxc-upper", freshener, "HXC-123");
      await olderCode("hxc-lower", juice, "hxc-123");

      // The juice's own "hxc-123" made its first code: saved in its own spelling, the air freshener's untouched.
      const juiceCodes = await codesOf(juice.id);
      const edit = await new ProductPage(driver).openEdit(juice.id, juice.name);
      const listed = () => driver.executeScript(`return [...document.querySelectorAll('.product-page-barcodes li > span')].map((s) => s.innerText.trim());`);
      for (let at = (await listed()).indexOf("hxc-123"); at > 0; at--) {
        await pressOnForm("Move hxc-123 up");
        await driver.wait(async () => (await listed()).indexOf("hxc-123") === at - 1, 5000, "hxc-123 one place up");
      }
      await edit.save("Saved: ");
      await driver.wait(async () => JSON.stringify((await codesOf(juice.id))[0]) === JSON.stringify(["hxc-123", 1]), 15000, "hxc-123 the juice's first code");
      assert.deepEqual((await codesOf(juice.id)).map(([b]) => b).sort(), juiceCodes.map(([b]) => b).sort(), "the juice's codes as they were spelt");
      assert.ok((await codesOf(freshener.id)).some(([b]) => b === "HXC-123"), "the air freshener keeps HXC-123");
      await h.double.waitForRow("item_barcodes", "hxc-lower", (r) => r.barcode === "hxc-123" && Number(r.is_primary) === 1, 30000);

      // The juice's label carries its code as it holds it.
      const jobsDir = join(h.tmp, "shared-code-labels");
      const port = await startEmulator(emulator, "127.0.0.23", 0, jobsDir, join(h.tmp, "shared-code-labels.log"));
      await driver.executeScript(
        "localStorage.setItem('brenvik_receipt_printer_v1', JSON.stringify({ target: { kind: 'network', address: arguments[0] }, label: 'Label printer', paperMm: 58 }));",
        `127.0.0.23:${port}`,
      );
      const labels = await new LabelsPage(driver).open();
      assert.deepEqual(await labels.queue(), [], "an empty queue");
      await labels.add("Apple juice", juice.name);
      const toasts = await markToasts(driver);
      await labels.print("Print 1 label");
      await waitForToast(driver, toasts, "1 label printed", "the run's toast");
      const job = await waitFor("the label's job", () => printedJobs(jobsDir)[0] ?? null);
      const picture = jobPicture(job);
      mkdirSync(h.screenshotDir, { recursive: true });
      writeFileSync(join(h.screenshotDir, "shared-code-label.png"), pngOf(picture.rows, picture.width));
      const printed = printedCode128(picture);
      assert.equal(printed, "hxc-123", "the label's bars");

      // A scan of the label at the till sells the juice.
      const till = await new TillPage(driver).open();
      await till.clearCart();
      await till.scan(printed);
      await till.waitFor(async () => (await till.cartLines()).length > 0, `a product from a scan of ${printed}`, 30000);
      assert.deepEqual((await till.cartLines()).map((l) => [l.name, l.qty]), [[juice.name, 1]]);
      await program.screenshot("label-scan-sells-its-product");
      await till.clearCart();
    })().catch(failed("label-failed"));
  });

  test("two tills give one code to two products offline: the shop keeps the first, the other till takes its own back and says why", async () => {
    await (async () => {
      const [juice] = await stocked("Apple juice (");
      assert.ok(juice, "a stocked apple juice");
      // Till A: a second computer of the shop.
      const a = await h.startProgram("till-a");
      await a.resize(1280, 800);
      await signInThroughDouble(a, h.double);
      // Till A is set up before it goes offline, as a shop's tills are: one product's row says only
      // that its table came, and a first download cut short leaves the till half set up.
      await waitForWholeShop(a, upper.shop_id, 120000);

      // Both offline: neither hears of the other's code.
      await h.double.fault({ route: "*", kind: "drop" });
      await h.double.control("POST", "realtime/drop", { mode: "terminate" });
      const pageA = await new ProductPage(a.driver).openEdit(upper.id, upper.name);
      await pageA.addBarcode("HXR-601");
      await pageA.save("Saved: ");
      const headerA = new HeaderSyncButton(a.driver);
      await a.driver.wait(async () => /not sent yet$/.test((await headerA.name()) ?? ""), 60000, "till A's code waiting to be sent");
      const page = await new ProductPage(driver).openEdit(juice.id, juice.name);
      await page.addBarcode("hxr-601");
      await page.type("Selling price", "1725");
      await page.save("Saved: ");
      const header = new HeaderSyncButton(driver);
      await driver.wait(async () => /not sent yet$/.test((await header.name()) ?? ""), 60000, "till B's code and price waiting to be sent");

      // Till B is closed for the night; till A is back online first and its code reaches the shop.
      h.programs.splice(h.programs.indexOf(program), 1);
      await program.stop();
      await h.double.clearFaults();
      await headerA.open();
      await headerA.sendNow().catch(() => {});
      const theirs = await waitFor("till A's code on the double", async () =>
        (await h.double.control("GET", "rows?table=item_barcodes")).rows.find((r) => r.barcode === "HXR-601" && r.deleted_at == null), 90000);
      assert.equal(theirs.item_id, upper.id);
      await headerA.close();

      // Till B opens again and sends what it kept: the shop refuses its code and takes its price.
      program = await h.startProgram("till");
      driver = program.driver;
      await program.resize(1280, 800);
      await new DeviceGatePage(driver).skipOwnerPrompt();
      const header2 = new HeaderSyncButton(driver);
      await header2.waitForName("1 refused", 90000);
      await header2.open();
      await waitForLine(driver, `hxr-601 was not added to ${juice.name}: hxr-601 already belongs to ${upper.name}`, "the refused code named in the sync panel");
      await program.screenshot("code-refused");
      await header2.close();
      const [price] = await tillSql(program, "query_local", "SELECT id FROM item_pricing WHERE item_id = :id AND is_base = 1 AND deleted_at IS NULL", { id: juice.id });
      await h.double.waitForRow("item_pricing", price.id, (r) => Number(r.selling_price) === 1725, 30000);

      // Till B holds what the shop holds: its own row is gone and till A's is in force, so a scan sells
      // till A's product here too.
      const held = "SELECT id, item_id FROM item_barcodes WHERE barcode_form(barcode) = 'HXR-601' AND deleted_at IS NULL";
      let rows = null;
      const only = (list) => list.length === 1 && list[0].id === theirs.id && list[0].item_id === upper.id;
      await driver.wait(async () => only((rows = await tillSql(program, "query_local", held))), 30000).catch(() => {
        throw new Error(`till B holds ${JSON.stringify(rows)} for HXR-601, not only till A's ${theirs.id} on ${upper.id}`);
      });
      const till = await new TillPage(driver).open();
      await till.scan("HXR-601");
      await till.waitFor(async () => (await till.cartLines()).some((l) => l.name === upper.name), `${upper.name} from "HXR-601" on till B`, 30000);
      assert.deepEqual((await till.cartLines()).map((l) => l.name), [upper.name]);
      await program.screenshot("refused-code-sells-the-shops");
    })().catch(failed("refused-failed"));
  });
});
