// Pairing against the backend double, through the REST client as the program configures it: the
// till shows a code, the owner adds it, the till stores its login and reaches its shop with its own
// token; the key read again from its storage still refreshes; removal, a clock far off, and leaving.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { TillsApi } from "../../src/api/endpoints";
import { noteTillError, tillOrPersonDeviceToken, tillOrPersonToken, tillOrPersonUnauthorized } from "../../src/identity/tillApi";
import { TillBoot } from "../../src/identity/tillBoot";
import { memoryTillKeyVault } from "../../src/identity/tillKey";
import { TillLogin, createTillLogin } from "../../src/identity/tillLogin";
import { TILL_RECORD_KEY } from "../../src/identity/tillRecord";
import { useTillStore } from "../../src/identity/tillStore";
import { tillSyncAuth, tillSyncSession } from "../../src/identity/tillSync";
import { Storage } from "../../src/db/storage";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { pairThisTill as pairTill } from "../support/tillPairing";
import { memoryStorage } from "../support/storage";

const TILLS_MODULE = "../../../devserver/src/tills.ts";
type Registry = { removeDevice(id: string): boolean; clear(): void };
const registry = async (dev: DevServer) =>
  ((await import(/* @vite-ignore */ TILLS_MODULE)) as { tillsOf(d: DevServer): Registry }).tillsOf(dev);

let dev: DevServer;
let shopId: string;
let locationId: string;
let ownerToken: string | null;
let storage: Map<string, string>;
let vault: ReturnType<typeof memoryTillKeyVault>;

beforeAll(async () => {
  dev = await startBackend();
  shopId = await seedId("shop:main");
  locationId = await seedId("location:main");
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  storage = memoryStorage();
  (await registry(dev)).clear();
  ownerToken = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: tillOrPersonToken(async () => ownerToken),
    onUnauthorized: tillOrPersonUnauthorized(async () => {}),
    onError: noteTillError,
    getDeviceToken: tillOrPersonDeviceToken(async () => null),
  });
  useTillStore.setState({ loaded: false, session: null, lost: null, retry: "idle" });
  vault = memoryTillKeyVault();
  TillBoot.resetForTests();
  await TillBoot.load(vault);
});

async function pairThisTill(): Promise<void> {
  await pairTill(shopId, locationId);
  // The owner's token is not the till's from here on.
  ownerToken = null;
}

async function syncInfo(token: string | null): Promise<number> {
  const res = await fetch(`${dev.url}/v1/shops/${shopId}/sync/info`, { headers: { Authorization: `Bearer ${token}` } });
  return res.status;
}

describe("pairing a till against the double", () => {
  it("the owner adds the till by its code; the till gets its own login, database id and shop", async () => {
    await pairThisTill();
    const session = TillLogin.session()!;
    expect(session).toMatchObject({ shopId, locationId, deviceName: "Front till" });
    expect(JSON.parse(storage.get(TILL_RECORD_KEY)!).session.deviceId).toBe(session.deviceId);
    expect(TillBoot.fileId()).toBe(`device-${session.deviceId}`);
    expect(tillSyncSession()).toEqual({ userId: `device-${session.deviceId}` });
    const auth = (await tillSyncAuth())!;
    expect(auth.expiresAt).toBeGreaterThan(Date.now() + 60_000);
    expect(await syncInfo(auth.accessToken)).toBe(200);
    const initial = (await TillsApi.initialData()) as { shop: { id: string } };
    expect(initial.shop.id).toBe(shopId);
    expect(dev.log.list().at(-1)).toMatchObject({ path: "/v1/device/initial-data", status: 200 });
  });

  it("after a restart the key read back from its storage still signs refreshes the double accepts", async () => {
    await pairThisTill();
    const before = await TillLogin.accessToken();
    // A restart: a new page reads the key and the record back; the token has run out meanwhile.
    const record = JSON.parse(storage.get(TILL_RECORD_KEY)!);
    record.login.accessExpiresAt = new Date(Date.now() - 1000).toISOString();
    await Storage.setItem(TILL_RECORD_KEY, JSON.stringify(record));
    TillBoot.resetForTests();
    await TillBoot.load(vault);
    const after = await TillLogin.accessToken();
    expect(useTillStore.getState().lost).toBeNull();
    expect(after).not.toBeNull();
    expect(after).not.toBe(before);
    expect(await syncInfo(after)).toBe(200);
  });

  it("a till the shop removed is lost at its next call, its retry is refused, and leaving unpairs it", async () => {
    await pairThisTill();
    (await registry(dev)).removeDevice(TillLogin.session()!.deviceId);
    await expect(TillsApi.initialData()).rejects.toMatchObject({ status: 401 });
    expect(useTillStore.getState().lost).toBe("removed");
    expect(await TillLogin.accessToken()).toBeNull();
    expect(await TillLogin.retry()).toBe(false);
    expect(useTillStore.getState().retry).toBe("refused");
    await TillBoot.leave();
    expect(TillLogin.isPaired()).toBe(false);
    expect(storage.has(TILL_RECORD_KEY)).toBe(false);
    expect(vault.stored).toBeNull();
  });

  it("a till whose clock is 70 minutes fast (past its token's hour) is told its clock is off", async () => {
    await pairThisTill();
    const fast = createTillLogin({ now: () => Date.now() + 4_200_000, refresh: (...a) => TillsApi.refresh(...a) });
    fast.configure(TillLogin.key()!, Storage);
    await fast.load();
    expect(await fast.refresh()).toBeNull();
    expect(useTillStore.getState().lost).toBe("clock");
  });
});
