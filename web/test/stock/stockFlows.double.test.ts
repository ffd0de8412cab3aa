// Adding and correcting stock against the backend double: a change whose answer is lost is read back
// and counted once, each failure reads as its kind, and a correction waits for this computer's own
// sales to reach the server first.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ServerFirst, outboxHasPending } from "../../src/db/repo/serverFirst";
import { resetAllStores } from "../../src/state/resets";
import type { BatchAddArgs } from "../../src/stock/batchChecks";
import { StockCheckedFlows, type SeenBatch, type StockTarget } from "../../src/stock/stockCheckedFlows";
import { StockSyncGuard } from "../../src/stock/stockSyncGuard";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let ITEM: string;
let LOCATION: string;
let BATCH: string;
let DAMAGED: string;
let target: StockTarget;
const tokens: Record<string, string> = {};
let as: "owner" | "cashier";
/** Requests from this one on fail as a lost connection would (0: none fail). */
let cutFrom: number;
let sent: number;
/** Runs once just before the next correction is sent, as another device would act. */
let beforeDecrease: (() => Promise<void>) | null;

const inventory = () => `/v1/shops/${SHOP}/inventory`;
const batchesPath = () => `${inventory()}/products/${ITEM}/stock-batches`;
const posts = (path: string) => dev.log.list().filter((e) => e.method === "POST" && e.path === path).length;
const serverBatches = async () => (await ApiClient.request<{ data: Array<Record<string, unknown>> }>(`${batchesPath()}?only_remaining=false&limit=100`)).data;
const serverDecrease = (json: Record<string, unknown>) => ApiClient.request(`${inventory()}/stock-batches/${BATCH}/decrease`, { method: "POST", body: json });
const addTwelve = (): BatchAddArgs => ({ optionId: null, locationId: LOCATION, qty: 12, cost: 250, expiryDate: "2027-03-01", reason: "Added 12 units" });
const seenBatch = (remaining = 7): SeenBatch => ({ id: BATCH, optionId: null, locationId: LOCATION, remaining, cost: 0, expiryDate: null });

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, ITEM, LOCATION, BATCH, DAMAGED] = (await Promise.all(["shop:main", "item:1", "location:main", "batch:1", "removal:damaged"].map(seedId))) as [string, string, string, string, string];
  target = { shopId: SHOP, itemId: ITEM };
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/requests");
  tokens.owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  tokens.cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: await seedId("user:cashier") })).access_token;
  as = "owner";
  cutFrom = 0;
  sent = 0;
  beforeDecrease = null;
  resetAllStores();
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => tokens[as]!,
    fetch: async (url, init) => {
      if (beforeDecrease && String(url).endsWith("/decrease")) {
        const act = beforeDecrease;
        beforeDecrease = null;
        await act();
      }
      sent += 1;
      if (cutFrom > 0 && sent >= cutFrom) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  d = await bootedDouble();
  await loadDemoShop(d, ["shop_locations", "inventory", "stock_batches", "stock_ledger"]);
  const seeded = (await serverBatches())[0]!;
  expect(seeded).toMatchObject({ id: BATCH, qty_remaining: 7 });
});
afterEach(() => {
  ServerFirst.configure({ hasPending: outboxHasPending, syncNow: () => Promise.resolve() });
});

describe("adding a batch", () => {
  it("an answer lost after the server added it is read back: reported as added, added once", async () => {
    await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
    const saved = await StockCheckedFlows.add(target, addTwelve());
    expect(saved.batch).toMatchObject({ qtyInitial: 12, qtyRemaining: 12, expiryDate: "2027-03-01", cost: 250, locationId: LOCATION });
    expect(saved.mismatches).toEqual([]);
    expect(posts(batchesPath())).toBe(1);
    expect((await serverBatches()).map((b) => b.qty_initial).sort()).toEqual([12, 7]);
  });

  it.each<[string, () => Promise<void>, string, string]>([
    ["the server never got it", () => control(dev, "POST", "/faults", { route: "rest", kind: "drop", method: "POST", times: 1 }), "failed", "It didn't go through, so nothing was added. You can try again."],
    [
      "the answer and the read-back are both lost",
      async () => {
        await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
        cutFrom = 3;
      },
      "unconfirmed",
      "The connection dropped, so we can't tell if the stock was added. Pull down to refresh and check before trying again.",
    ],
    ["offline from the start", async () => void (cutFrom = 1), "offline", "You're offline. Stock changes need a connection so every device agrees. Nothing was changed."],
    ["the cashier may not change stock", async () => void (as = "cashier"), "rejected", "You don't have permission to change stock in this shop."],
  ])("%s", async (_what, arrange, kind, message) => {
    await arrange();
    await expect(StockCheckedFlows.add(target, addTwelve())).rejects.toMatchObject({ name: "StockCheckError", kind, message });
    expect(posts(batchesPath())).toBeLessThanOrEqual(1);
  });

  it("a refusal with the server's words reads them without the status prefix", async () => {
    await expect(StockCheckedFlows.add(target, { ...addTwelve(), locationId: "nowhere" })).rejects.toMatchObject({ kind: "rejected", message: "Brenvik didn't accept this: Unknown location." });
  });
});

