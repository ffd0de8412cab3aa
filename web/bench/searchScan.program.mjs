// What a cashier feels in the real program, with 100,000 products in the shop: a keystroke in the
// products screen's search to its results painted, and a scanned code to its cart line painted.
// "Painted" is the first animation frame after the screen shows the answer: the products table no
// longer busy with the search field holding the text, or the cart's line at its new quantity.
// Each figure is timed in the page from the key's event (a real key through WebDriver for the search,
// a scanner's burst of key events for the scan) and set beside baselines timed in the same run: a
// bare `query_local` of the screen's statement for that text (built by the screen's own code) or of
// the barcode look-up alone (the scan), a frame with nothing to do, and (the search) a read that does
// nothing, the floor of every read through the bridge. The web view draws as a person's without a GPU
// does (`PERSON_RENDERING`). A keystroke's time is also split into its steps:
// the key to the list's read sent, the read's round trip through the bridge, the answer to the rows in
// the page, and to the next frame. Needs the builds (program, double, web) and Xvfb:
//   node bench/searchScan.program.mjs   (BENCH_PRODUCTS, default 100000; SEARCH_RUNS per text, default 12;
//   SCAN_RUNS, default 60; SCAN_GAP_MS between scans, default 300; BENCH_PART=search or scan runs one half)
import { Harness, PERSON_RENDERING, missingForScreens } from "../e2e/lib/harness.mjs";
import { waitFor } from "../e2e/lib/children.mjs";
import { invokeNative } from "../e2e/lib/native.mjs";
import { signInThroughDouble } from "../e2e/lib/session.mjs";
import { waitForShopStock } from "../e2e/lib/shopStock.mjs";
import { DashboardHeader } from "../e2e/pages/DashboardHeader.mjs";
import { PageFrame } from "../e2e/pages/PageFrame.mjs";
import { ProductsPage } from "../e2e/pages/ProductsPage.mjs";
import { SyncOverlay } from "../e2e/pages/SyncOverlay.mjs";
import { TillPage } from "../e2e/pages/TillPage.mjs";
import webdriver from "selenium-webdriver";

const { By } = webdriver;
const PRODUCTS = Number(process.env.BENCH_PRODUCTS ?? 100_000);
const SEARCH_RUNS = Number(process.env.SEARCH_RUNS ?? 12);
const SCAN_RUNS = Number(process.env.SCAN_RUNS ?? 60);
// A cashier scans an item every half second or so: each scan is timed on a till that has settled.
const SCAN_GAP_MS = Number(process.env.SCAN_GAP_MS ?? 300);
const PART = process.env.BENCH_PART ?? "both";
// Names as a shop writes them; "2000000" and its prefixes start every barcode.
const ORDINARY = ["r", "ri", "rice", "rice b", "co", "cof", "coffee 4", "t", "te", "tea", "s", "so", "soap 12", "m", "mil", "milk 5", "b", "bea", "beans 7"];
const DIGITS = ["2", "20", "200", "2000", "20000", "200000", "2000000", "20000001", "2000000123", "1", "12", "123", "45"];

const missing = missingForScreens();
if (missing) {
  console.error(`cannot run: ${missing}`);
  process.exit(2);
}

const q = (xs, f) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(f * xs.length))];
const fmt = (xs) => `median ${q(xs, 0.5).toFixed(1)} ms, p95 ${q(xs, 0.95).toFixed(1)} ms (${xs.length})`;
const ratio = (a, b) => `median ${(q(a, 0.5) / q(b, 0.5)).toFixed(2)}x, p95 ${(q(a, 0.95) / q(b, 0.95)).toFixed(2)}x`;
const load = async () => (await import("node:os")).loadavg().map((x) => x.toFixed(1)).join(" ");

