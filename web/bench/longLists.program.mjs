// Long lists in the real program, with 100,000 products and 100,000 sales in the shop: the sales log's
// "Show more" (from the press to the frame that shows the new rows) and the frames while its page is
// scrolled through every row loaded, and the frames while the till's product tiles are scrolled
// through every tile loaded. Frame times come from requestAnimationFrame timestamps in the page; the
// baseline, in the same run and window, is the frames of the same page left still. Prints medians and
// p95 of each, frames per second and the ratios. The web view draws as a person's without a GPU does
// (`PERSON_RENDERING`). Needs the builds (program, double, web) and Xvfb:
//   node bench/longLists.program.mjs   (LISTS_PRODUCTS and LISTS_SALES, default 100000 each; LISTS_MORE,
//   "Show more" presses, default 40; LISTS_TILES, tiles loaded before the tiles are scrolled, default
//   1000; LISTS_STEP, pixels scrolled per frame, default 60; BRENVIK_POS names the program to measure)
import { Harness, PERSON_RENDERING, missingForScreens } from "../e2e/lib/harness.mjs";
import { waitFor } from "../e2e/lib/children.mjs";
import { invokeNative } from "../e2e/lib/native.mjs";
import { signInThroughDouble } from "../e2e/lib/session.mjs";
import { waitForShopStock } from "../e2e/lib/shopStock.mjs";
import { DashboardHeader } from "../e2e/pages/DashboardHeader.mjs";
import { PageFrame } from "../e2e/pages/PageFrame.mjs";
import { SalesLogPage } from "../e2e/pages/SalesLogPage.mjs";
import { SyncOverlay } from "../e2e/pages/SyncOverlay.mjs";
import { TillPage } from "../e2e/pages/TillPage.mjs";

const PRODUCTS = Number(process.env.LISTS_PRODUCTS ?? 100_000);
const SALES = Number(process.env.LISTS_SALES ?? 100_000);
const MORE = Number(process.env.LISTS_MORE ?? 40);
const TILES = Number(process.env.LISTS_TILES ?? 1000);
const STEP = Number(process.env.LISTS_STEP ?? 60);

const missing = missingForScreens();
if (missing) {
  console.error(`cannot run: ${missing}`);
  process.exit(2);
}

// The page's side of the measurements, installed once per page as `window.__lists`.
const PAGE_SIDE = `
window.__lists = {
  frame: () => new Promise((r) => requestAnimationFrame(r)),
  // Frame intervals while nothing happens, for so long.
  async still(ms) {
    const out = []; let last = await this.frame(); const end = last + ms;
    for (;;) { const t = await this.frame(); out.push(t - last); last = t; if (t >= end) return out; }
  },
  // Frame intervals while the box is scrolled from its top to its foot, step pixels a frame.
  async scroll(box, step) {
    box.scrollTop = 0; await this.frame(); await this.frame();
    const out = []; let last = await this.frame();
    // Until the foot, or until the box no longer moves (a fractional height can leave it short of it).
    for (let at = -1; box.scrollTop + box.clientHeight < box.scrollHeight - 1 && box.scrollTop !== at; ) {
      at = box.scrollTop;
      box.scrollTop += step;
      const t = await this.frame(); out.push(t - last); last = t;
    }
    return { frames: out, height: box.scrollHeight };
  },
  // From the press to the new rows in the page (the page read and the rows drawn: the change to the
  // page seen as it happens) and to the first frame after the list has grown (its scroll height).
  async more(box, button) {
    const before = box.scrollHeight; let shown = 0; const t0 = performance.now();
    const watch = new MutationObserver(() => { if (!shown && box.scrollHeight > before) shown = performance.now() - t0; });
    watch.observe(box, { childList: true, subtree: true });
    button.click();
    for (;;) {
      const t = await this.frame();
      if (box.scrollHeight > before) { await this.frame(); watch.disconnect(); return { painted: performance.now() - t0, shown: shown || NaN }; }
      if (t - t0 > 10000) throw new Error('"Show more" showed nothing in 10 s');
    }
  },
  // The same scroll of a still copy of the list: the box's rect, filled with copies of one drawn row
  // (or tile) until it is as tall as the list, with no script behind it. What the page costs to scroll
  // and paint on this machine, beside which the list's own work shows.
  async plain(box, unit, step) {
    const r = box.getBoundingClientRect();
    const copy = box.cloneNode(false);
    copy.removeAttribute('data-scroller');
    Object.assign(copy.style, { position: 'fixed', left: r.left + 'px', top: r.top + 'px', width: r.width + 'px', height: r.height + 'px', overflowY: 'auto', zIndex: 99999, background: 'white' });
    // Only the row's own holders are copied (a table and its body, a grid), inside the page's main
    // element so that the page's styles reach the copy.
    let inner = copy;
    const chain = [];
    for (let p = unit.parentElement; p && p !== box && (p.tagName === 'TBODY' || p.tagName === 'TABLE' || p.getAttribute('role') === 'list'); p = p.parentElement) chain.unshift(p);
    for (const p of chain) { const c = p.cloneNode(false); inner.appendChild(c); inner = c; }
    (unit.closest('main') || box.parentElement).appendChild(copy);
    for (let n = 0; copy.scrollHeight < box.scrollHeight && n < 5000; n += 50) {
      for (let k = 0; k < 50; k++) inner.appendChild(unit.cloneNode(true));
    }
    const out = await this.scroll(copy, step);
    copy.remove();
    return out.frames;
  },
  drawnRows: (root) => root.querySelectorAll('tbody tr:not(.ui-window-gap), [role=listitem], .till-tile').length,
};`;

