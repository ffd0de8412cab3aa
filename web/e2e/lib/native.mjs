// A native command called from the page the driver is on, as the web application calls it through
// the window's bridge; the command's error comes back as a thrown Error with its text.
/**
 * @param {import("./program.mjs").ProgramInstance} program
 * @param {string} command  @param {Record<string, unknown>} [args]
 */
export async function invokeNative(program, command, args = {}) {
  const answer = await program.driver.executeScript(
    `return window.__BRENVIK__.invoke(arguments[0], arguments[1])
       .then((value) => ({ value }), (e) => ({ error: String((e && e.message) || e) }));`,
    command,
    args,
  );
  if (answer.error !== undefined) throw new Error(`${command}: ${answer.error}`);
  return answer.value;
}

/**
 * SQL on the till's own database through its main window (no outbox rows: fixtures the double does not
 * serve). `command` is "query_local" (answers the rows) or "execute_local".
 */
export async function tillSql(program, command, sql, params = {}) {
  await program.useWindow("main");
  return invokeNative(program, command, { sql, params });
}