// In the page: the time of a key's event and the first frame after a watched state shows.
const INSTRUMENT = `
  if (!window.__bench) {
    const b = (window.__bench = { key: null, at: 0, done: null });
    addEventListener("keydown", (e) => { if (b.key !== null && e.key === b.key) { b.at = performance.now(); b.key = null; } }, true);
    b.frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    // Resolves with [the time check() first held, the painted time], watching the element's subtree.
    b.when = (el, check) => new Promise((resolve) => {
      const fire = () => { const at = performance.now(); obs.disconnect(); b.frame().then((p) => resolve([at, p])); };
      const obs = new MutationObserver(() => check() && fire());
      obs.observe(el, { subtree: true, childList: true, attributes: true, characterData: true });
      if (check()) fire();
    });
  }`;

// The products screen's statement for a text, built by the screen's own code.
async function listStatementBuilder() {
  const { build } = await import("esbuild");
  const { mkdtempSync, rmSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const { join } = await import("node:path");
  const dir = mkdtempSync(join(tmpdir(), "brenvik-bench-sql-"));
  const out = join(dir, "list.mjs");
  await build({
    stdin: {
      contents: `export { productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "./src/catalogue/productListRepo";
        export { productListStatement } from "./src/catalogue/productListSql";`,
      resolveDir: new URL("..", import.meta.url).pathname,
      loader: "ts",
    },
    bundle: true, format: "esm", platform: "neutral", outfile: out, logLevel: "silent",
  });
  const m = await import(out);
  rmSync(dir, { recursive: true, force: true });
  return (shopId, search) =>
    m.productListStatement(
      m.productListParams({ shopId, locationId: null, search, filters: m.PRODUCT_LIST_FILTERS, columns: m.PRODUCT_COLUMN_VIEW, sortKey: "createdAt", sortDir: "desc", page: 1 }),
      Date.now(),
    );
}

const h = await Harness.open("bench-search-scan");
try {
  const shop = (await h.double.control("GET", "seed")).shops[0];
  const location = (await h.double.control("GET", "rows?table=shop_locations")).rows[0].id;
  const till = await h.startProgram("till", { env: PERSON_RENDERING });
  const owner = await signInThroughDouble(till, h.double);
  const d = till.driver;
  await new PageFrame(d).waitForAnyPage(90000);
  await new SyncOverlay(d).waitUntilShopIsSetUp(90000);
  await new DashboardHeader(d).waitForShop(shop.name, 90000);
  await d.manage().setTimeouts({ script: 600_000 });
  // The size the screens are made for, wide enough for the till's cart beside its products.
  await d.manage().window().setRect({ width: 1280, height: 800 }).catch(() => {});
  const invoke = (cmd, args) => invokeNative(till, cmd, args);
  await waitForShopStock(till, h.double);

  // The catalogue grown to PRODUCTS items with ids shaped as the backend's, names of shop words,
  // an in-store barcode, a base price and stock at the till's location.
  const t0 = Date.now();
  const bulk = (sql) => invoke("execute_local", { sql, params: { shop: shop.id, loc: location, who: owner.user.id, n: PRODUCTS } });
  const numbers = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < :n)";
  const words = "('Rice'), ('Beans'), ('Tea'), ('Coffee'), ('Sugar'), ('Salt'), ('Soap'), ('Milk'), ('Bread'), ('Juice'), ('Oil'), ('Flour')";
  await bulk(`CREATE TABLE IF NOT EXISTS bench_words (k INTEGER PRIMARY KEY, w TEXT)`);
  await bulk(`INSERT OR IGNORE INTO bench_words (w) VALUES ${words}`);
  await bulk(`CREATE TABLE IF NOT EXISTS bench_ids (n INTEGER PRIMARY KEY, id TEXT)`);
  await bulk(`INSERT INTO bench_ids ${numbers}, r AS (SELECT n, lower(hex(randomblob(16))) AS h FROM c)
    SELECT n, substr(h, 1, 8) || '-' || substr(h, 9, 4) || '-4' || substr(h, 14, 3) || '-a' || substr(h, 18, 3) || '-' || substr(h, 21, 12) FROM r`);
  await bulk(`INSERT INTO inventory (id, name, shop_id, created_by, created_at)
    SELECT x.id, (SELECT w FROM bench_words WHERE k = 1 + x.n % 12) || ' ' || (SELECT w FROM bench_words WHERE k = 1 + (x.n * 7) % 12) || ' ' || x.n,
      :shop, :who, strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || x.n || ' minutes') FROM bench_ids x ORDER BY x.n`);
  await bulk(`INSERT INTO item_pricing (id, shop_id, item_id, cost_price, selling_price, is_base) SELECT 'bench-price-' || n, :shop, id, 40, 100 + n % 50, 1 FROM bench_ids`);
  await bulk(`INSERT INTO item_barcodes (id, shop_id, item_id, barcode, is_primary) SELECT 'bench-code-' || n, :shop, id, '2000000' || printf('%06d', n), 1 FROM bench_ids`);
  await bulk(`INSERT INTO stock_ledger (id, shop_id, item_id, location_id, delta, reason, created_by, sync_seq) SELECT 'bench-open-' || n, :shop, id, :loc, 1000, 'opening_stock', :who, 1 FROM bench_ids`);
  const ids = new Map((await invoke("query_local", { sql: "SELECT n, id FROM bench_ids WHERE n % 997 = 0", params: {} })).map((r) => [r.n, r.id]));
  console.log(`seeded ${PRODUCTS} products in ${((Date.now() - t0) / 1000).toFixed(0)} s; load ${await load()}`);

  if (PART !== "scan") {
    await new ProductsPage(d).open(60000);
    await d.executeScript(INSTRUMENT);
    // Each bridge message's send and answer times, to split a keystroke's time into its steps.
    await d.executeScript(`const b = window.__bench; const h = window.webkit.messageHandlers.brenvik; const post = h.postMessage.bind(h);
      b.sent = [];
      h.postMessage = (m) => { const at = [performance.now(), NaN, m.includes('"query_local"')]; b.sent.push(at); const p = post(m); const answered = () => { at[1] = performance.now(); }; p.then(answered, answered); return p; };`);
    const steps = { sent: [], trip: [], drawn: [], frame: [] };
    const statementFor = await listStatementBuilder();
    const field = await d.findElement(By.css("input[aria-label='Search products']"));
    // The field set to `text` as a paste does, then the list settled on it.
    const settle = (text) =>
      d.executeAsyncScript(
        `const [text, done] = arguments;
         const field = document.querySelector("input[aria-label='Search products']");
         const table = document.querySelector("table.catalogue-table");
         field.focus();
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
         field.dispatchEvent(new Event("input", { bubbles: true }));
         window.__bench.when(table, () => table.getAttribute("aria-busy") === "false" && field.value === text)
           .then(() => setTimeout(done, 40));`,
        text,
      );
    const samples = new Map();
    const bareOf = new Map();
    const bare = [];
    const idle = [];
    const shownAt = [];
    const typedAt = [];
    const plan = [];
    for (let r = 0; r < SEARCH_RUNS + 1; r++) for (const t of [...ORDINARY, ...DIGITS]) plan.push({ t, warm: r === 0 });
    for (const { t, warm } of plan) {
      await settle(t.slice(0, -1));
      await d.executeScript(
        `const [text] = arguments;
         const b = window.__bench;
         const field = document.querySelector("input[aria-label='Search products']");
         const table = document.querySelector("table.catalogue-table");
         b.key = text.slice(-1);
         b.sent = [];
         // The key's own redraw (the field holds the text, the table turns busy), then the answer's.
         const typed = b.when(table, () => b.key === null && table.getAttribute("aria-busy") === "true" && field.value === text);
         b.done = b.when(table, () => b.key === null && table.getAttribute("aria-busy") === "false" && field.value === text)
           .then(async ([shown, painted]) => {
             // The list's read: the first page read sent after the key.
             const [sent, answered] = b.sent.find(([at, , read]) => read && at >= b.at) ?? [NaN, NaN];
             return { typed: (await typed)[0] - b.at, shown: shown - b.at, painted: painted - b.at,
               steps: { sent: sent - b.at, trip: answered - sent, drawn: shown - answered, frame: painted - shown } };
           });`,
        t,
      );
      await field.sendKeys(t.slice(-1));
      const ms = await d.executeAsyncScript(`const done = arguments[0]; window.__bench.done.then(done);`);
      // The same statement bare, and an empty frame, right after.
      const base = await d.executeAsyncScript(
        `const [ask, done] = arguments; const b = window.__bench;
         (async () => {
           const t = performance.now();
           await window.__BRENVIK__.invoke("query_local", ask);
           const q = performance.now() - t;
           const f0 = performance.now();
           return { q, f: (await b.frame()) - f0 };
         })().then(done);`,
        statementFor(shop.id, t),
      );
      if (warm) continue;
      if (!samples.has(t)) samples.set(t, []);
      samples.get(t).push(ms.painted);
      if (!bareOf.has(t)) bareOf.set(t, []);
      bareOf.get(t).push(base.q);
      shownAt.push(ms.shown);
      for (const [k, v] of Object.entries(ms.steps)) if (!Number.isNaN(v)) steps[k].push(v);
      typedAt.push(ms.typed);
      bare.push(base.q);
      idle.push(base.f);
    }
    // The floor under every figure: a read that does nothing, through the same bridge, once the page
    // has settled after the keystrokes.
    const noop = await d.executeAsyncScript(
      `const done = arguments[0];
       (async () => {
         const xs = [];
         for (let i = 0; i < 200; i++) {
           await new Promise((r) => setTimeout(r, 30));
           const t = performance.now();
           await window.__BRENVIK__.invoke("query_local", { sql: "SELECT 1", params: {} });
           xs.push(performance.now() - t);
         }
         return xs;
       })().then(done);`,
    );
    const all = (texts) => texts.flatMap((t) => samples.get(t) ?? []);
    console.log(`\nproduct search, keystroke to results painted, ${PRODUCTS} products, ${SEARCH_RUNS} runs a text; load ${await load()}`);
    for (const t of [...ORDINARY, ...DIGITS]) console.log(`  ${JSON.stringify(t).padEnd(14)} ${fmt(samples.get(t))}; its statement bare: ${fmt(bareOf.get(t))}`);
    console.log(`  ordinary texts:           ${fmt(all(ORDINARY))}`);
    console.log(`  digit texts:              ${fmt(all(DIGITS))}`);
    console.log(`  every text:               ${fmt(all([...ORDINARY, ...DIGITS]))}`);
    console.log(`  keystroke to its own redraw (field and busy table): ${fmt(typedAt)}`);
    console.log(`  keystroke to the results in the DOM (before the frame): ${fmt(shownAt)}`);
    console.log(`  its steps: the key to the list's read sent ${fmt(steps.sent)}; the read's round trip ${fmt(steps.trip)};`);
    console.log(`    the answer to the rows in the DOM ${fmt(steps.drawn)}; the DOM to the next frame ${fmt(steps.frame)}`);
    console.log(`  baseline, the statement as a bare query_local: ${fmt(bare)}`);
    console.log(`  baseline, an empty frame:                      ${fmt(idle)}`);
    console.log(`  baseline, a read that does nothing (SELECT 1), 30 ms apart on the settled page: ${fmt(noop)}`);
    console.log(`  ratio painted/bare query: ${ratio(all([...ORDINARY, ...DIGITS]), bare)}; painted/empty frame: ${ratio(all([...ORDINARY, ...DIGITS]), idle)}`);
    console.log(`  goal 20 ms p95 for every text: ${q(all([...ORDINARY, ...DIGITS]), 0.95) <= 20 ? "within" : "OVER"}`);
  }

  if (PART !== "search") {
    const page = new TillPage(d);
    await page.open();
    await d.executeScript(INSTRUMENT);
    const scanned = [];
    const again = [];
    const shownFirst = [];
    const bare = [];
    const idle = [];
    const numbers = [...ids.keys()];
    // Products beyond the till's first page, so that the first scan of each reads the database.
    const picks = Array.from({ length: SCAN_RUNS }, (_, i) => numbers[(i * 31) % numbers.length]);
    let lines = 0;
    const scan = async (n) => {
      await new Promise((r) => setTimeout(r, SCAN_GAP_MS));
      const code = `2000000${String(n).padStart(6, "0")}`;
      return d.executeAsyncScript(
        `const [code, id, done] = arguments;
         const b = window.__bench;
         const cart = document.querySelector('[aria-label="Cart"]');
         const qtyNow = () => {
           const g = [...cart.querySelectorAll('[role="group"]')].find((g) => g.getAttribute("aria-label").endsWith(" " + id));
           const field = g && g.querySelector('input[aria-label="Quantity"]');
           return field ? Number(field.value) : 0;
         };
         const want = qtyNow() + 1;
         const shown = () => qtyNow() === want;
         const painted = b.when(cart, shown);
         document.activeElement && document.activeElement.blur();
         let at = 0;
         for (const key of [...code, "Enter"]) {
           if (key === "Enter") at = performance.now();
           document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
           document.body.dispatchEvent(new KeyboardEvent("keyup", { key, bubbles: true, cancelable: true }));
         }
         painted.then(([shownAt, t]) => done({ ms: t - at, shown: shownAt - at }));`,
        code,
        String(n),
      );
    };
    await d.manage().setTimeouts({ script: 30_000 });
    for (let i = 0; i < picks.length; i++) {
      const n = picks[i];
      const first = await scan(n).catch(async (e) => {
        console.log(await d.executeScript("return document.body.innerText"));
        throw e;
      });
      const second = await scan(n);
      lines++;
      const base = await d.executeAsyncScript(
        `const [shop, code, done] = arguments; const b = window.__bench;
         (async () => {
           const t = performance.now();
           await window.__BRENVIK__.invoke("query_local", { sql: "SELECT item_id FROM item_barcodes WHERE shop_id = :shop AND barcode = :code AND deleted_at IS NULL", params: { shop, code } });
           const q = performance.now() - t;
           const f0 = performance.now();
           return { q, f: (await b.frame()) - f0 };
         })().then(done);`,
        shop.id,
        `2000000${String(n).padStart(6, "0")}`,
      );
      if (i >= 3) {
        scanned.push(first.ms);
        again.push(second.ms);
        shownFirst.push(first.shown);
        bare.push(base.q);
        idle.push(base.f);
      }
      // A cart of up to 20 lines, then a new sale.
      if (lines === 20) {
        await page.openMore();
        await d.findElement(By.xpath("//*[@role='menuitem'][normalize-space()='Clear cart']")).click();
        await page.waitForLines(0).catch(() => page.waitFor(async () => (await page.cartLines()).length === 0, "an empty cart"));
        lines = 0;
      }
    }
    console.log(`\nscan to its cart line painted, ${PRODUCTS} products, carts of up to 20 lines; load ${await load()}`);
    console.log(`  first scan of a product:  ${fmt(scanned)}`);
    console.log(`  (to the line in the DOM, before the frame: ${fmt(shownFirst)})`);
    console.log(`  the same product again:   ${fmt(again)}`);
    console.log(`  baseline, a bare barcode look-up through query_local: ${fmt(bare)}`);
    console.log(`  baseline, an empty frame:                            ${fmt(idle)}`);
    console.log(`  ratio first scan/bare look-up: ${ratio(scanned, bare)}; first scan/empty frame: ${ratio(scanned, idle)}`);
    console.log(`  goal 16 ms p95: first scan ${q(scanned, 0.95) <= 16 ? "within" : "OVER"}, again ${q(again, 0.95) <= 16 ? "within" : "OVER"}`);
  }
} finally {
  await h.close();
}
