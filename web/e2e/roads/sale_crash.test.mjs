// The till killed outright (SIGKILL) at random moments while it records a stream of sales and pushes
// them, the last time started again before the system has finished ending it. After every restart
// each sale is whole (its lines, stock movements, payment and outbox rows all there) or absent, every
// sale the page had finished is there, and once the till has caught up the double holds exactly the
// till's sales, each once: its stock drawn down by what was sold, no more.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { Harness, missingForScreens } from "../lib/harness.mjs";
import { programPid, waitFor } from "../lib/children.mjs";
import { waitForShopStock } from "../lib/shopStock.mjs";
import { signInThroughDouble } from "../lib/session.mjs";
import { DashboardHeader } from "../pages/DashboardHeader.mjs";
import { PageFrame } from "../pages/PageFrame.mjs";
import { SyncOverlay } from "../pages/SyncOverlay.mjs";

const ROUNDS = 5;
const SALES_PER_STREAM = 200;

async function query(till, sql) {
  const answer = await till.driver.executeScript(
    `return window.__BRENVIK__.invoke("query_local", { sql: arguments[0], params: {} })
       .then((rows) => ({ rows }), (e) => ({ error: String(e && e.message || e) }));`,
    sql,
  );
  if (answer.error) throw new Error(`${sql}: ${answer.error}`);
  return answer.rows;
}

// Every way a sale could be partly there: counted per sale, and rows whose sale is missing.
const BROKEN_SALES = `
  SELECT s.id, s.quantity,
    (SELECT COUNT(*) FROM sold_items i WHERE i.sales_id = s.id) AS lines,
    (SELECT COUNT(*) FROM stock_ledger l WHERE l.ref_id = s.id AND l.reason = 'sale') AS moves,
    (SELECT COUNT(*) FROM transactions t WHERE t.sales_id = s.id) AS payments
  FROM sales s
  WHERE (SELECT COUNT(*) FROM sold_items i WHERE i.sales_id = s.id) <> s.quantity
     OR (SELECT COUNT(*) FROM stock_ledger l WHERE l.ref_id = s.id AND l.reason = 'sale') <> s.quantity
     OR (SELECT COUNT(*) FROM transactions t WHERE t.sales_id = s.id) <> 1`;
const ORPHANS = `
  SELECT 'sold_items' AS t, id FROM sold_items WHERE sales_id NOT IN (SELECT id FROM sales)
  UNION ALL SELECT 'stock_ledger', id FROM stock_ledger WHERE reason = 'sale' AND ref_id NOT IN (SELECT id FROM sales)
  UNION ALL SELECT 'transactions', id FROM transactions WHERE sales_id IS NOT NULL AND sales_id NOT IN (SELECT id FROM sales)`;
// Each row of a sale has exactly one outbox row.
const OUTBOX_GAPS = `
  SELECT r.id, (SELECT COUNT(*) FROM sync_outbox o WHERE o.row_id = r.id) AS n FROM (
    SELECT id FROM sales UNION ALL SELECT id FROM sold_items
    UNION ALL SELECT id FROM stock_ledger WHERE reason = 'sale' UNION ALL SELECT id FROM transactions
  ) r WHERE (SELECT COUNT(*) FROM sync_outbox o WHERE o.row_id = r.id) <> 1`;

