// The PIN dialog and the selling mode against the backend double: PINs set and checked, wrong and
// locked PINs, a seller's turn reaching the outbox rows and the double, the offline sign-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { PinsApi } from "../../src/api/endpoints";
import { SQLite } from "../../src/db/registry";
import { useShopStore } from "../../src/identity/shopStore";
import { TillDevice } from "../../src/identity/tillDevice";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores } from "../../src/state/resets";
import { OfflinePins } from "../../src/staff/offlinePin";
import { PinActions, usePinsStore } from "../../src/staff/pinsStore";
import { ResumeTurn } from "../../src/staff/resumeTurn";
import { turnOnFromMenu } from "../../src/staff/accountMenu";
import { SELLING_CLIENT_HOOKS, SellingActions, useSellingStore } from "../../src/staff/sellingStore";
import { SellingSettingsStore } from "../../src/staff/sellingSettings";
import { readTurnAnswer, SellingRules } from "../../src/staff/sellingRules";
import { ShopRightsActions } from "../../src/staff/shopRights";
import { ShiftClock } from "../../src/staff/shiftClock";
import type { KeyValue } from "../../src/staff/webStorage";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import type { SessionRecord } from "../../src/identity/tokenStore";
import { bootedDouble } from "../support/boot";
import { holdNextHash } from "../support/heldHash";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let CASHIER: string;
let owner: string;
let cashier: string;
let token: string;
let offline: boolean;
let sent: Array<{ path: string; headers: Record<string, string> }>;

function mapStorage(): KeyValue {
  const m = new Map<string, string>();
  return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
}

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  CASHIER = await seedId("user:cashier");
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
  offline = false;
  sent = [];
  resetAllStores();
  TillDevice.set(false);
  OfflinePins.configure({ storage: mapStorage(), iterations: 1000 });
  ResumeTurn.configure(mapStorage());
  ShiftClock.configure(mapStorage());
  SellingSettingsStore.configure(mapStorage());
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    ...SELLING_CLIENT_HOOKS,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      sent.push({ path: new URL(String(url)).pathname, headers: { ...(init?.headers as Record<string, string>) } });
      return fetch(url, init);
    },
  });
  useShopStore.setState({ shopId: SHOP });
  signInAs(CASHIER, cashier);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  resetAllStores();
  OutboxTurn.require(false);
  TillDevice.set(false);
});

function signInAs(userId: string, access: string): void {
  token = access;
  useAuthStore.setState({ session: { access_token: access, user: { id: userId } } as unknown as SessionRecord, hasSession: true });
}

