// Recording a sale in the real program (checks, batch costing, the write path's transaction with its
// outbox rows) against the bare SQL transaction that writes the same sale's rows, both from the till
// window's page through the same bridge, with 100,000 products in the shop. Prints medians and p95
// of each and their ratios. The web view draws as a person's without a GPU does (`PERSON_RENDERING`). Needs the builds (program, double, web) and Xvfb:
//   node bench/saleRecord.program.mjs   (SALE_RUNS, default 100; SALE_PRODUCTS, default 100000;
//   SALE_SETTLE_MS, a pause before each timing for the screens to settle, default 0; SALE_PUSH=off keeps the engine from pushing;
//   the till is opened from the side menu first, as a cashier stands at it; SALE_SCREEN=home stays on the home page, whose
//   overview reads again after every sale;
//   by default each sale is recorded after its facts were read ahead, untimed, as the pay sheet reads them when it opens
//   (the only way the till records a sale); SALE_PATH=unread records at once, before any read, as a press would that
//   came within the few milliseconds the sheet's read takes;
//   SALE_PATH=checkout times "Complete sale" to "Sale done" instead: the pay sheet's summary, the sale request and
//   receipt snapshot, recording, the confirmation, the chime and the receipt's hand-off; the sheet reads the sale's facts
//   ahead as it opens, SALE_AHEAD=off presses at once, before that read)
import { Harness, PERSON_RENDERING, missingForScreens } from "../e2e/lib/harness.mjs";
import { invokeNative } from "../e2e/lib/native.mjs";
import { signInThroughDouble } from "../e2e/lib/session.mjs";
import { waitForShopStock } from "../e2e/lib/shopStock.mjs";
import { DashboardHeader } from "../e2e/pages/DashboardHeader.mjs";
import { PageFrame } from "../e2e/pages/PageFrame.mjs";
import { SyncOverlay } from "../e2e/pages/SyncOverlay.mjs";
import { TillPage } from "../e2e/pages/TillPage.mjs";

const RUNS = Number(process.env.SALE_RUNS ?? 100);
const PRODUCTS = Number(process.env.SALE_PRODUCTS ?? 100_000);
const SETTLE_MS = Number(process.env.SALE_SETTLE_MS ?? 0);
const CHECKOUT = process.env.SALE_PATH === "checkout";
const AHEAD = process.env.SALE_PATH !== "unread";
const READ_AHEAD = process.env.SALE_AHEAD !== "off";
const AT_TILL = process.env.SALE_SCREEN !== "home";

const missing = missingForScreens();
if (missing) {
  console.error(`cannot run: ${missing}`);
  process.exit(2);
}

