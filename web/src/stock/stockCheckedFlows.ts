// Adding and correcting stock, always against the server: every device must agree on what a shop
// holds, so nothing is written here offline; the rows come back through sync. The server's batches
// are read first; after a failure without an answer they are read again, so a change whose answer
// was lost is found and reported once instead of being sent twice. Page thread only.
import { SingleFlight } from "../db/repo/singleFlight";
import { ServerFirst } from "../db/repo/serverFirst";
import type { BatchAddArgs, BatchAdjustArgs } from "./batchChecks";
import { BatchAgree, sameQty, type BatchMismatch } from "./stockRules";
import { StockCheckError, StockServer, type BatchScope, type ServerBatch } from "./stockServer";

export const STOCK_TEXT = {
  offline: "You're offline. Stock changes need a connection so every device agrees. Nothing was changed.",
  addUnconfirmed: "The connection dropped, so we can't tell if the stock was added. Pull down to refresh and check before trying again.",
  addFailed: "It didn't go through, so nothing was added. You can try again.",
  gone: "This batch isn't there any more. It may have sold out or been removed on another device.",
  changedOpen: "This batch changed while you were on it, probably a sale. Check your number against the new figure.",
  changedSaving: "This batch changed while you were saving, probably a sale. Nothing was changed. Check your number against the new figure.",
  noLocation: "We couldn't tell which location this batch is at. Pick its location in the filter, then count again.",
  fixUnconfirmed: "The connection dropped, so we can't tell if the change was saved. Pull down to refresh and check before trying again.",
  fixFailed: "It didn't go through, so nothing changed. You can try again.",
} as const;

export interface StockTarget {
  shopId: string;
  itemId: string;
}

/** What the server holds after the change, and how it differs from what was sent. */
export interface StockSaved {
  batch: ServerBatch;
  mismatches: BatchMismatch[];
}

/** The batch as the person saw it when they opened the correction. */
export interface SeenBatch {
  id: string;
  optionId: string | null;
  locationId: string | null;
  remaining: number;
  cost: number | null;
  expiryDate: string | null;
}

async function readFirst(s: BatchScope): Promise<ServerBatch[]> {
  try {
    return await StockServer.list(s);
  } catch (e) {
    throw StockServer.isRefusal(e) ? StockServer.refusal(e) : new StockCheckError(STOCK_TEXT.offline, "offline");
  }
}

async function readAgain(s: BatchScope, unconfirmed: string): Promise<ServerBatch[]> {
  try {
    return await StockServer.list(s);
  } catch {
    throw new StockCheckError(unconfirmed, "unconfirmed");
  }
}

const sameDay = (a: string | null, b: string | null) => (a ? a.slice(0, 10) : null) === (b ? b.slice(0, 10) : null);

/** Sends one batch add, one at a time per product. */
async function add(t: StockTarget, args: BatchAddArgs): Promise<StockSaved> {
  const scope: BatchScope = { shopId: t.shopId, itemId: t.itemId, optionId: args.optionId, locationId: args.locationId };
  return SingleFlight.run("batch-add:" + t.itemId, "add", async () => {
    const before = await readFirst(scope);
    let batch: ServerBatch | null;
    try {
      const answer = await StockServer.add(t.shopId, t.itemId, {
        location_id: args.locationId, qty: args.qty, option_id: args.optionId, reason: args.reason, cost: args.cost, expiry_date: args.expiryDate,
      });
      batch = answer.batch;
      // The batch as the server holds it now; the answer stands in when that read fails.
      batch = (await StockServer.list(scope).catch(() => [])).find((b) => b.id === answer.batchId) ?? batch;
    } catch (e) {
      if (e instanceof StockCheckError) throw e;
      if (StockServer.isRefusal(e)) throw StockServer.refusal(e);
      // No answer: the add may or may not have happened. A new batch of that variant with the same
      // quantity and day is the one sent.
      const after = await readAgain(scope, STOCK_TEXT.addUnconfirmed);
      batch =
        after.find((b) => !before.some((x) => x.id === b.id) && b.optionId === args.optionId && sameQty(b.qtyInitial, args.qty) && sameDay(b.expiryDate, args.expiryDate)) ?? null;
      if (!batch) throw new StockCheckError(STOCK_TEXT.addFailed, "failed");
    }
    if (!batch) throw new StockCheckError(STOCK_TEXT.addFailed, "failed");
    await ServerFirst.after();
    return { batch, mismatches: BatchAgree.check({ qtyRemaining: args.qty, cost: args.cost, expiryDate: args.expiryDate }, batch) };
  });
}

/**
 * Corrects a batch: a count that finds more adds a new batch beside it; anything else lowers it or
 * moves its expiry day. Refused before anything is sent when the server's batch is not what was seen.
 */
async function correct(t: StockTarget, seen: SeenBatch, args: BatchAdjustArgs): Promise<StockSaved> {
  const scope: BatchScope = { shopId: t.shopId, itemId: t.itemId, optionId: seen.optionId, locationId: seen.locationId };
  const current = (await readFirst(scope)).find((b) => b.id === seen.id);
  if (!current) throw new StockCheckError(STOCK_TEXT.gone, "gone");
  if (!sameQty(current.qtyRemaining, seen.remaining)) throw new StockCheckError(STOCK_TEXT.changedOpen, "changed", current.qtyRemaining);

  if (args.kind === "increase") {
    const locationId = seen.locationId ?? current.locationId;
    if (!locationId) throw new StockCheckError(STOCK_TEXT.noLocation, "rejected");
    return add(t, { optionId: current.optionId, locationId, qty: args.added, cost: current.cost, expiryDate: current.expiryDate, reason: args.reason });
  }

  const newQty = args.kind === "decrease" ? args.newQty : current.qtyRemaining;
  const expiryDate = args.kind === "expiry" ? args.expiryDate : current.expiryDate;
  const expected = { qtyRemaining: newQty, cost: current.cost, expiryDate };
  let batch: ServerBatch | null;
  try {
    batch = await StockServer.decrease(t.shopId, seen.id, {
      new_qty: newQty, reason: args.reason, expiry_date: expiryDate, category_id: args.kind === "decrease" ? args.categoryId : null, cost: current.cost,
    });
  } catch (e) {
    if (StockServer.isRefusal(e)) {
      const refused = e as { status: number; message?: string };
      if (refused.status === 400 && String(refused.message ?? "").includes("cannot increase")) throw new StockCheckError(STOCK_TEXT.changedSaving, "changed");
      throw StockServer.refusal(e);
    }
    const after = (await readAgain(scope, STOCK_TEXT.fixUnconfirmed)).find((b) => b.id === seen.id);
    if (!after || BatchAgree.check(expected, after).length > 0) throw new StockCheckError(STOCK_TEXT.fixFailed, "failed", after?.qtyRemaining ?? null);
    batch = after;
  }
  if (!batch) throw new StockCheckError(STOCK_TEXT.fixFailed, "failed");
  await ServerFirst.after();
  return { batch, mismatches: BatchAgree.check(expected, batch) };
}

export const StockCheckedFlows = { add, correct };