const h = await Harness.open("bench-long-lists");
try {
  const shop = (await h.double.control("GET", "seed")).shops[0];
  const location = (await h.double.control("GET", "rows?table=shop_locations")).rows[0].id;
  const walkIn = (await h.double.control("GET", "rows?table=customers")).rows.find((c) => c.is_default === 1).id;
  const till = await h.startProgram("till", { env: PERSON_RENDERING });
  const owner = await signInThroughDouble(till, h.double);
  await new PageFrame(till.driver).waitForAnyPage(90000);
  await new SyncOverlay(till.driver).waitUntilShopIsSetUp(90000);
  await new DashboardHeader(till.driver).waitForShop(shop.name, 90000);
  const invoke = (cmd, args) => invokeNative(till, cmd, args);
  await waitForShopStock(till, h.double);

  // The shop grown to PRODUCTS products in stock and SALES sales over the last 25 days, straight into
  // the till's database (confirmed rows: nothing for the engine to send).
  const bulk = (sql, n) => invoke("execute_local", { sql, params: { shop: shop.id, loc: location, who: owner.user.id, walkIn, n, now: Date.now() } });
  const numbers = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < :n)";
  await bulk(`INSERT INTO inventory (id, name, shop_id, created_by) ${numbers} SELECT 'bench-item-' || n, 'Bench product ' || n, :shop, :who FROM c`, PRODUCTS);
  await bulk(`INSERT INTO item_pricing (id, shop_id, item_id, cost_price, selling_price, is_base) ${numbers} SELECT 'bench-price-' || n, :shop, 'bench-item-' || n, 40, 100, 1 FROM c`, PRODUCTS);
  await bulk(`INSERT INTO stock_ledger (id, shop_id, item_id, location_id, delta, reason, created_by, sync_seq) ${numbers} SELECT 'bench-open-' || n, :shop, 'bench-item-' || n, :loc, 1000, 'opening_stock', :who, 1 FROM c`, PRODUCTS);
  await bulk(`INSERT INTO stock_batches (id, shop_id, item_id, location_id, batch_source, qty_initial, qty_remaining, cost, source_ledger_id, sync_seq) ${numbers} SELECT 'bench-batch-' || n, :shop, 'bench-item-' || n, :loc, 'purchase', 1000, 1000, 40, 'bench-open-' || n, 1 FROM c`, PRODUCTS);
  await bulk(
    `INSERT INTO sales (id, shop_id, receipt_no, customer_id, quantity, total_price, grand_total, deposit, profit, sold_by, sales_location_id, sync_seq, created_at)
     ${numbers} SELECT 'bench-sale-' || n, :shop, 'BV-BENCH' || n, :walkIn, 2, 300, 300, 300, 120, :who, :loc, 1,
       strftime('%Y-%m-%dT%H:%M:%fZ', (:now - n * (25 * 86400000.0 / :n)) / 1000.0, 'unixepoch') FROM c`,
    SALES,
  );
  await till.driver.manage().setTimeouts({ script: 600_000 });
  const inPage = async (body, ...args) => {
    const a = await till.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; const args = [...arguments].slice(0, -1);
       if (!window.__lists) { ${PAGE_SIDE} }
       (async () => { ${body} })().then((v) => done({ v }), (e) => done({ error: String(e && e.message || e) }));`,
      ...args,
    );
    if (a.error) throw new Error(a.error);
    return a.v;
  };
  const scroller = "document.querySelector('[data-scroller]') || document.querySelector('.dashboard-body')";

  // The sales log: "Show more" MORE times, then its page scrolled through every row loaded.
  const log = await new SalesLogPage(till.driver).open(90000);
  await waitFor("the sales log's first page", async () => inPage(`return !!document.querySelector('main[data-page="Sales log"] tbody tr button')`), 90000);
  const logOut = await inPage(
    `const L = window.__lists, box = ${scroller}, main = document.querySelector('main[data-page="Sales log"]');
     const button = () => [...main.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Show more' && !b.disabled);
     const still = await L.still(2000);
     const more = [];
     for (let k = 0; k < args[0]; k++) {
       let b; for (let w = 0; !(b = button()) && w < 500; w++) await L.frame();
       if (!b) throw new Error('no "Show more" after ' + k + ' presses');
       more.push(await L.more(box, b));
     }
     const rows = 25 * (args[0] + 1);
     const scrolled = await L.scroll(box, args[1]);
     const plain = await L.plain(box, main.querySelector('tbody tr:not(.ui-window-gap)'), args[1]);
     return { still, plain, more, rows, drawn: L.drawnRows(main), ...scrolled };`,
    MORE,
    STEP,
  );
  void log;

  // The till's tiles: pages read as the tiles' box reaches its end, up to TILES tiles, then scrolled through.
  await new TillPage(till.driver).openFromMenu();
  await waitFor("the till's tiles", async () => inPage(`return document.querySelectorAll('.till-tile').length > 0`), 90000);
  const tileOut = await inPage(
    `const L = window.__lists, box = document.querySelector('.till-tiles');
     const still = await L.still(2000);
     // What the tiles' box holds: every tile on the page before, the windowed grid's set size now.
     const loaded = () => Number(box.querySelector('[role=listitem]')?.getAttribute('aria-setsize') ?? box.querySelectorAll('.till-tile').length);
     for (let guard = 0; loaded() < args[0] && guard < 2000; guard++) {
       const before = box.scrollHeight; box.scrollTop = box.scrollHeight;
       box.dispatchEvent(new Event('scroll'));
       for (let w = 0; box.scrollHeight <= before && w < 300; w++) await L.frame();
       if (box.scrollHeight <= before) break;
     }
     const scrolled = await L.scroll(box, args[1]);
     const plain = await L.plain(box, box.querySelector('.ui-window-grid-row') || box.querySelector('.till-tile'), args[1]);
     return { still, plain, tiles: loaded(), drawn: L.drawnRows(box), ...scrolled };`,
    TILES,
    STEP,
  );

  const q = (xs, f) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(f * xs.length))];
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const frames = (name, xs, base) =>
    `  ${name.padEnd(46)} median ${q(xs, 0.5).toFixed(1)} ms, p95 ${q(xs, 0.95).toFixed(1)} ms, ${(1000 / mean(xs)).toFixed(1)} fps (${xs.length} frames)` +
    (base ? `; ratio to still: median ${(q(xs, 0.5) / q(base, 0.5)).toFixed(2)}x, p95 ${(q(xs, 0.95) / q(base, 0.95)).toFixed(2)}x` : "");
  const painted = logOut.more.map((m) => m.painted), shown = logOut.more.map((m) => m.shown).filter((x) => x === x);
  const firstMore = painted.slice(0, 5), lastMore = painted.slice(-5);
  console.log(
    `long lists, ${PRODUCTS} products and ${SALES} sales in the shop, program ${process.env.BRENVIK_POS ?? "build/src/brenvik-pos"}:\n` +
      `sales log (${logOut.rows} rows loaded, ${logOut.drawn} rows in the page after the scroll, ${logOut.height} px):\n` +
      frames("still (baseline)", logOut.still) + "\n" +
      frames(`a still copy scrolled the same (baseline)`, logOut.plain) + "\n" +
      frames(`scrolled top to foot, ${STEP} px a frame`, logOut.frames, logOut.still) + "\n" +
      `    ratio to the still copy: median ${(q(logOut.frames, 0.5) / q(logOut.plain, 0.5)).toFixed(2)}x, p95 ${(q(logOut.frames, 0.95) / q(logOut.plain, 0.95)).toFixed(2)}x\n` +
      `  "Show more" to its rows in the page, ${shown.length}:   median ${q(shown, 0.5).toFixed(1)} ms, p95 ${q(shown, 0.95).toFixed(1)} ms (target: 50 ms)\n` +
      `  "Show more" to painted, all ${painted.length}:          median ${q(painted, 0.5).toFixed(1)} ms, p95 ${q(painted, 0.95).toFixed(1)} ms\n` +
      `    first 5: ${firstMore.map((x) => x.toFixed(0)).join(", ")} ms; last 5: ${lastMore.map((x) => x.toFixed(0)).join(", ")} ms\n` +
      `till tiles (${tileOut.tiles} tiles loaded, ${tileOut.drawn} tiles in the page after the scroll, ${tileOut.height} px):\n` +
      frames("still (baseline)", tileOut.still) + "\n" +
      frames(`a still copy scrolled the same (baseline)`, tileOut.plain) + "\n" +
      frames(`scrolled top to foot, ${STEP} px a frame`, tileOut.frames, tileOut.still) + "\n" +
      `    ratio to the still copy: median ${(q(tileOut.frames, 0.5) / q(tileOut.plain, 0.5)).toFixed(2)}x, p95 ${(q(tileOut.frames, 0.95) / q(tileOut.plain, 0.95)).toFixed(2)}x`,
  );
} finally {
  await h.close();
}