const h = await Harness.open("bench-sale-record");
try {
  const shop = (await h.double.control("GET", "seed")).shops[0];
  const location = (await h.double.control("GET", "rows?table=shop_locations")).rows[0].id;
  const cash = (await h.double.control("GET", "rows?table=shop_payment_methods")).rows.find((m) => m.is_default === 1);
  const till = await h.startProgram("till", { env: PERSON_RENDERING });
  const owner = await signInThroughDouble(till, h.double);
  await new PageFrame(till.driver).waitForAnyPage(90000);
  await new SyncOverlay(till.driver).waitUntilShopIsSetUp(90000);
  await new DashboardHeader(till.driver).waitForShop(shop.name, 90000);
  const invoke = (cmd, args) => invokeNative(till, cmd, args);
  await waitForShopStock(till, h.double);

  // The shop's catalogue grown to PRODUCTS items, each with confirmed stock in one batch.
  const bulk = (sql) => invoke("execute_local", { sql, params: { shop: shop.id, loc: location, who: owner.user.id, n: PRODUCTS } });
  const numbers = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < :n)";
  await bulk(`INSERT INTO inventory (id, name, shop_id, created_by) ${numbers} SELECT 'bench-item-' || n, 'Bench product ' || n, :shop, :who FROM c`);
  await bulk(`INSERT INTO item_pricing (id, shop_id, item_id, cost_price, selling_price, is_base) ${numbers} SELECT 'bench-price-' || n, :shop, 'bench-item-' || n, 40, 100, 1 FROM c`);
  await bulk(`INSERT INTO stock_ledger (id, shop_id, item_id, location_id, delta, reason, created_by, sync_seq) ${numbers} SELECT 'bench-open-' || n, :shop, 'bench-item-' || n, :loc, 1000, 'opening_stock', :who, 1 FROM c`);
  await bulk(`INSERT INTO stock_batches (id, shop_id, item_id, location_id, batch_source, qty_initial, qty_remaining, cost, expiry_date, source_ledger_id, sync_seq) ${numbers} SELECT 'bench-batch-' || n, :shop, 'bench-item-' || n, :loc, 'purchase', 1000, 1000, 40, '2027-0' || (1 + n % 9) || '-01', 'bench-open-' || n, 1 FROM c`);

  if (AT_TILL) await new TillPage(till.driver).openFromMenu();

  // With SALE_PUSH=off the double refuses pushes, so the engine backs off and stays out of the way.
  if (process.env.SALE_PUSH === "off") await h.double.fault({ route: "push", kind: "fail", status: 503 });
  await till.driver.manage().setTimeouts({ script: 600_000 });
  const out = await till.driver.executeAsyncScript(
    `const [runs, products, ctx, done] = arguments;
     (async () => {
       const hooks = window.__brenvikAutomation;
       const invoke = window.__BRENVIK__.invoke;
       const item = (k) => 'bench-item-' + (1 + ((k * 7919) % products));
       const sale = (k) => ({
         p_user_id: ctx.user, p_customer_id: null, p_location_id: ctx.loc, p_subtotal: 300, p_discount: 0, p_tax_amount: 0,
         p_deposit_amount: 300, p_due_on: null, p_payments: [{ methodId: ctx.cash, methodTypeId: ctx.cashType, amount: 300 }],
         p_sold_items: [
           { p_item_id: item(2 * k), p_quantity: 2, p_total_price: 200, p_tax_mode_used: "none" },
           { p_item_id: item(2 * k + 1), p_quantity: 1, p_total_price: 100, p_tax_mode_used: "none" },
         ],
       });
       // The same rows as one bare transaction: no checks, no costing reads, no outbox rows. Its products
       // are half the catalogue away from the recorded sale's: whichever of the two went second on the
       // same products would find their ledger and balance pages already read.
       const insert = (table, row) => ({
         sql: 'INSERT INTO ' + table + ' (' + Object.keys(row).join(', ') + ') VALUES (' + Object.keys(row).map((k) => ':' + k).join(', ') + ')',
         params: row,
       });
       const bare = (k) => {
         const s = sale(k + Math.floor(products / 4)), id = crypto.randomUUID(), now = new Date().toISOString(), ops = [];
         ops.push(insert('sales', { id, shop_id: ctx.shop, customer_id: ctx.walkIn, quantity: 2, total_price: 300, profit: 180, tax_amount: 0,
           deposit: 300, discount: 0, sold_by: ctx.user, updated_by: ctx.user, sales_location_id: ctx.loc, receipt_no: 'BV-SALBENCH' + k }));
         for (const l of s.p_sold_items) {
           const line = crypto.randomUUID();
           ops.push(insert('sold_items', { id: line, sales_id: id, item_id: l.p_item_id, option_id: null, quantity: l.p_quantity, free_qty: 0,
             total_price: l.p_total_price, total_profit: l.p_total_price - 40 * l.p_quantity, tax_rate: 0, tax_mode_used: 'none',
             shop_id: ctx.shop, created_by: ctx.user, updated_by: ctx.user }));
           ops.push(insert('stock_ledger', { id: crypto.randomUUID(), shop_id: ctx.shop, item_id: l.p_item_id, option_id: null, location_id: ctx.loc,
             delta: -l.p_quantity, reason: 'sale', ref_type: 'sales', ref_id: id, sold_item_id: line, created_by: ctx.user, occurred_at: now }));
         }
         ops.push(insert('transactions', { id: crypto.randomUUID(), shop_id: ctx.shop, amount: 300, type: 'sale', payment_method_id: ctx.cash,
           payment_method_type_id: ctx.cashType, sales_id: id, note: 'Sales order BV-SALBENCH' + k, created_by: ctx.user }));
         return invoke('execute_local_transaction', { ops });
       };
       // Through the pay sheet: the same two lines at 100 each, paid in cash to the cent.
       const till = (k) => ({ locationId: ctx.loc, cash: { id: ctx.cash, type_id: ctx.cashType }, readAhead: ctx.readAhead,
         lines: [{ itemId: item(2 * k), qty: 2, price: 100 }, { itemId: item(2 * k + 1), qty: 1, price: 100 }] });
       // The marks the page leaves along a sale's way ("sale:" and the step), as time since the one before.
       let steps = new Map();
       const takeSteps = (from) => {
         let last = from;
         for (const m of hooks.saleMarks?.() ?? []) {
           if (!steps.has(m.step)) steps.set(m.step, []);
           steps.get(m.step).push(m.at - last);
           last = m.at;
         }
       };
       const timed = async (k) => {
         if (ctx.checkout) {
           const r = await hooks.completeSale(till(k));
           if (!r.recorded) throw new Error('the sale was not completed');
           takeSteps(r.pressedAt ?? 0);
           return r.ms;
         }
         if (ctx.ahead) await hooks.prepareSale(sale(k));
         const t = performance.now();
         await hooks.recordSale(sale(k));
         takeSteps(t);
         return performance.now() - t;
       };
       for (let k = 0; k < 10; k++) { await timed(k); await bare(k); }
       steps = new Map();
       const recorded = [], plain = [];
       // A till rings one sale after another with the screens settled in between (what a sale makes
       // them reload, the push it signals); each timing starts on a quiet page.
       const settle = () => new Promise((r) => setTimeout(r, ctx.settleMs));
       for (let k = 10; k < runs + 10; k++) {
         await settle();
         recorded.push(await timed(k));
         await settle();
         const t = performance.now();
         await bare(100000 + k);
         plain.push(performance.now() - t);
       }
       done({ recorded, plain, steps: [...steps] });
     })().catch((e) => done({ error: String(e && e.message || e) }));`,
    RUNS,
    PRODUCTS,
    {
      shop: shop.id, loc: location, user: owner.user.id, cash: cash.id, cashType: cash.type_id, settleMs: SETTLE_MS, checkout: CHECKOUT, ahead: AHEAD, readAhead: READ_AHEAD,
      walkIn: (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.is_default === 1).id,
    },
  );
  if (out.error) throw new Error(out.error);
  const q = (xs, f) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(f * xs.length))];
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const stepLines = (out.steps ?? []).map(
    ([name, xs]) => `    ${name.padEnd(12)} median ${q(xs, 0.5).toFixed(2)} ms, p95 ${q(xs, 0.95).toFixed(2)} ms, mean ${mean(xs).toFixed(2)} ms (${xs.length})`,
  );
  const rm = q(out.recorded, 0.5), r95 = q(out.recorded, 0.95), bm = q(out.plain, 0.5), b95 = q(out.plain, 0.95);
  console.log(
    `sale of 2 lines paid in 1 payment, ${PRODUCTS} products, ${RUNS} runs each, ${SETTLE_MS} ms apart, in the program's till window:\n` +
      (CHECKOUT
        ? `  "Complete sale" to "Sale done":                          median ${rm.toFixed(2)} ms, p95 ${r95.toFixed(2)} ms\n`
        : `  recorded (checks, costing, write path with outbox rows${AHEAD ? "; facts read ahead" : ""}): median ${rm.toFixed(2)} ms, p95 ${r95.toFixed(2)} ms\n`) +
      `  bare SQL transaction of the same rows:                    median ${bm.toFixed(2)} ms, p95 ${b95.toFixed(2)} ms\n` +
      `  ratio recorded/bare: median ${(rm / bm).toFixed(2)}x, p95 ${(r95 / b95).toFixed(2)}x (goal: p95 within 1.5x)` +
      (stepLines.length > 0 ? `\n  steps (time since the previous mark):\n${stepLines.join("\n")}` : ""),
  );
} finally {
  await h.close();
}
