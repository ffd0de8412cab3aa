// Run in the till window by run_till_boot.sh (BRENVIK_E2E_SCRIPT with BRENVIK_TEST_HOOKS=1).
// Reports once: whether the start screen showed, how long the boot took, what the boot installed,
// and whether a command outside the window's grants was refused.
(async () => {
  const B = window.__BRENVIK__;
  const report = (what, data) => B.invoke("__test_report", { what, data });
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; ) {
      if (test()) return true;
      await new Promise((r) => setTimeout(r, 5));
    }
    return test();
  };
  try {
    const startScreen = await until(() => document.querySelector("[data-testid=start-screen]"), 10000);
    const startScreenAt = performance.now();
    const splash = [];
    const seen = () => {
      const t = document.querySelector(".splash")?.textContent;
      if (t && !splash.includes(t)) splash.push(t);
    };
    const booted = await until(() => {
      seen();
      return typeof window.__BRENVIK_BOOT_MS__ === "number";
    }, 60000);
    const tables = booted
      ? await B.invoke("query_local", {
          sql: "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('sales', 'stock_balance_lc', 'sync_outbox', 'catalog_products') ORDER BY name",
          params: {},
        })
      : [];
    await until(() => location.pathname !== "/", 5000);
    let refused = null;
    try {
      await B.invoke("plugin:window|close", {});
      refused = false;
    } catch (e) {
      refused = String(e);
    }
    await report("till-boot", {
      startScreen: Boolean(startScreen),
      startScreenAt,
      // Epoch milliseconds of the moment the start screen was in the document.
      startScreenEpochMs: performance.timeOrigin + startScreenAt,
      splash,
      booted,
      bootMs: window.__BRENVIK_BOOT_MS__ ?? null,
      tables: tables.map((r) => r.name),
      path: location.pathname,
      refused,
    });
  } catch (e) {
    await report("error", String(e && e.stack ? e.stack : e));
  }
})();
