// "Pair again" after the shop removed a till, against the backend double: sales the till had not
// sent are counted and asked about before it leaves, stay in its database, and reach the double once
// the computer is paired again, exactly once (the one whose answer was lost included).
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { PinsApi, TillsApi } from "../../src/api/endpoints";
import { Storage } from "../../src/db/storage";
import { noteTillError, tillOrPersonDeviceToken, tillOrPersonToken, tillOrPersonUnauthorized } from "../../src/identity/tillApi";
import { TillBoot, TillNavigation } from "../../src/identity/tillBoot";
import { memoryTillKeyVault } from "../../src/identity/tillKey";
import { TillLogin } from "../../src/identity/tillLogin";
import { leaveForSetup, mustAskBeforeLeaving, pairAgainQuestion, tillUnsent } from "../../src/identity/tillPairAgain";
import { TILL_KEPT_DATABASE_KEY, TILL_RECORD_KEY, parseTillRecord } from "../../src/identity/tillRecord";
import { TillShop } from "../../src/identity/tillShop";
import { useTillStore } from "../../src/identity/tillStore";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { ResumeTurn } from "../../src/staff/resumeTurn";
import { readTurnAnswer } from "../../src/staff/sellingRules";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { bootedDouble } from "../support/boot";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { downloadTables, pushPending, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { memoryStorage } from "../support/storage";
import { pairThisTill } from "../support/tillPairing";

const TILLS_MODULE = "../../../devserver/src/tills.ts";
type Registry = { removeDevice(id: string): boolean; clear(): void };
const registry = async () => ((await import(/* @vite-ignore */ TILLS_MODULE)) as { tillsOf(d: DevServer): Registry }).tillsOf(dev);

const DOWNLOADED = ["shops", "shop_settings", "customers", "roles", "role_permissions", "user_shop_roles", "shop_locations", "inventory", "item_pricing", "stock_ledger", "stock_batches"];

let dev: DevServer;
let d: NativeDouble;
let ids: Record<string, string>;
let ownerToken: string | null;
let storage: Map<string, string>;
let openedIds: string[];
let activeId: string | null;
let went: string[];

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), location: await seedId("location:main"), cashier: await seedId("user:cashier"),
    item: await seedId("item:1"), batch: await seedId("batch:1"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());

beforeEach(async () => {
  ownerToken = await resetSignedIn(dev, "owner@shop.test");
  (await registry()).clear();
  d = await bootedDouble();
  storage = memoryStorage();
  // The core's database switch: the till's file is the one open, and only another id switches.
  openedIds = [];
  activeId = null;
  d.handlers.set("db_use_user", (a) => {
    const id = String(a.userId);
    openedIds.push(id);
    const switched = activeId !== null && activeId !== id;
    activeId = id;
    return switched;
  });
  went = [];
  const session = new Map<string, string>();
  ResumeTurn.configure({ getItem: (k) => session.get(k) ?? null, setItem: (k, v) => void session.set(k, v), removeItem: (k) => void session.delete(k) });
  TillNavigation.replace = (path) => void went.push(path);
  TillNavigation.reload = () => void went.push("reload");
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: tillOrPersonToken(async () => ownerToken),
    onUnauthorized: tillOrPersonUnauthorized(async () => {}),
    onError: noteTillError,
    getDeviceToken: tillOrPersonDeviceToken(async () => null),
  });
  useTillStore.setState({ loaded: false, session: null, lost: null, retry: "idle" });
  TillBoot.resetForTests();
  await TillBoot.load(memoryTillKeyVault());
});
afterEach(() => {
  OutboxTurn.set(null);
  d.close();
});

const tillToken = async () => (await TillLogin.accessToken())!;

/** Paired as a shop does it; the till opens its database and downloads what selling reads. Its device id. */
async function pairedTill(): Promise<string> {
  const owner = ownerToken;
  await pairThisTill(ids.shop!, ids.location!);
  ownerToken = null;
  const token = await tillToken();
  await downloadTables(shopApi(() => dev, () => ids.shop!, () => token), DOWNLOADED);
  ownerToken = owner;
  return TillLogin.session()!.deviceId;
}

