// An owner builds a restock list from the purchase cart, imports the list into the emptied cart,
// buys from a wholesaler paying part and owing the rest (a quantity, a unit cost and an amount that are
// no number kept as typed and refused first, the totals showing none meanwhile), pays the wholesaler
// part of what is owed,
// and records an expense and deletes it; the double holds each step's rows. A product scanned while a
// product's "Add" has the focus joins the cart, and the scanner's Enter adds nothing more; two codes
// scanned into the search in a row each add their product and leave nothing in the search.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { tillSql } from "../lib/native.mjs";
import { writeThroughPage } from "../lib/page_rows.mjs";
import { controlsUnderToasts } from "../lib/layout.mjs";
import { clickButton, screenLines, tapToast, waitForLine, waitForNoLine } from "../lib/screen.mjs";
import { keyboardScan } from "../lib/scanner.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { find } from "../lib/find.mjs";
import { ExpensesPage, PurchasePage, SuppliersPage } from "../pages/BuyingPages.mjs";

const WHOLESALER = "Adebayo Wholesale";
const CASH = "Cash drawer";

describe("buying", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let program;
  let owner;

  before(async () => {
    h = await Harness.open("buying");
    program = await h.startProgram("office");
    await program.resize(1280, 900);
    owner = await signInThroughDouble(program, h.double);
    // The first test picks a product from this computer's own rows, which the first sync may still be bringing down.
    await waitForShopStock(program, h.double);
  });
  after(async () => h?.close());

  const rows = async (table, keep) => (await h.double.control("GET", `rows?table=${table}`)).rows.filter(keep);
  /** Waits until the double holds rows of `table` that `keep` picks and `check` accepts; answers them. */
  async function waitForRows(table, keep, check, what) {
    let last = [];
    await program.driver.wait(async () => check((last = await rows(table, keep))), 30000).catch(() => {
      throw new Error(`${what}: the double holds ${JSON.stringify(last)}`);
    });
    return last;
  }

  test("a purchase from a restock list, owing paid in part, and an expense taken back", async () => {
    const [item] = await tillSql(
      program,
      "query_local",
      `SELECT i.id AS id, i.shop_id AS shop_id, i.name AS name, p.cost_price AS cost FROM inventory i
       JOIN item_pricing p ON p.item_id = i.id AND p.is_base = 1
       WHERE i.deleted_at IS NULL AND i.is_active = 1 AND i.has_options = 0 AND p.cost_price > 0 ORDER BY i.name LIMIT 1`,
    );
    const shopId = item.shop_id;
    const [cash] = await rows("shop_payment_methods", (m) => m.shop_id === shopId && m.name === CASH);
    const [wholesaler] = await rows("suppliers", (s) => s.shop_id === shopId && s.name === WHOLESALER);
    // The drawer holds a day's takings, so the money paid out below is there to pay.
    await writeThroughPage(program, "transactions", {
      id: "float-1", shop_id: shopId, type: "sale", amount: 100000, payment_method_id: cash.id, payment_method_type_id: cash.type_id, created_by: owner.user.id,
    });

    // A list built from the cart; the cart is emptied, and the list's "Import" fills it again.
    const buy = await new PurchasePage(program.driver).open();
    await buy.add(item.name);
    // A quantity with a letter in it is kept as typed and refused, never read as another number.
    await buy.setQuantity(item.name, "6a");
    await waitForLine(program.driver, "Whole numbers only", "the quantity's refusal");
    await buy.setQuantity(item.name, 6);
    await waitForNoLine(program.driver, "Whole numbers only", "the refusal once fixed", 5000);
    await buy.saveCartAsList();
    await program.screenshot("list-saved");
    const [list] = await tillSql(program, "query_local", "SELECT title FROM purchase_wishlist WHERE deleted_at IS NULL ORDER BY created_at DESC LIMIT 1");
    await buy.remove(item.name);
    await buy.importList(list.title);
    await program.driver.wait(async () => (await buy.quantityOf(item.name).catch(() => "")) === "6", 30000, "the list did not fill the cart");

    // The unit cost is read as an amount and the totals stand on the boxes as typed: 1,500 is fifteen
    // hundred, and a cost or a quantity that is no number is refused beside its box and leaves no
    // figure (1,500 once gave a total of 0, and 2.5 a total from its first key).
    const naira = (total) => Number(String(total).replace(/[^\d.]/g, ""));
    await buy.setUnitCost(item.name, "1,500");
    await program.driver.wait(async () => naira((await buy.totals()).total) === 9000, 10000, "the total at 1,500 a unit");
    await buy.setUnitCost(item.name, "5%");
    await waitForLine(program.driver, "Type the unit cost as an amount, like 1500", "the cost's refusal");
    assert.deepEqual(await buy.totals(), { items: "6", total: "—" });
    await program.screenshot("cost-refused");
    await buy.setUnitCost(item.name, String(item.cost));
    await buy.setQuantity(item.name, "2.5");
    await waitForLine(program.driver, "Whole numbers only", "the quantity's refusal");
    assert.deepEqual(await buy.totals(), { items: "—", total: "—" });
    await buy.setQuantity(item.name, 6);
    await waitForNoLine(program.driver, "Whole numbers only", "the refusal once fixed", 5000);

    const total = 6 * item.cost;
    assert.equal(naira((await buy.totals()).total), total);
    const paid = Math.floor(total / 3);
    await buy.pickSupplier(WHOLESALER);
    // An amount written with a decimal comma is no amount: kept, said so, and the purchase waits for it.
    await buy.pay("1.000,50");
    await waitForLine(program.driver, "Type the amount as a number, like 1500 or 1500.50", "the amount's refusal");
    await clickButton(program.driver, "Complete purchase");
    await program.driver.wait(async () => (await screenLines(program.driver)).filter((l) => l === "Type the amount as a number, like 1500 or 1500.50").length === 2, 5000,
      "the purchase held back with the same words");
    await program.screenshot("amount-refused");
    assert.equal(await buy.quantityOf(item.name), "6", "the cart still waits, not recorded");
    await buy.pay(paid);
    await program.screenshot("purchase-ready");
    await buy.complete();
    await program.screenshot("purchase-done");

    const [purchase] = await waitForRows("purchases", (p) => p.shop_id === shopId && p.supplier_id === wholesaler.id && !p.deleted_at, (ps) => ps.length === 1, "the purchase");
    assert.deepEqual([purchase.total_cost, purchase.amount_paid, purchase.amount_due], [total, paid, total - paid]);
    const batches = await waitForRows("stock_batches", (b) => b.item_id === item.id && b.batch_source === "purchase", (bs) => bs.length === 1, "the purchase's batch");
    assert.deepEqual([batches[0].qty_initial, batches[0].cost], [6, item.cost]);

    // Part of what is owed, paid on the suppliers screen.
    const part = Math.floor((total - paid) / 2);
    const suppliers = await new SuppliersPage(program.driver).open();
    await suppliers.openOwing(WHOLESALER);
    await suppliers.pay(part, CASH, () => program.screenshot("supplier-pay"));
    await program.screenshot("supplier-paid");
    const payments = await waitForRows(
      "transactions",
      (t) => t.purchase_id === purchase.id && t.type === "purchase" && !t.deleted_at,
      (ts) => ts.length === 2,
      "the purchase's two payments",
    );
    assert.deepEqual(payments.map((t) => t.amount).sort((a, b) => a - b), [paid, part].sort((a, b) => a - b));
    await waitForRows("purchases", (p) => p.id === purchase.id, ([p]) => p?.amount_paid === paid + part && p?.amount_due === total - paid - part, "the purchase's owing after the payment");

    // An expense, then its deletion: the money goes back to the drawer through a reversal.
    const expenses = await new ExpensesPage(program.driver).open();
    await expenses.add({ reason: "Generator diesel", cost: 2500, from: CASH }, () => program.screenshot("expense-form"));
    await program.screenshot("expense-added");
    await expenses.delete("Generator diesel");
    await program.screenshot("expense-deleted");
    const [expense] = await waitForRows("expenses", (e) => e.shop_id === shopId, (es) => es.length === 1 && !!es[0].deleted_at, "the deleted expense");
    const money = await waitForRows("transactions", (t) => t.expense_id === expense.id, (ts) => ts.length === 2, "the expense's payment and reversal");
    const [spent, back] = ["expense", "reversal"].map((type) => money.find((t) => t.type === type));
    assert.ok(spent && back, JSON.stringify(money));
    assert.deepEqual([spent.amount, spent.payment_method_id, back.amount, back.reversed_tx_id], [2500, cash.id, 2500, spent.id]);
  });

  test("at 800x600 a toast on the purchase screen covers none of its controls, a tap on it adds nothing, and a scan with the drawer open joins it", async () => {
    const NONE = "No product with this barcode";
    await program.resize(800, 600);
    try {
      const buy = await new PurchasePage(program.driver).open();
      await waitForLine(program.driver, /^Add$/, "the products to add");
      await buy.scan("NO-SUCH-CODE-1");
      await waitForLine(program.driver, NONE, "the scan's toast");
      assert.deepEqual(await controlsUnderToasts(program.driver), [], "what the toast lies over");
      await program.screenshot("purchases-toast-800x600");
      await tapToast(program.driver, NONE);
      await waitForNoLine(program.driver, NONE, "the toast after a tap on it", 2000);
      await buy.openDrawer();
      await waitForLine(program.driver, "Add products to start a purchase", "the purchase still empty");
      // The drawer is the screen's own cart: a product scanned while it is open joins it.
      const beans = (await h.double.control("GET", "rows?table=inventory")).rows.find((r) => r.name === "Beans (medium)");
      const [code] = await rows("item_barcodes", (b) => b.item_id === beans.id && !b.deleted_at);
      await buy.scan(code.barcode);
      await program.driver.wait(async () => (await buy.quantityOf(beans.name).catch(() => "")) === "1", 15000, "a product scanned with the purchase drawer open did not join it");
      await program.screenshot("purchases-drawer-scanned-800x600");
      await buy.remove(beans.name);
    } catch (e) {
      await program.screenshot("failed-purchases-toast").catch(() => {});
      throw e;
    } finally {
      await program.resize(1280, 900);
    }
  });

  test("a product scanned while another's Add has the focus joins the cart; the focused Add is not pressed again", async () => {
    const inventory = (await h.double.control("GET", "rows?table=inventory")).rows;
    const [added, scanned] = ["Rice (small)", "Beans (medium)"].map((name) => inventory.find((r) => r.name === name));
    const [code] = await rows("item_barcodes", (b) => b.item_id === scanned.id && !b.deleted_at);
    const buy = await new PurchasePage(program.driver).open();
    await buy.add(added.name);
    await keyboardScan(h, program, code.barcode);
    await program.driver.wait(async () => (await buy.quantityOf(scanned.name).catch(() => "")) === "1", 15000, "the scanned product did not join the cart");
    await program.screenshot("purchases-scanned-with-add-focused");
    assert.equal(await buy.quantityOf(added.name), "1", "the focused Add was pressed by the scanner's Enter");
  });

  test("two codes scanned one after the other into the search each add their product, and leave the search empty", async () => {
    const inventory = (await h.double.control("GET", "rows?table=inventory")).rows;
    const goods = [];
    for (const name of ["Beans (medium)", "Rice (medium)"]) {
      const item = inventory.find((r) => r.name === name);
      const [code] = await rows("item_barcodes", (b) => b.item_id === item?.id && !b.deleted_at);
      assert.ok(code, `the demo shop has a barcode for ${name}`);
      goods.push({ name, code: code.barcode });
    }
    const buy = await new PurchasePage(program.driver).open();
    const quantity = async (name) => Number((await buy.quantityOf(name).catch(() => "")) || 0);
    const before = await Promise.all(goods.map((g) => quantity(g.name)));
    const search = await program.driver.findElement(find.field("Search products"));
    await search.click();
    for (const g of goods) await keyboardScan(h, program, g.code);
    await program.driver
      .wait(async () => (await Promise.all(goods.map((g, i) => quantity(g.name).then((q) => q === before[i] + 1)))).every(Boolean), 15000)
      .catch(async () => {
        throw new Error(`each scan adds its product once: ${JSON.stringify(await Promise.all(goods.map((g) => quantity(g.name))))} after ${JSON.stringify(before)}; the search reads "${await search.getAttribute("value")}"`);
      });
    await program.screenshot("purchases-two-scans-into-search");
    assert.equal(await search.getAttribute("value"), "", "no code left in the search");
    assert.ok(!(await screenLines(program.driver)).includes("No product with this barcode"), "no code refused");
  });
});
