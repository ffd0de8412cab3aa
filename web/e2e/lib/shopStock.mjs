// The demo shop's stock reaches a newly signed-in computer with the catalogue, after the shop is set
// up. A road that picks stocked items, or sells, waits for all of it first: on a busy machine the
// first sync can still be bringing it down when the road's own steps begin.
import { waitFor } from "./children.mjs";
import { invokeNative, tillSql } from "./native.mjs";

/**
 * The shop's stock, and the rest of its catalogue with it (see `waitForCatalogue`).
 * @param {import("./program.mjs").ProgramInstance} program
 * @param {import("./double.mjs").BackendDouble} double
 */
export async function waitForShopStock(program, double, timeoutMs = 90000) {
  const ledger = (await double.control("GET", "rows?table=stock_ledger")).rows;
  await waitForCatalogue(program, ledger[0].shop_id, timeoutMs);
  await waitFor(
    "the shop's stock on this computer",
    async () => {
      // The page may be reloading under the query; that only means not yet.
      const rows = await tillSql(program, "query_local", "SELECT COUNT(*) AS n FROM stock_balance_lc").catch(() => []);
      return Number(rows[0]?.n ?? 0) >= ledger.length;
    },
    timeoutMs,
  );
}

/**
 * Waits until the first download has brought the shop's whole catalogue to this computer: products,
 * stock and customers (the walk-in customer a sale without one goes to) come in one tier, table by
 * table, and a sale recorded before the last of them finds no stock or no walk-in customer. One
 * product's row on the till says only that its own table has arrived.
 * @param {import("./program.mjs").ProgramInstance} program
 * @param {string} shopId
 */
export function waitForCatalogue(program, shopId, timeoutMs = 90000) {
  return waitForReadiness(program, shopId, ["catalog", "full"], "the shop's catalogue on this computer", timeoutMs);
}

/**
 * Waits until the first download has brought the whole shop (its sales, purchases and the rest after
 * the catalogue): a till set up before it goes offline, as a shop's tills are.
 */
export function waitForWholeShop(program, shopId, timeoutMs = 90000) {
  return waitForReadiness(program, shopId, ["full"], "the whole shop on this computer", timeoutMs);
}

async function waitForReadiness(program, shopId, wanted, what, timeoutMs) {
  let seen = null;
  await waitFor(
    what,
    async () => {
      await program.useWindow("main");
      // The page may be reloading under the call; that only means not yet.
      const status = await invokeNative(program, "sync_status", { shopId }).catch(() => null);
      seen = status?.readiness ?? null;
      return wanted.includes(seen);
    },
    timeoutMs,
  ).catch((e) => {
    throw new Error(`${e.message} (the sync engine's readiness: ${seen})`);
  });
}
