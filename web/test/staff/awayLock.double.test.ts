// The away lock against the double: locking asks for a PIN first, the lock survives a restart for
// its own person only, the PIN lifts it online only, and an unlock leaves nothing for an offline
// sign-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { PinsApi } from "../../src/api/endpoints";
import { useShopStore } from "../../src/identity/shopStore";
import type { SessionRecord } from "../../src/identity/tokenStore";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores } from "../../src/state/resets";
import { AWAY_LOCK_COPY, AWAY_LOCK_STORAGE_KEY, AwayLockRules } from "../../src/staff/awayLockRules";
import { AwayLockActions, useAwayLockStore } from "../../src/staff/awayLockStore";
import { OfflinePins } from "../../src/staff/offlinePin";
import { lockFromMenu } from "../../src/staff/accountMenu";
import { usePinsStore } from "../../src/staff/pinsStore";
import { readTurnAnswer } from "../../src/staff/sellingRules";
import { ResumeTurn } from "../../src/staff/resumeTurn";
import { SellingActions, useSellingStore } from "../../src/staff/sellingStore";
import { SellingSettingsStore } from "../../src/staff/sellingSettings";
import { ShiftClock } from "../../src/staff/shiftClock";
import { ShopRightsActions } from "../../src/staff/shopRights";
import type { KeyValue } from "../../src/staff/webStorage";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

let dev: DevServer;
let SHOP: string;
let CASHIER: string;
let OWNER: string;
let tokens: Record<string, string>;
let token: string;
let offline: boolean;
let kv: KeyValue & { map: Map<string, string> };

function mapStorage() {
  const map = new Map<string, string>();
  return { map, getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), removeItem: (k: string) => void map.delete(k) };
}

function signInAs(userId: string): void {
  token = tokens[userId]!;
  useAuthStore.setState({ session: { access_token: token, user: { id: userId } } as unknown as SessionRecord, hasSession: true });
}

async function until(cond: () => boolean, what: string, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const lock = () => useAwayLockStore.getState();
async function type(pin: string): Promise<void> {
  for (const k of pin) AwayLockActions.press(k);
  await until(() => !lock().isChecking, "the check");
}

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  CASHIER = await seedId("user:cashier");
  OWNER = await seedId("user:owner");
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  tokens = {
    [OWNER]: (await control(dev, "POST", "/dev-sign-in", {})).access_token,
    [CASHIER]: (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token,
  };
  offline = false;
  resetAllStores();
  kv = mapStorage();
  AwayLockActions.configure(kv);
  OfflinePins.configure({ storage: mapStorage(), iterations: 1000 });
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  useShopStore.setState({ shopId: SHOP });
  signInAs(CASHIER);
});
afterEach(() => resetAllStores());

describe("the away lock against the double", () => {
  it("asks for a PIN first, then locks; the stored lock comes back after a restart for that person only", async () => {
    expect(await AwayLockActions.lock()).toBe("needsPin");
    expect(lock().isLocked).toBe(false);
    await PinsApi.setMine(SHOP, "2580");
    expect(await AwayLockActions.lock()).toBe("ok");
    expect(AwayLockRules.savedFor(kv.map.get(AWAY_LOCK_STORAGE_KEY) ?? null, SHOP, CASHIER)).toBe(true);

    // A restart: the page's holders start empty and the stored lock is read again.
    useAwayLockStore.setState({ isLocked: false, entry: "", error: null, isChecking: false });
    usePinsStore.setState({ status: null });
    signInAs(OWNER);
    AwayLockActions.restore();
    expect(lock().isLocked).toBe(false);
    signInAs(CASHIER);
    AwayLockActions.restore();
    expect(lock().isLocked).toBe(true);
  });

  it("a wrong PIN shows the server's words and clears the entry; the right one unlocks and forgets the stored lock", async () => {
    await PinsApi.setMine(SHOP, "2580");
    await AwayLockActions.lock();
    await type("1111");
    expect(lock()).toMatchObject({ isLocked: true, entry: "", error: "That PIN didn't match." });
    expect(AwayLockRules.line(lock())).toBe("That PIN didn't match.");
    await type("2580");
    expect(lock()).toMatchObject({ isLocked: false, entry: "", error: null });
    expect(kv.map.has(AWAY_LOCK_STORAGE_KEY)).toBe(false);
  });

  it("offline the lock cannot be opened, even after an online unlock, and opens once the connection is back", async () => {
    await PinsApi.setMine(SHOP, "2580");
    await AwayLockActions.lock();
    await type("2580");
    expect(lock().isLocked).toBe(false);

    await AwayLockActions.lock();
    offline = true;
    for (const pin of ["2580", "1111"]) {
      await type(pin);
      expect(lock()).toMatchObject({ isLocked: true, entry: "", error: AWAY_LOCK_COPY.offline });
      expect(AwayLockRules.line(lock())).toBe("Unlocking needs an internet connection.");
    }
    expect(kv.map.has(AWAY_LOCK_STORAGE_KEY)).toBe(true);

    offline = false;
    await type("2580");
    expect(lock()).toMatchObject({ isLocked: false, error: null });
  });

  it("an online unlock gives no offline sign-in: in shared-device mode offline, the person is told to connect", async () => {
    ResumeTurn.configure(mapStorage());
    ShiftClock.configure(mapStorage());
    SellingSettingsStore.configure(mapStorage());
    await PinsApi.setMine(SHOP, "2580");
    await AwayLockActions.lock();
    await type("2580");
    expect(lock().isLocked).toBe(false);
    // Let any work the unlock started finish before looking for what it left.
    await new Promise((r) => setTimeout(r, 100));
    expect(OfflinePins.readyIds(SHOP)).toEqual([]);

    await SellingActions.init();
    expect(await SellingActions.turnOn()).toBe("ok");
    SellingActions.pick(usePinsStore.getState().status!.people.find((p) => p.id === CASHIER)!);
    offline = true;
    for (const k of "2580") SellingActions.press(k);
    await until(() => !useSellingStore.getState().picker.isChecking, "the sign-in");
    expect(useSellingStore.getState()).toMatchObject({
      seller: null,
      picker: { error: "No internet. Only staff who signed in here with internet this week can sign in now." },
    });
    expect(ShopRightsActions.get(SHOP)).toBeNull();
  });

  it("with the shared-device mode on, Lock screen ends the seller's turn for the picker instead of covering it", async () => {
    await PinsApi.setMine(SHOP, "2580");
    const answer = readTurnAnswer(await PinsApi.startSelling(SHOP, CASHIER, "2580"))!;
    useSellingStore.setState({ shopId: SHOP, isOn: true });
    SellingActions.began(SHOP, answer, answer.token, { id: answer.turnId, sellerId: CASHIER, startedAt: new Date().toISOString() });
    await lockFromMenu();
    expect(useSellingStore.getState()).toMatchObject({ seller: null, token: null });
    expect(lock().isLocked).toBe(false);
    expect(kv.map.has(AWAY_LOCK_STORAGE_KEY)).toBe(false);
  });

  it("sign-out (a reset of every holder) unlocks and removes the stored lock", async () => {
    await PinsApi.setMine(SHOP, "2580");
    await AwayLockActions.lock();
    resetAllStores();
    expect(lock().isLocked).toBe(false);
    expect(kv.map.has(AWAY_LOCK_STORAGE_KEY)).toBe(false);
  });
});
