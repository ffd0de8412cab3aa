// Run in the till window by run_db_e2e.sh (BRENVIK_E2E_SCRIPT with BRENVIK_TEST_HOOKS=1): the shop
// database as the page uses it. Seeds the catalog, writes a sale in one transaction, reads it back,
// searches the catalog by prefix, and reports through __test_report one "db" report with the failed
// checks and what the search found; then closes the till window.
(async () => {
  const B = window.__BRENVIK__;
  if (location.protocol !== "brenvik:") return;
  const failures = [];
  const check = (name, actual, expected) => {
    if (JSON.stringify(actual) !== JSON.stringify(expected)) failures.push({ name, actual, expected });
  };
  const rejection = (promise) => promise.then((v) => ({ resolved: v }), (e) => e);
  let found = [];
  try {
    // The web application's own boot seeds the catalog at the same moment; of two concurrent
    // seedings one commits and the other is refused by the lock row's key.
    const first = await B.invoke("hydrate_catalog", {}).catch((e) =>
      String(e).includes("_catalog_seed_lock.key") ? null : e);
    check("hydrate_catalog", first, null);
    check("hydrate_catalog again", await B.invoke("hydrate_catalog", {}), null);

    const ops = [
      { sql: "CREATE TABLE IF NOT EXISTS e2e_sales (id TEXT PRIMARY KEY, total REAL, paid INTEGER, lines TEXT)" },
      { sql: "INSERT INTO e2e_sales VALUES (:id, :total, :paid, :lines)",
        params: { id: "s1", total: 12.5, paid: true, lines: [{ sku: "a", qty: 2 }] } },
      { sql: "INSERT INTO e2e_sales (id, total) VALUES (:id, :total)", params: { id: "s2", total: 3 } },
    ];
    check("transaction", await B.invoke("execute_local_transaction", { ops }), null);
    const failing = [
      { sql: "INSERT INTO e2e_sales (id) VALUES ('s3')" },
      { sql: "INSERT INTO e2e_sales (id) VALUES ('s1')" },
    ];
    check("failed transaction", await rejection(B.invoke("execute_local_transaction", { ops: failing })),
          "database error 1555: UNIQUE constraint failed: e2e_sales.id");
    check("query", await B.invoke("query_local", {
      sql: "SELECT lines, paid, total, id FROM e2e_sales WHERE id != ':id' ORDER BY id", params: {} }), [
      { id: "s1", lines: '[{"qty":2,"sku":"a"}]', paid: 1, total: 12.5 },
      { id: "s2", lines: null, paid: null, total: 3 },
    ]);
    check("rowsAffected", await B.invoke("execute_local", {
      sql: "UPDATE e2e_sales SET paid = :paid; SELECT 1", params: { paid: false } }), { rowsAffected: 2 });

    found = await B.invoke("query_local", {
      sql: "SELECT p.name FROM catalog_products_fts f JOIN catalog_products p ON p.id = f.product_id " +
           "WHERE catalog_products_fts MATCH :q ORDER BY rank LIMIT 5",
      params: { q: "jalap*" } });
    check("prefix search finds", found.length > 0 && found.every((r) => /Jalapeño/.test(r.name)), true);
    const counts = await B.invoke("query_local", {
      sql: "SELECT (SELECT count(*) FROM catalog_products) AS products, " +
           "(SELECT count(*) FROM catalog_products_fts) AS indexed, " +
           "(SELECT count(*) FROM _catalog_seed_lock) AS locks", params: {} });
    check("catalog seeded once", counts[0].locks, 1);
    check("catalog indexed", counts[0].indexed === counts[0].products && counts[0].products >= 2000, true);
  } catch (e) {
    failures.push({ name: "exception", actual: String(e) });
  }
  await B.invoke("__test_report", { what: "db", data: { failures, found } });
  // Closing the till window ends the program as a person ends it, closing the database.
  await B.invoke("__test_close_window", { label: "main" });
})();
