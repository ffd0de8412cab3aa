// The demo shop's stock reaches a newly signed-in computer with the catalogue, after the shop is set
// up. A road that picks stocked items waits for all of it first: on a busy machine the first sync can
// still be bringing it down when the road's own steps begin.
import { waitFor } from "./children.mjs";
import { tillSql } from "./native.mjs";

/**
 * @param {import("./program.mjs").ProgramInstance} program
 * @param {import("./double.mjs").BackendDouble} double
 */
export async function waitForShopStock(program, double, timeoutMs = 90000) {
  const opening = (await double.control("GET", "rows?table=stock_ledger")).rows.length;
  await waitFor(
    "the shop's stock on this computer",
    async () => {
      // The page may be reloading under the query; that only means not yet.
      const rows = await tillSql(program, "query_local", "SELECT COUNT(*) AS n FROM stock_balance_lc").catch(() => []);
      return Number(rows[0]?.n ?? 0) >= opening;
    },
    timeoutMs,
  );
}