/** Calls the double as a person, with their own token, whatever the till's client holds. */
async function asPerson(token: string, method: string, path: string, body: unknown): Promise<void> {
  const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/${path}`, {
    method, headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
  expect(res.status, `${method} ${path}`).toBe(200);
}

/** The cashier gets a PIN from the owner, adds the till, and signs in at it with that PIN. */
async function cashierSignsInAt(deviceId: string) {
  const cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: ids.cashier })).access_token as string;
  await asPerson(ownerToken!, "PUT", `pins/${ids.cashier}`, { pin: "2580" });
  await asPerson(cashier, "PUT", `pins/tills/${deviceId}`, { hours: 0 });
  const answer = readTurnAnswer(await PinsApi.startSelling(ids.shop!, ids.cashier!, "2580"))!;
  expect(answer).toMatchObject({ userId: ids.cashier, turnId: expect.any(String) });
  OutboxTurn.set({ id: answer.turnId, sellerId: ids.cashier!, startedAt: new Date().toISOString() });
  return answer;
}

/** A cash sale of `quantity` of item:1 at 250 each, under the cashier's selling turn. */
function sell(quantity: number) {
  return SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.cashier, p_customer_id: null, p_location_id: ids.location!,
    p_subtotal: 250 * quantity, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 250 * quantity,
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 250 * quantity }], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.item!, p_quantity: quantity, p_total_price: 250 * quantity, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
}

/** The shop removes the till; its next call finds out, and its retry is refused. */
async function removedAndRefused(deviceId: string): Promise<void> {
  (await registry()).removeDevice(deviceId);
  await expect(TillsApi.initialData()).rejects.toMatchObject({ status: 401 });
  expect(await TillLogin.retry()).toBe(false);
  expect(useTillStore.getState()).toMatchObject({ lost: "removed", retry: "refused" });
}

const serverRows = async (table: string) => (await control(dev, "GET", `/rows?table=${table}`)).rows as Array<Record<string, any>>;

describe("Pair again on a removed till", () => {
  it("keeps unsent sales through a new pairing, which sends them to the double exactly once", async () => {
    const first = await pairedTill();
    expect(await TillShop.load()).toBe(ids.shop);
    const database = TillBoot.fileId();
    expect(database).toBe(`device-${first}`);
    const turn = await cashierSignsInAt(first);
    const a = await sell(2);
    // The double takes sale A, but its answer never reaches the till: A's rows stay pending.
    await control(dev, "POST", "/faults", { route: "push", kind: "commit_then_drop", times: 1 });
    await expect(pushPending(d, dev, ids.shop!, await tillToken())).rejects.toThrow();
    expect((await serverRows("sales")).some((s) => s.id === a.sale_id)).toBe(true);
    // Sale B in a turn the cashier began offline, which the double has not heard of.
    OutboxTurn.set({ id: crypto.randomUUID(), sellerId: ids.cashier!, startedAt: new Date().toISOString() });
    const b = await sell(1);
    const oldToken = await tillToken();

    await removedAndRefused(first);
    expect(await pushPending(d, dev, ids.shop!, oldToken)).toBe(401);
    const summary = await tillUnsent();
    expect(summary).toMatchObject({ waiting: 2, salesValue: 750, stuck: 0 });
    expect(mustAskBeforeLeaving(summary)).toBe(true);
    expect(pairAgainQuestion(summary, (v) => `₦${v}`).body).toBe(
      "2 sales (₦750) haven't reached Brenvik yet. They stay on this computer and are sent once this till is paired again.",
    );

    ResumeTurn.save(ids.shop!, turn, { id: turn.turnId, sellerId: ids.cashier!, startedAt: new Date().toISOString() });
    await leaveForSetup(true);
    expect(went).toEqual(["/till-setup"]);
    expect(TillLogin.isPaired()).toBe(false);
    // The seller's turn went with the pairing: the new till seats nobody by itself.
    expect(ResumeTurn.take(ids.shop!, 5)).toBeNull();
    expect(storage.get(TILL_KEPT_DATABASE_KEY)).toBe(database);

    const second = await pairedTill();
    expect(second).not.toBe(first);
    // The new pairing opens the same database, so the page is not loaded anew on another one.
    expect(TillBoot.fileId()).toBe(database);
    expect(await TillShop.load()).toBe(ids.shop);
    expect(openedIds.every((id) => id === database)).toBe(true);
    expect(went).toEqual(["/till-setup"]);
    expect(storage.has(TILL_KEPT_DATABASE_KEY)).toBe(false);
    expect(parseTillRecord(storage.get(TILL_RECORD_KEY) ?? null)).toMatchObject({ session: { deviceId: second }, fileId: database });

    expect(await pushPending(d, dev, ids.shop!, await tillToken())).toBe(200);
    const failed = d.db.prepare("SELECT table_name, status FROM sync_outbox WHERE status != 'synced'").all();
    expect(failed).toEqual([]);
    expect((await tillUnsent())!.waiting).toBe(0);
    const sold = (await serverRows("sales")).filter((s) => s.id === a.sale_id || s.id === b.sale_id);
    expect(sold.map((s) => [s.receipt_no, s.grand_total]).sort()).toEqual([[a.receipt_no, 500], [b.receipt_no, 250]].sort());
    // Seven units opened the batch: 2 + 1 left it, once each.
    expect((await serverRows("stock_batches")).find((r) => r.id === ids.batch)!.qty_remaining).toBe(4);
    expect((await serverRows("stock_ledger")).filter((r) => r.ref_id === a.sale_id || r.ref_id === b.sale_id)).toHaveLength(2);
  });

  it("with nothing unsent leaves without asking, and the next pairing opens a database of its own", async () => {
    const first = await pairedTill();
    expect(await TillShop.load()).toBe(ids.shop);
    await removedAndRefused(first);
    const summary = await tillUnsent();
    expect(mustAskBeforeLeaving(summary)).toBe(false);
    await leaveForSetup(false);
    expect(storage.has(TILL_KEPT_DATABASE_KEY)).toBe(false);
    const second = await pairedTill();
    expect(TillBoot.fileId()).toBe(`device-${second}`);
    // Its own database is another file: the page loads anew on it.
    expect(await TillShop.load()).toBeNull();
    expect(went).toEqual(["/till-setup", "reload"]);
  });

  it("a kept database goes to the next pairing across a restart on the set-up page", async () => {
    const first = await pairedTill();
    await removedAndRefused(first);
    await leaveForSetup(true);
    // A restart on the set-up page reads only what storage kept.
    TillBoot.resetForTests();
    await TillBoot.load(memoryTillKeyVault());
    expect(TillLogin.isPaired()).toBe(false);
    await pairedTill();
    expect(TillBoot.fileId()).toBe(`device-${first}`);
  });
});
