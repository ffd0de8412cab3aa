// Transfers against the backend double: the server moves the stock, a retry after a lost answer is
// the same transfer, the rows come back through the change feed into the log, and nothing is sent
// while the till still has a sale to push.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { TransfersMutations } from "../../src/transfers/transfersMutations";
import { NO_TRANSFER_FILTERS, TransferStockBalancesRepo, TransfersListDbRepo } from "../../src/transfers/transfersRepo";
import { TRANSFER_TEXTS, TransferCheckout, TransferEditParams } from "../../src/transfers/transferRules";
import type { AppError } from "../../src/api/errors";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "users", "shop_locations", "customers", "inventory", "item_pricing", "stock_ledger", "stock_batches", "shop_payment_methods"];
const BACK = "10c00000-0000-4000-8000-0000000000b2";

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), manager: await seedId("user:manager"), main: await seedId("location:main"), rice: await seedId("item:1"),
    beans: await seedId("item:2"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "manager@shop.test");
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    // A connection lost before the answer reads the way the web view reports it.
    fetch: (url, init) => fetch(url, init).catch(() => Promise.reject(new TypeError("Failed to fetch"))),
  });
  await control(dev, "POST", "/changes", { table: "shop_locations", row: { id: BACK, name: "Back store", shop_id: ids.shop, is_default: 0, is_archived: 0, is_public: 0 } });
  d = await bootedDouble();
  for (const table of DOWNLOADED) await SQLite.getLocalStore().applyServerRows(table, (await api(`sync/table?name=${table}&limit=1000`)).rows);
  OutboxTurn.set({ id: "turn-m", sellerId: ids.manager!, startedAt: "2026-12-13T08:00:00.000Z" });
});
afterEach(() => {
  OutboxTurn.set(null);
  d.close();
});