describe("correcting a batch", () => {
  it("counting 5 of 7 lowers it with a removal; finding 4 more adds a batch of 4 at its cost and day", async () => {
    await serverDecrease({ new_qty: 7, reason: "Expiry changed to 2027-02-01", expiry_date: "2027-02-01" });
    const lowered = await StockCheckedFlows.correct(target, { ...seenBatch(), expiryDate: "2027-02-01" }, { kind: "decrease", newQty: 5, removed: 2, categoryId: DAMAGED, reason: "Counted 5, 2 missing" });
    expect([lowered.batch.qtyRemaining, lowered.batch.expiryDate, lowered.mismatches]).toEqual([5, "2027-02-01", []]);

    const found = await StockCheckedFlows.correct(target, { ...seenBatch(5), expiryDate: "2027-02-01" }, { kind: "increase", added: 4, reason: "Found 4 units more when counting" });
    expect(found.batch).toMatchObject({ qtyInitial: 4, expiryDate: "2027-02-01", reason: "Found 4 units more when counting" });
    const server = await serverBatches();
    const seeded = server.find((b) => b.id === BATCH)!;
    expect(server.map((b) => [b.qty_remaining, b.cost, b.expiry_date])).toEqual(expect.arrayContaining([[5, seeded.cost, "2027-02-01"], [4, seeded.cost, "2027-02-01"]]));
  });

  it("a lost answer to a correction the server made is read back as saved", async () => {
    await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
    const saved = await StockCheckedFlows.correct(target, seenBatch(), { kind: "expiry", expiryDate: "2027-06-30", reason: "Expiry changed to 2027-06-30" });
    expect([saved.batch.qtyRemaining, saved.batch.expiryDate]).toEqual([7, "2027-06-30"]);
    expect(posts(`${inventory()}/stock-batches/${BATCH}/decrease`)).toBe(1);
  });

  it.each<[string, () => Promise<void>, SeenBatch | null, string, string, number | null]>([
    ["a sale on another till before it was sent", () => serverDecrease({ new_qty: 6, reason: "sale" }).then(() => undefined), null, "changed", "This batch changed while you were on it, probably a sale. Check your number against the new figure.", 6],
    ["a batch that is not there", async () => undefined, { ...seenBatch(), id: "no-such-batch" }, "gone", "This batch isn't there any more. It may have sold out or been removed on another device.", null],
    [
      "a sale while it was being sent",
      async () => void (beforeDecrease = () => serverDecrease({ new_qty: 3, reason: "sale" }).then(() => undefined)),
      null,
      "changed",
      "This batch changed while you were saving, probably a sale. Nothing was changed. Check your number against the new figure.",
      null,
    ],
    ["the server never got it", () => control(dev, "POST", "/faults", { route: "rest", kind: "drop", method: "POST", times: 1 }), null, "failed", "It didn't go through, so nothing changed. You can try again.", 7],
    [
      "the answer and the read-back are both lost",
      async () => {
        await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
        cutFrom = 3;
      },
      null,
      "unconfirmed",
      "The connection dropped, so we can't tell if the change was saved. Pull down to refresh and check before trying again.",
      null,
    ],
    ["the cashier may not change stock", async () => void (as = "cashier"), null, "rejected", "You don't have permission to change stock in this shop.", null],
  ])("%s", async (_what, arrange, seen, kind, message, serverQty) => {
    await arrange();
    await expect(StockCheckedFlows.correct(target, seen ?? seenBatch(), { kind: "decrease", newQty: 5, removed: 2, categoryId: DAMAGED, reason: "Counted 5, 2 missing" })).rejects.toMatchObject({
      name: "StockCheckError", kind, message, serverQty,
    });
  });

  it("a count that finds more on a batch opened without a location adds it where the server keeps the batch", async () => {
    const nowhere = { ...seenBatch(), locationId: null };
    const found = await StockCheckedFlows.correct(target, nowhere, { kind: "increase", added: 1, reason: "Found 1 unit more when counting" });
    expect(found.batch.locationId).toBe(LOCATION);
  });
});

describe("sales still syncing", () => {
  const sellUnsent = (qty: number) =>
    d.db
      .prepare("INSERT INTO stock_ledger (id, shop_id, item_id, option_id, location_id, delta, reason, created_by, sync_seq) VALUES (?, ?, ?, NULL, ?, ?, 'sale', 'u', 0)")
      .run(`sale-${qty}`, SHOP, ITEM, LOCATION, -qty);

  it("a batch this computer sold from offline is refused until the sales are sent", async () => {
    sellUnsent(2);
    let syncs = 0;
    ServerFirst.configure({ hasPending: async () => true, syncNow: async () => void (syncs += 1) });
    expect(await StockSyncGuard.check(SHOP, BATCH, 5)).toEqual({
      ok: false,
      title: "Sales still syncing",
      message: "Some sales on this computer haven't reached Brenvik yet, so this batch's number isn't final. Connect to the internet, then try again.",
      remaining: 5,
    });
    expect(syncs).toBe(1);
  });

  it("once the sync sends them, the batch is checked against what the person saw", async () => {
    sellUnsent(2);
    // The engine sends the sale; the server's batch comes back lowered and the entry confirmed.
    const send = async () => {
      d.db.prepare("UPDATE stock_ledger SET sync_seq = 1 WHERE id = 'sale-2'").run();
      d.db.prepare("UPDATE stock_batches SET qty_remaining = 5 WHERE id = ?").run(BATCH);
    };
    ServerFirst.configure({ hasPending: async () => true, syncNow: send });
    expect(await StockSyncGuard.check(SHOP, BATCH, 5)).toEqual({ ok: true, remaining: 5 });

    sellUnsent(1);
    ServerFirst.configure({ syncNow: async () => void d.db.prepare("UPDATE stock_ledger SET sync_seq = 2 WHERE id = 'sale-1'").run() });
    d.db.prepare("UPDATE stock_batches SET qty_remaining = 4 WHERE id = ?").run(BATCH);
    expect(await StockSyncGuard.check(SHOP, BATCH, 5)).toEqual({
      ok: false, title: "This batch just changed", message: "It now has 4 left (you saw 5), probably from a sale. Check your number and save again.", remaining: 4,
    });
  });
});