describe("sales through crashes", { skip: missingForScreens() ?? false }, () => {
  /** @type {Harness} */
  let h;
  let shop;
  let owner;
  /** @type {{ item: string, left: number }[]} */
  let stocked;
  let cash;
  let location;
  before(async () => {
    h = await Harness.open("sale-crash");
    shop = (await h.double.control("GET", "seed")).shops[0];
    const batches = (await h.double.control("GET", "rows?table=stock_batches")).rows;
    stocked = batches.filter((b) => b.qty_remaining >= 20).map((b) => ({ item: b.item_id, batch: b.id, start: b.qty_remaining }));
    location = batches[0].location_id;
    cash = (await h.double.control("GET", "rows?table=shop_payment_methods")).rows.find((m) => m.is_default === 1);
  });
  after(async () => {
    await h?.close();
  });

  let next = 0;
  function sales(n) {
    return Array.from({ length: n }, () => {
      const a = stocked[next++ % stocked.length];
      const b = stocked[next++ % stocked.length];
      return {
        p_user_id: owner.user.id, p_customer_id: null, p_location_id: location, p_subtotal: 300, p_discount: 0,
        p_tax_amount: 0, p_deposit_amount: 300, p_due_on: null,
        p_payments: [{ methodId: cash.id, methodTypeId: cash.type_id, amount: 300 }],
        p_sold_items: [
          { p_item_id: a.item, p_quantity: 1, p_total_price: 100, p_tax_mode_used: "none" },
          { p_item_id: b.item, p_quantity: 1, p_total_price: 200, p_tax_mode_used: "none" },
        ],
      };
    });
  }

  async function startTill(first) {
    const till = await h.startProgram("till");
    if (first) {
      owner = await signInThroughDouble(till, h.double);
      await new PageFrame(till.driver).waitForAnyPage(90000);
      // Whether or not the first-download card was still up when looked for, the shop is set up
      // once it has gone and the stock below has arrived.
      await new SyncOverlay(till.driver).waitUntilShopIsSetUp(90000);
      // The stock arrives with the catalogue, after the shop is set up: sell once it is all here.
      await waitForShopStock(till, h.double);
    }
    await new DashboardHeader(till.driver).waitForShop(shop.name, 90000);
    return till;
  }

  async function crash(till) {
    const pid = programPid(till.service.pid);
    process.kill(pid, "SIGKILL");
    h.programs.splice(h.programs.indexOf(till), 1);
    await till.service.stop();
  }

  /**
   * The till started again while the killed one is still being ended, as a loaded machine draws out:
   * its socket, which tells a later start that a till is running, still takes connections but nothing
   * answers. Held stopped until the new start has reached it, then killed: the new start must come up
   * in its place. Answers the new till.
   */
  async function crashWhileRestarting(till) {
    const pid = programPid(till.service.pid);
    process.kill(pid, "SIGSTOP");
    h.programs.splice(h.programs.indexOf(till), 1);
    const socket = join(till.runtimeDir, "com.brenvik.pos.sock");
    // The socket's own line and, once a start has connected, that connection's, both under its path.
    const reached = () => readFileSync("/proc/net/unix", "utf8").split("\n").filter((l) => l.endsWith(` ${socket}`)).length > 1;
    const next = startTill(false);
    next.catch(() => {}); // answered below
    try {
      await waitFor("the new start to reach the killed till's socket", reached, 120000);
    } finally {
      process.kill(pid, "SIGKILL");
      await till.service.stop();
    }
    return next;
  }

  async function assertWholeOrAbsent(till, finished) {
    assert.deepEqual(await query(till, BROKEN_SALES), []);
    assert.deepEqual(await query(till, ORPHANS), []);
    assert.deepEqual(await query(till, OUTBOX_GAPS), []);
    const ids = new Set((await query(till, "SELECT id FROM sales")).map((r) => r.id));
    const lost = finished.filter((id) => !ids.has(id));
    assert.deepEqual(lost, [], "sales the page had finished are gone");
    return ids;
  }

  test("every sale is whole or absent after each kill, and reaches the double once", async (t) => {
    let till = await startTill(true);
    const finished = [];
    for (let round = 0; round < ROUNDS; round++) {
      await till.driver.executeScript(
        `const hooks = window.__brenvikAutomation;
         const stream = window.__saleStream = { done: [], error: null };
         (async () => {
           for (const sale of arguments[0]) {
             try { stream.done.push((await hooks.recordSale(sale)).sale_id); }
             catch (e) { stream.error = String(e && e.message || e); return; }
           }
         })();`,
        sales(SALES_PER_STREAM),
      );
      // Somewhere in the stream: after a few sales, before the last.
      await till.driver.sleep(300 + Math.floor(Math.random() * 2500));
      const stream = await till.driver.executeScript("return window.__saleStream;");
      assert.equal(stream.error, null);
      finished.push(...stream.done);
      if (round < ROUNDS - 1) {
        await crash(till);
        till = await startTill(false);
      } else {
        till = await crashWhileRestarting(till);
      }
      const ids = await assertWholeOrAbsent(till, finished);
      assert.ok(ids.size > 0, "no sale was recorded before the kill");
      t.diagnostic(`round ${round + 1}: ${stream.done.length} of ${SALES_PER_STREAM} finished before the kill, ${ids.size} sales on the till after it`);
    }

    // Caught up: nothing left to send, nothing refused.
    await waitFor("the outbox to empty", async () => {
      const [{ n }] = await query(till, "SELECT COUNT(*) AS n FROM sync_outbox WHERE status IN ('pending', 'syncing')");
      return n === 0;
    }, 90000);
    assert.deepEqual(await query(till, "SELECT status, table_name, row_id, issue_type FROM sync_outbox WHERE status <> 'synced'"), []);
    const local = await assertWholeOrAbsent(till, finished);

    const server = (name) => h.double.control("GET", `rows?table=${name}`).then((a) => a.rows.filter((r) => r.shop_id === shop.id));
    const serverSales = await server("sales");
    assert.deepEqual(new Set(serverSales.map((s) => s.id)), local);
    const serverLines = await server("sold_items");
    const serverMoves = (await server("stock_ledger")).filter((l) => l.reason === "sale");
    assert.equal(serverLines.length, local.size * 2);
    assert.equal(serverMoves.length, local.size * 2);

    // Each movement drew its batch once: what is left is what was there less what the till sold.
    const sold = new Map();
    for (const r of await query(till, "SELECT item_id, SUM(quantity) AS q FROM sold_items GROUP BY item_id")) sold.set(r.item_id, r.q);
    const batches = new Map((await server("stock_batches")).map((b) => [b.id, b.qty_remaining]));
    for (const s of stocked) assert.equal(batches.get(s.batch), s.start - (sold.get(s.item) ?? 0), `batch of ${s.item}`);
    await till.screenshot("after-crashes");
  });
});
