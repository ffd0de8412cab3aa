// Run in the till window by run_till_boot.sh (BRENVIK_E2E_SCRIPT with BRENVIK_TEST_HOOKS=1).
// Reports once: whether the start screen showed, how long the boot took, what the boot installed,
// and whether a command outside the window's grants was refused.
(async () => {
  const B = window.__BRENVIK__;
  const report = (what, data) => B.invoke("__test_report", { what, data });
  if (B.label !== "main") {
    // A window the till opened below: what its grants let it call.
    const outcome = (call) =>
      call.then(() => "answered", (e) => (String(e).includes("is not allowed in window") ? `refused: ${e}` : "failed"));
    const media = { normalizedPath: "products/e2e.webp", variant: "small", mediaType: "image", remoteUrl: "http://127.0.0.1:9/e2e.webp" };
    await report("grants", {
      label: B.label,
      query_local: await outcome(B.invoke("query_local", { sql: "SELECT 1 AS one", params: {} })),
      sync_ingest: await outcome(B.invoke("sync_ingest", { shopId: "s", tableName: "sales", rows: [] })),
      db_use_user: await outcome(B.invoke("db_use_user", { userId: "intruder" })),
      get_device_info: await outcome(B.invoke("get_device_info", {})),
      resolve_media: await outcome(B.invoke("resolve_media", { req: media })),
      emit_native: await B.emitTo("main", "oauth-callback", "code=forged").then(() => "sent", (e) => `refused: ${e}`),
    });
    return;
  }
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
    // The page's policy: sent as the response header and carried in the head.
    const served = await fetch("/signin");
    const policy = {
      header: served.headers.get("Content-Security-Policy"),
      meta: document.querySelector('head > meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content") ?? null,
      metaBeforeLoads: [...document.head.children]
        .filter((e) => e.matches('script, link, meta[http-equiv="Content-Security-Policy"]'))[0]
        ?.getAttribute("http-equiv") === "Content-Security-Policy",
    };
    await report("till-boot", {
      policy,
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
    for (const label of ["customer-display", "receipt-x"])
      await B.invoke("__test_open_window", { label, url: "customer-display.html" });
  } catch (e) {
    await report("error", String(e && e.stack ? e.stack : e));
  }
})();
