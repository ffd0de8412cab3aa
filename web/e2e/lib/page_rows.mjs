// Rows of the till's own database, through its page: a write as a screen makes it (the automation
// hook a start for WebDriver has), and a read of what the till holds now.

/**
 * Upserts `row` into `table` for the till's selected shop through the web application's write path.
 * @param {import("./program.mjs").ProgramInstance} program
 */
export async function writeThroughPage(program, table, row) {
  await program.useWindow("main");
  const failure = await program.driver.executeScript(
    `const hooks = window.__brenvikAutomation;
     if (!hooks) return "the page has no automation hook";
     return hooks.write(arguments[0], arguments[1]).then(() => null, (e) => String(e && e.message || e));`,
    table,
    row,
  );
  if (failure) throw new Error(`writing ${table} ${row.id} on the page failed: ${failure}`);
}

/**
 * The till's local row `id` of `table` (columns in name order), or null.
 * @param {import("./program.mjs").ProgramInstance} program
 */
export async function localRow(program, table, id) {
  if (!/^[a-z_]+$/.test(table)) throw new Error(`not a table name: ${table}`);
  await program.useWindow("main");
  const answer = await program.driver.executeScript(
    `return window.__BRENVIK__.invoke("query_local", { sql: arguments[0], params: { id: arguments[1] } })
       .then((rows) => ({ rows }), (e) => ({ error: String(e && e.message || e) }));`,
    `SELECT * FROM ${table} WHERE id = :id`,
    id,
  );
  if (answer.error) throw new Error(`reading ${table} ${id} on the page failed: ${answer.error}`);
  return answer.rows[0] ?? null;
}
