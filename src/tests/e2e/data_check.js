// Run in the till window by the data end-to-end test (BRENVIK_E2E_SCRIPT with BRENVIK_TEST_HOOKS=1):
// the shop database (catalog seed, a transaction, a query, a prefix search), the sync engine's
// configuration against the backend double, and a product picture downloaded into the media cache
// and shown from the media scheme. Reports one "data" report with its findings and failures.
(async () => {
  const B = window.__BRENVIK__;
  const report = (what, data) => B.invoke("__test_report", { what, data });
  const failures = [];
  const found = {};
  const step = async (name, fn) => {
    try {
      found[name] = await fn();
    } catch (e) {
      failures.push({ name, error: String(e && e.message ? e.message : JSON.stringify(e)) });
    }
  };

  // The web application's own boot seeds the catalog too; when both seed at once, one of the two
  // commits and the other is refused by the lock row's key, which is how concurrent seeding ends.
  await step("hydrate", () =>
    B.invoke("hydrate_catalog").catch((e) => {
      if (!String(e).includes("_catalog_seed_lock.key")) throw e;
      return null;
    }));
  await step("catalogProducts", async () =>
    (await B.invoke("query_local", { sql: "SELECT COUNT(*) AS n FROM catalog_products", params: {} }))[0].n);
  await step("transaction", () =>
    B.invoke("execute_local_transaction", {
      ops: [
        { sql: "CREATE TABLE IF NOT EXISTS e2e_notes (id TEXT PRIMARY KEY, body TEXT, qty REAL)", params: {} },
        { sql: "INSERT INTO e2e_notes (id, body, qty) VALUES (:id, :body, :qty)", params: { id: "n1", body: "first", qty: 2.5 } },
        { sql: "INSERT INTO e2e_notes (id, body, qty) VALUES (:id, :body, :qty)", params: { id: "n2", body: "second", qty: 1 } },
      ],
    }));
  await step("rows", () => B.invoke("query_local", { sql: "SELECT id, body, qty FROM e2e_notes ORDER BY id", params: {} }));
  await step("failedTransactionLeavesNothing", async () => {
    const outcome = await B.invoke("execute_local_transaction", {
      ops: [
        { sql: "INSERT INTO e2e_notes (id, body) VALUES ('n3', 'third')", params: {} },
        { sql: "INSERT INTO e2e_notes (id, body) VALUES ('n1', 'duplicate')", params: {} },
      ],
    }).then(() => "committed", () => "rejected");
    const n = (await B.invoke("query_local", { sql: "SELECT COUNT(*) AS n FROM e2e_notes", params: {} }))[0].n;
    return { outcome, n };
  });
  await step("search", async () => {
    const probe = (await B.invoke("query_local", { sql: "SELECT name FROM catalog_products ORDER BY id LIMIT 1", params: {} }))[0].name;
    const word = probe.split(/\s+/).find((w) => /^[A-Za-z]{4,}$/.test(w)) || probe.split(/\s+/)[0];
    const prefix = word.slice(0, 3).toLowerCase();
    const hits = await B.invoke("query_local", {
      sql: "SELECT p.name FROM catalog_products_fts f JOIN catalog_products p ON p.id = f.product_id WHERE catalog_products_fts MATCH :q ORDER BY bm25(catalog_products_fts) LIMIT 5",
      params: { q: `"${prefix}"*` },
    });
    return { prefix, hits: hits.length, first: hits[0] && hits[0].name };
  });
  await step("syncConfigure", () =>
    B.invoke("sync_configure", {
      config: { apiBaseUrl: B.config.apiBase, coreTables: ["products"], catalogTables: ["catalog_products"] },
    }));
  await step("syncTables", async () =>
    (await B.invoke("query_local", { sql: "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'sync_%' ORDER BY name", params: {} })).map((r) => r.name));

  // The shop's sync engine: events reach the page. Without a token the engine asks for one; with it
  // the outbox row is pushed; an ingested server change announces its table.
  const sync = window.__E2E_SYNC__;
  const seen = {};
  for (const name of ["sync:status", "sync:changed", "sync:auth-needed", "sync:realtime"])
    await B.listen(name, (e) => (seen[name] = seen[name] || []).push(e.payload));
  const until = async (test, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; ) {
      if (test()) return true;
      await new Promise((r) => setTimeout(r, 20));
    }
    return test();
  };
  await step("outboxRow", () =>
    B.invoke("execute_local", {
      sql: "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload) VALUES (:shop, 'customers', 'upsert', 'e2e-c1', :payload)",
      params: { shop: sync.shopId, payload: JSON.stringify({ id: "e2e-c1", shop_id: sync.shopId, name: "E2E customer" }) },
    }));
  await step("activate", async () => (await B.invoke("sync_activate", { shopId: sync.shopId })).shopId === sync.shopId);
  await step("authNeeded", () => until(() => seen["sync:auth-needed"], 30000));
  await step("setAuth", () => B.invoke("sync_set_auth", { accessToken: sync.token, expiresAt: sync.expiresAt }));
  await step("pushed", async () => {
    await until(() => false, 0);
    const settled = await until(() => (seen["sync:status"] || []).some((s) => s.pending === 0 && s.shopId === sync.shopId), 30000);
    const row = await B.invoke("query_local", { sql: "SELECT status FROM sync_outbox WHERE row_id = 'e2e-c1'", params: {} });
    return { settled, status: row[0] && row[0].status };
  });
  // The first download has to finish before changes are announced.
  await step("ready", () => until(() => (seen["sync:status"] || []).some((s) => s.readiness === "full"), 60000));
  await step("ingest", () =>
    B.invoke("sync_ingest", {
      shopId: sync.shopId,
      events: [{ event: "INSERT", table: "e2e_notes", row: { id: "s1", body: "from the server", qty: 3 }, lsn: "0/FFFF", shop_id: sync.shopId }],
    }));
  // Announcements are gathered and sent a moment apart: the first download's tables may come in one
  // of their own before the ingested table's.
  await step("changed", async () => {
    const changed = () => seen["sync:changed"] || [];
    const naming = () => changed().find((e) => (e.tables || []).includes("e2e_notes"));
    await until(naming, 10000);
    const row = await B.invoke("query_local", { sql: "SELECT body FROM e2e_notes WHERE id = 's1'", params: {} });
    return { event: naming() || changed()[0], body: row[0] && row[0].body };
  });
  // A change made on the server arrives over the realtime socket.
  await step("realtime", async () => {
    // The test makes the change on the server once it reads this report.
    await report("await-server-change", {});
    return until(() => seen["sync:realtime"], 30000);
  });
  found.syncEvents = Object.keys(seen).sort();

  // A picture: a miss schedules the download; the page shows it from the media scheme once cached.
  const pictureUrl = new URLSearchParams(location.search).get("picture") || window.__E2E_PICTURE__;
  await step("media", async () => {
    const cached = new Promise((resolve) => B.listen("media-cached", (e) => resolve(e.payload)));
    const req = { normalizedPath: "products/e2e/logo.png", variant: "thumb", mediaType: "image", version: 1, remoteUrl: pictureUrl };
    const first = await B.invoke("resolve_media", { req });
    const event = await Promise.race([cached, new Promise((r) => setTimeout(() => r(null), 30000))]);
    const again = await B.invoke("resolve_media", { req });
    const img = document.createElement("img");
    img.id = "e2e-picture";
    img.style.cssText = "width:160px;height:160px;image-rendering:pixelated;position:fixed;right:40px;bottom:40px;border:4px solid #8c8";
    const loaded = new Promise((resolve) => { img.onload = () => resolve(img.naturalWidth); img.onerror = () => resolve(-1); });
    img.src = again.localPath;
    document.body.appendChild(img);
    return { first: first.status, event, again: again.status, localPath: again.localPath, naturalWidth: await loaded };
  });

  await report("data", { found, failures });
  // Closing the till window ends the program, with the sync engine, its realtime socket and the media
  // cache still running.
  if (window.__E2E_CLOSE__) await B.invoke("__test_close_window", { label: "main" });
})();