async function api(path: string): Promise<any> {
  const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/${path}`, { headers: { Authorization: `Bearer ${token}` } });
  expect(res.status, path).toBe(200);
  return res.json();
}

/** What the sync engine does with the change feed: every change after `lsn` written as the server sent it. */
async function pull(lsn: string): Promise<void> {
  const page = await api(`sync/delta?from_lsn=${lsn}`);
  for (const e of page.events) if (e.row) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
}

const head = async () => (await api("sync/info")).current_lsn as string;
const posts = () => dev.log.list().filter((e) => e.method === "POST" && e.path === `/v1/shops/${ids.shop}/transfers`).length;
const serverStock = async (location: string) =>
  (await control(dev, "GET", "/rows?table=stock_ledger")).rows
    .filter((r: any) => r.item_id === ids.rice && r.location_id === location && !r.deleted_at)
    .reduce((n: number, r: any) => n + r.delta, 0);
const tillStock = (location: string) =>
  (d.db.prepare("SELECT quantity FROM stock_balance_lc WHERE item_id = ? AND location_id = ?").get(ids.rice, location) as { quantity: number } | undefined)?.quantity ?? 0;

const rice = (qty: number) =>
  TransferCheckout.buildParams({
    shopId: ids.shop!, userId: ids.manager!, fromLocationId: ids.main!, toLocationId: BACK,
    lines: [{ productId: ids.rice!, selectedQty: qty, cost: 2480 }, { productId: ids.beans!, selectedQty: 0, cost: 1 }],
  });
const threeRice = () => rice(3);
const detailReads = () => dev.log.list().filter((e) => e.method === "GET" && e.path.startsWith(`/v1/shops/${ids.shop}/transfers/`)).length;

it("a transfer retried after a lost answer moves the stock once; made again after it succeeded, it moves the stock again", async () => {
  // item:1 opens with 7 units at the main location.
  const from = await head();
  await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
  await expect(TransfersMutations.add(threeRice())).rejects.toMatchObject({ code: "OFFLINE", message: "Moving stock needs an internet connection." });
  const retried = await TransfersMutations.add(threeRice());
  expect(retried.replayed).toBe(true);
  expect([posts(), await serverStock(ids.main!), await serverStock(BACK)]).toEqual([2, 4, 3]);

  const again = await TransfersMutations.add(threeRice());
  expect(again.replayed).toBe(false);
  expect(again.transfer?.id).not.toBe(retried.transfer?.id);
  expect([await serverStock(ids.main!), await serverStock(BACK)]).toEqual([1, 6]);

  await pull(from);
  expect([tillStock(ids.main!), tillStock(BACK)]).toEqual([1, 6]);
  const log = await TransfersListDbRepo.getTransfersLog(NO_TRANSFER_FILTERS, { shopId: ids.shop!, userId: ids.manager! });
  expect(log.data.map((r) => [r.fromName, r.toName, r.itemCount, r.userName])).toEqual([
    ["Main shop", "Back store", 1, "Bola Adeyemi"],
    ["Main shop", "Back store", 1, "Bola Adeyemi"],
  ]);
  expect(log.totals).toEqual({ totalTransfers: 2, itemsMoved: 6 });
});

it("with one unsent sale in the outbox a transfer is refused before anything is sent", async () => {
  await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.manager, p_customer_id: null, p_location_id: ids.main!,
    p_subtotal: 2480, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 2480,
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 2480 }], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.rice!, p_quantity: 1, p_total_price: 2480, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
  await expect(TransfersMutations.add(threeRice())).rejects.toMatchObject({
    code: "NOT_SYNCED", message: "This device still has changes to send. Connect to the internet, let it sync, then try again.",
  });
  await expect(TransfersMutations.delete(ids.shop!, "any")).rejects.toMatchObject({ code: "NOT_SYNCED" });
  expect([posts(), await serverStock(BACK)]).toEqual([0, 0]);
});

it("an edit and a deletion move the stock back through the server; the till's log and balances follow", async () => {
  const from = await head();
  const made = await TransfersMutations.add(threeRice());
  await pull(from);
  const transferId = String(made.transfer?.id);
  const item = (await TransfersListDbRepo.getTransferDetail(ids.shop!, transferId)).items[0]!;
  expect(item).toMatchObject({ productName: expect.stringContaining("Rice"), quantityMoved: 3 });
  expect(await TransferStockBalancesRepo.get(ids.shop!, transferId)).toEqual({ [item.id]: { source: 4, destination: 3 } });

  const mid = await head();
  await TransfersMutations.edit(TransferEditParams.build(ids.shop!, transferId, [{ transferItemId: item.id, movedQty: 3, newQty: 1, remove: false }]));
  await pull(mid);
  expect([tillStock(ids.main!), tillStock(BACK)]).toEqual([6, 1]);
  expect((await TransfersListDbRepo.getTransfersLog(NO_TRANSFER_FILTERS, { shopId: ids.shop!, userId: ids.manager! })).totals).toEqual({ totalTransfers: 1, itemsMoved: 1 });

  const last = await head();
  await TransfersMutations.delete(ids.shop!, transferId);
  await pull(last);
  expect([tillStock(ids.main!), tillStock(BACK)]).toEqual([7, 0]);
  expect((await TransfersListDbRepo.getTransfersLog(NO_TRANSFER_FILTERS, { shopId: ids.shop!, userId: ids.manager! })).data).toEqual([]);
  await expect(TransfersListDbRepo.getTransferDetail(ids.shop!, transferId)).rejects.toMatchObject({ message: "Transfer not found" });
});

describe("a transfer sent again after its answer was lost", () => {
  type Case = {
    /** How the first attempt, three units, failed. */
    first: "commit_then_drop" | "drop";
    /** What the person sends next. */
    qty: number;
    /** The server out of reach again while the earlier transfer is asked about. */
    askOffline?: boolean;
    sent: { posts: number; detailReads: number; stock: [number, number]; answer: "new" | "earlier" | "replayed" | "OFFLINE" };
  };
  it.each<[string, Case]>([
    ["changed, the first made", { first: "commit_then_drop", qty: 4, sent: { posts: 1, detailReads: 1, stock: [4, 3], answer: "earlier" } }],
    ["changed, the first never made", { first: "drop", qty: 4, sent: { posts: 2, detailReads: 1, stock: [3, 4], answer: "new" } }],
    ["changed, the server out of reach when asked", { first: "commit_then_drop", qty: 4, askOffline: true, sent: { posts: 1, detailReads: 1, stock: [4, 3], answer: "OFFLINE" } }],
    ["the same content", { first: "commit_then_drop", qty: 3, sent: { posts: 2, detailReads: 0, stock: [4, 3], answer: "replayed" } }],
  ])("%s", async (_what, c) => {
    // item:1 opens with 7 units at the main location.
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: c.first, times: 1 });
    await expect(TransfersMutations.add(threeRice())).rejects.toMatchObject({ code: "OFFLINE" });
    if (c.askOffline) await control(dev, "POST", "/faults", { route: "rest", method: "GET", kind: "drop", times: 1 });
    const outcome = await TransfersMutations.add(rice(c.qty)).then(
      (a) => (a.earlierMade ? "earlier" : a.replayed ? "replayed" : "new"),
      (e) => (e as AppError).code,
    );
    expect({ posts: posts(), detailReads: detailReads(), stock: [await serverStock(ids.main!), await serverStock(BACK)], answer: outcome }).toEqual(c.sent);

    // Whatever was settled is forgotten; what was not is asked about again and settled then.
    const next = await TransfersMutations.add(rice(1));
    expect([next.earlierMade !== null, next.replayed]).toEqual([c.askOffline === true, false]);
  });

  it("an earlier transfer found is named in the answer and the screen's sentence", async () => {
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    await expect(TransfersMutations.add(threeRice())).rejects.toMatchObject({ code: "OFFLINE" });
    const made = (await control(dev, "GET", "/rows?table=inventory_transfers")).rows.map((r: any) => r.id);
    const answer = await TransfersMutations.add(rice(5));
    expect([answer.earlierMade, answer.transfer, answer.replayed]).toEqual([made[0], null, false]);
    expect(TRANSFER_TEXTS.earlierMade).toMatch(/^Your earlier transfer went through while the connection was lost.*Transfer log/);
  });
});