async function until(cond: () => boolean, what: string, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const dialog = () => usePinsStore.getState().dialog;
const type = (keys: string, press = PinActions.press) => {
  for (const k of keys) press(k);
};
const cashierRow = () => usePinsStore.getState().status?.people.find((p) => p.id === CASHIER);

describe("the PIN dialog against the double", () => {
  it("sets a first PIN, then proves it (a wrong one first) before changing it", async () => {
    PinActions.openMine();
    await until(() => usePinsStore.getState().status !== null, "the status");
    expect(dialog().step).toBe("new");
    type("2580");
    type("2580");
    await until(() => dialog().step === "saved", "saved");
    expect(cashierRow()?.hasPin).toBe(true);
    await until(() => !dialog().isOpen, "the dialog to close");

    PinActions.openMine();
    expect(dialog().step).toBe("current");
    type("1111");
    await until(() => dialog().error !== null, "the refusal");
    expect(dialog()).toMatchObject({ step: "current", entry: "", error: "That PIN didn't match.", isSaving: false });
    type("2580");
    await until(() => dialog().step === "new", "the proof");
    type("3690");
    type("3690");
    await until(() => dialog().step === "saved", "saved");
    await expect(PinsApi.check(SHOP, CASHIER, "3690")).resolves.toBeTruthy();
  });

  it("turning the shared device on without a PIN of one's own asks for one, then turns it on", async () => {
    await SellingActions.init();
    await turnOnFromMenu();
    expect(useSellingStore.getState().isOn).toBe(false);
    expect(dialog()).toMatchObject({ isOpen: true, step: "new" });
    type("2580");
    type("2580");
    await until(() => useSellingStore.getState().isOn, "the mode to turn on", 5000);
    expect(dialog().isOpen).toBe(false);
  });

  it("the fifth wrong current PIN shows the double's timed lock and the status says locked", async () => {
    await PinsApi.setMine(SHOP, "2580");
    await PinActions.load();
    PinActions.openMine();
    for (let i = 0; i < 5; i++) {
      type("1111");
      await until(() => dialog().error !== null && !dialog().isSaving, `refusal ${i + 1}`);
    }
    expect(dialog().error).toBe("Too many wrong PINs. Try again in 15 minutes.");
    expect(dialog().step).toBe("current");
    await until(() => cashierRow()?.locked === true, "the locked status");
  });
});

describe("selling turns against the double", () => {
  let d: NativeDouble;
  beforeEach(async () => {
    d = await bootedDouble();
    signInAs(await seedId("user:owner"), owner);
    await PinsApi.setFor(SHOP, CASHIER, "2580");
  });
  afterEach(() => d.close());

  const outbox = () => d.db.prepare("SELECT row_id, payload, turn_id FROM sync_outbox ORDER BY id").all() as Array<{ row_id: string; payload: string; turn_id: string | null }>;
  const writeBrand = (id: string) =>
    SQLite.getLocalStore().write({ shopId: SHOP, tableName: "item_brands", operation: "upsert", rowId: id, payload: { shop_id: SHOP, name: `Brand ${id}` } });

  async function signInSeller(pin = "2580"): Promise<void> {
    const person = cashierRow()!;
    SellingActions.pick(person);
    type(pin, SellingActions.press);
    await until(() => useSellingStore.getState().seller !== null || useSellingStore.getState().picker.error !== null, "the check");
  }

  it("on a till: nothing is written before a PIN; a seller's writes carry the turn to the double", async () => {
    TillDevice.set(true);
    await SellingActions.init();
    expect(useSellingStore.getState().isOn).toBe(true);
    await expect(writeBrand("c-before")).rejects.toThrow("Sign in with your PIN first.");
    expect(outbox()).toEqual([]);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM item_brands WHERE id = 'c-before'").get()).toEqual({ n: 0 });

    await signInSeller();
    const s = useSellingStore.getState();
    expect(s.seller).toMatchObject({ userId: CASHIER, name: "Chidi Eze" });
    const turnId = OutboxTurn.current!.id;
    expect(turnId).toMatch(/^[0-9a-f-]{36}$/);

    await writeBrand("c-sold");
    const rows = outbox();
    expect(rows.map((r) => [r.row_id, r.turn_id])).toEqual([["c-sold", turnId]]);
    expect(d.db.prepare("SELECT id, seller_id FROM sync_turns").all()).toEqual([{ id: turnId, seller_id: CASHIER }]);

    // What the engine pushes from those rows: the row with its turn id, and the turn.
    const turn = d.db.prepare("SELECT id, seller_id, started_at FROM sync_turns").get();
    const res = await fetch(`${dev.url}/v1/shops/${SHOP}/sync/push`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${owner}` },
      body: JSON.stringify({ mutations: [{ table: "item_brands", operation: "upsert", row: { id: rows[0]!.row_id, ...JSON.parse(rows[0]!.payload) }, turn_id: turnId }], turns: [turn] }),
    });
    const body = await res.json();
    expect(body.results[0], JSON.stringify(body)).toMatchObject({ ok: true });

    // Calls made while the turn is held carry its token.
    await PinActions.load();
    expect(sent.at(-1)).toMatchObject({ path: `/v1/shops/${SHOP}/pins` });
    expect(sent.at(-1)!.headers["X-Selling-As"]).toBe(s.token);
  });

  it("a turn the backend ended locks the screen at the next call; locking ends the token", async () => {
    await SellingActions.init();
    await SellingActions.turnOn().then((a) => expect(a).toBe("needsPin"));
    await PinsApi.setMine(SHOP, "1357");
    expect(await SellingActions.turnOn()).toBe("ok");
    await signInSeller();
    const held = useSellingStore.getState().token!;
    await PinsApi.endSelling(SHOP, held);
    await PinActions.load();
    expect(useSellingStore.getState().seller).toBeNull();

    await signInSeller();
    const second = useSellingStore.getState().token!;
    SellingActions.lock();
    expect(useSellingStore.getState().seller).toBeNull();
    await until(() => sent.some((x) => x.headers["X-Selling-As"] === second && x.path.endsWith("/pins/selling")), "the end call");
  });

  it("a wrong PIN shows the double's message; pin_locked discards the offline copy", async () => {
    await SellingActions.init();
    await PinsApi.setMine(SHOP, "1357");
    await SellingActions.turnOn();
    await signInSeller();
    await until(() => OfflinePins.readyIds(SHOP).includes(CASHIER), "the offline copy");
    SellingActions.lock();
    for (let i = 0; i < 5; i++) await signInSeller("1111");
    expect(useSellingStore.getState().picker.error).toBe("Too many wrong PINs. Try again in 15 minutes.");
    expect(OfflinePins.readyIds(SHOP)).toEqual([]);
  });

  it("offline: a person seen online signs in with a local turn id that the retry replaces; five misses need internet", async () => {
    TillDevice.set(true);
    await SellingActions.init();
    await signInSeller();
    const onlineTurn = OutboxTurn.current!.id;
    await until(() => OfflinePins.readyIds(SHOP).includes(CASHIER), "the offline copy");
    SellingActions.lock();
    await PinActions.load();

    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    offline = true;
    await signInSeller();
    const local = OutboxTurn.current!.id;
    expect(useSellingStore.getState()).toMatchObject({ seller: { userId: CASHIER }, token: null });
    expect(local).not.toBe(onlineTurn);
    await writeBrand("c-offline");

    offline = false;
    // The retry's success saves a fresh offline copy; its hash is held open until after the misses
    // below, as a loaded machine may leave it running.
    const copySaved = holdNextHash();
    vi.advanceTimersByTime(30_000);
    await until(() => useSellingStore.getState().token !== null, "the background retry");
    // The double keeps an offline turn's id, so the rows already written stay in the same turn.
    expect(OutboxTurn.current!.id).toBe(local);
    expect(outbox().map((r) => r.turn_id)).toEqual([local]);

    SellingActions.lock();
    offline = true;
    await PinActions.load();
    const verdicts: Array<string | null> = [];
    for (let i = 0; i < 5; i++) {
      await signInSeller("1111");
      verdicts.push(useSellingStore.getState().picker.error);
    }
    expect(verdicts).toEqual(Array(5).fill("That PIN didn't match."));
    expect(usePinsStore.getState().offlineReady).toEqual([]);
    await copySaved();
    await PinActions.load();
    expect(usePinsStore.getState().offlineReady).toEqual([]);
    await signInSeller();
    expect(useSellingStore.getState().seller).toBeNull();
  });

  it("a background retry that the backend refuses locks the seller out and forgets the offline copy", async () => {
    await SellingActions.init();
    await PinsApi.setMine(SHOP, "1357");
    await SellingActions.turnOn();
    await signInSeller();
    await until(() => OfflinePins.readyIds(SHOP).includes(CASHIER), "the offline copy");
    SellingActions.lock();
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    offline = true;
    await signInSeller();
    expect(useSellingStore.getState().seller?.userId).toBe(CASHIER);
    offline = false;
    // Meanwhile a manager gave the cashier a new PIN.
    await PinsApi.setFor(SHOP, CASHIER, "3690");
    vi.advanceTimersByTime(30_000);
    await until(() => useSellingStore.getState().seller === null, "the lock-out");
    expect(OfflinePins.readyIds(SHOP)).toEqual([]);
  });

  // Every way a seller's turn begins hands the screens that seller's rights as the backend gave them.
  describe("every way a turn begins carries the seller's rights", () => {
    const relock = async () => {
      SellingActions.lock();
      await PinActions.load();
    };
    it.each([
      ["a PIN sign-in online", async () => {}],
      ["a turn resumed after the page loads again", async () => {
        // A new page: the holders start empty and the turn comes back from the window's session.
        resetAllStores();
        useShopStore.setState({ shopId: SHOP });
        await SellingActions.init();
      }],
      ["an offline sign-in after an online one", async () => {
        await until(() => OfflinePins.readyIds(SHOP).includes(CASHIER), "the offline copy");
        await relock();
        offline = true;
        await signInSeller();
      }],
      ["the background retry after an offline sign-in", async () => {
        await until(() => OfflinePins.readyIds(SHOP).includes(CASHIER), "the offline copy");
        await relock();
        vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
        offline = true;
        await signInSeller();
        offline = false;
        vi.advanceTimersByTime(30_000);
        await until(() => useSellingStore.getState().token !== null, "the background retry");
      }],
    ])("%s", async (_way, then) => {
      TillDevice.set(true);
      await SellingActions.init();
      await signInSeller();
      await then();
      expect(useSellingStore.getState().seller?.userId).toBe(CASHIER);
      // What the double gives this cashier when asked directly.
      offline = false;
      const answer = readTurnAnswer(await PinsApi.startSelling(SHOP, CASHIER, "2580"))!;
      expect(answer.permissions.length).toBeGreaterThan(0);
      expect(ShopRightsActions.get(SHOP)).toEqual({ permissions: SellingRules.rights(answer, false), setup: answer.permissions, role: answer.role });
    });
  });

  it("offline with no copy of this person's PIN says only staff seen online can sign in", async () => {
    await SellingActions.init();
    await PinsApi.setMine(SHOP, "1357");
    await SellingActions.turnOn();
    offline = true;
    await signInSeller();
    expect(useSellingStore.getState().picker.error).toBe("No internet. Only staff who signed in here with internet this week can sign in now.");
  });
});
