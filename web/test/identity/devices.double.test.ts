// This computer's device token, its access request and the device gate, against the backend double:
// the owner's approval, a staff member waiting, revoke and removal, and the public-address look-up.
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { Storage } from "../../src/db/storage";
import { DeviceGateActions, GateTimers, gateView, useDeviceGateStore } from "../../src/identity/deviceGateStore";
import { DEVICE_IP_KEY, DeviceIpLookup, ShopDevicesActions } from "../../src/identity/shopDevices";
import { ShopConfigRemoteRepo } from "../../src/identity/shopDevicesRepo";
import { useShopStore } from "../../src/identity/shopStore";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores, resetShopStores } from "../../src/state/resets";
import { useToastStore } from "../../src/ui/toast";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { idToken, memoryStorage } from "../support/storage";

let dev: DevServer;
let SHOP: string;
let OWNER: string;
let CASHIER: string;
let tokens: Record<string, string> = {};
let storage: Map<string, string>;
let cookies: Map<string, string>;

/** A cookie jar behind document.cookie, as the web view keeps it. */
function cookieJar(): Map<string, string> {
  const jar = new Map<string, string>();
  (globalThis as { document?: unknown }).document = {
    get cookie() {
      return [...jar].map(([k, v]) => `${k}=${v}`).join("; ");
    },
    set cookie(text: string) {
      const [pair] = text.split(";");
      const i = pair!.indexOf("=");
      jar.set(pair!.slice(0, i).trim(), pair!.slice(i + 1).trim());
      jar.set(`${pair!.slice(0, i).trim()}#attrs`, text.slice(pair!.length));
    },
  };
  return jar;
}

/** A hand-driven clock for the gate's pauses. */
const clock = { due: [] as Array<{ at: number; fn: () => void; every?: number; id: number }>, now: 0, next: 1 };
function advance(ms: number) {
  const end = clock.now + ms;
  for (;;) {
    const t = clock.due.filter((d) => d.at <= end).sort((a, b) => a.at - b.at)[0];
    if (!t) break;
    clock.now = t.at;
    if (t.every) t.at += t.every;
    else clock.due = clock.due.filter((d) => d !== t);
    t.fn();
  }
  clock.now = end;
}

async function signInAs(userId: string) {
  useAuthStore.setState({ session: { access_token: tokens[userId]!, refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id: userId, email: "", user_metadata: {} } } as never });
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => useAuthStore.getState().session?.access_token ?? null,
    getDeviceToken: (shopId) => Storage.getItem(`brenvik_device_id_${shopId}`),
  });
}

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  OWNER = await seedId("user:owner");
  CASHIER = await seedId("user:cashier");
  Object.assign(GateTimers, {
    after: (fn: () => void, ms: number) => {
      const id = clock.next++;
      clock.due.push({ at: clock.now + ms, fn, id });
      return id as never;
    },
    every: (fn: () => void, ms: number) => {
      const id = clock.next++;
      clock.due.push({ at: clock.now + ms, fn, every: ms, id });
      return id as never;
    },
    cancel: (t: unknown) => void (clock.due = clock.due.filter((d) => d.id !== t)),
  });
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults");
  storage = memoryStorage();
  cookies = cookieJar();
  setBridgeForTests(null);
  resetAllStores();
  useToastStore.setState({ toasts: [] });
  clock.due = [];
  DeviceIpLookup.url = "";
  for (const id of [OWNER, CASHIER]) tokens[id] = (await control(dev, "POST", "/dev-sign-in", { user_id: id })).access_token;
  useShopStore.getState().setShop({ id: SHOP, name: "Main Street", owner_id: OWNER });
});

const toasts = () => useToastStore.getState().toasts.map((t) => `${t.tone}: ${t.text}`);
const gate = () => useDeviceGateStore.getState();

describe("device token per shop", () => {
  it("two shops get two tokens; the stored entry is the source and the cookie only mirrors it", async () => {
    const a = await ShopDevicesActions.createDeviceId("shop-a");
    const b = await ShopDevicesActions.createDeviceId("shop-b");
    expect(a).not.toBe(b);
    expect(await ShopDevicesActions.createDeviceId("shop-a")).toBe(a);
    expect(cookies.get("brenvik_device_id_shop-a")).toBe(a);
    expect(cookies.get("brenvik_device_id_shop-a#attrs")).toBe("; path=/; max-age=31536000");

    // Cookie lost: written again from storage.
    cookies.delete("brenvik_device_id_shop-a");
    expect(await ShopDevicesActions.getShopDevice("shop-a")).toBe(a);
    expect(cookies.get("brenvik_device_id_shop-a")).toBe(a);

    // Storage entry lost: the cookie alone does not keep the token.
    storage.delete("brenvik_device_id_shop-a");
    expect(await ShopDevicesActions.getShopDevice("shop-a")).toBeNull();
    expect(await ShopDevicesActions.createDeviceId("shop-a")).not.toBe(a);
  });

  it("the description comes from the shell's command, else from the web view's browser name", async () => {
    const bridge = (answer: () => unknown): NativeBridge => ({
      label: "main", config: {}, invoke: async () => answer(), listen: async () => () => {}, emit: async () => null, emitTo: async () => null,
    });
    setBridgeForTests(bridge(() => ({ device_name: "front-desk", os: "Linux" })));
    expect(await ShopDevicesActions.getDeviceData()).toEqual({ device_name: "front-desk", os: "Linux", platform: "Desktop" });
    setBridgeForTests(bridge(() => {
      throw new Error("no such command");
    }));
    const d = await ShopDevicesActions.getDeviceData();
    expect(d).toMatchObject({ os: "Unknown", platform: "Desktop" });
    expect(d.browser).toBeUndefined();
    expect(typeof d.device_name).toBe("string");
  });
});

describe("access requests", () => {
  let lookup: Server;
  let lookupHits = 0;
  let lookupAnswer: () => [number, string] = () => [200, JSON.stringify({ ip: "203.0.113.7" })];
  beforeAll(async () => {
    lookup = createServer((_req, res) => {
      lookupHits += 1;
      const [status, body] = lookupAnswer();
      res.writeHead(status, { "Content-Type": "application/json" }).end(body);
    });
    await new Promise<void>((r) => lookup.listen(0, "127.0.0.1", r));
  });
  afterAll(() => new Promise<void>((r) => lookup.close(() => r())));
  const lookupUrl = () => `http://127.0.0.1:${(lookup.address() as { port: number }).port}/`;

  it("sends the public address, caches it for 30 days, and a failed look-up sends none", async () => {
    await signInAs(CASHIER);
    DeviceIpLookup.url = lookupUrl();
    lookupHits = 0;
    await ShopDevicesActions.requestDeviceToBeAddedToTrusted("request");
    const token = (await ShopDevicesActions.getShopDevice(SHOP))!;
    expect((await ShopConfigRemoteRepo.hydrateDevice(SHOP, token))?.last_ip).toBe("203.0.113.7");
    const cached = JSON.parse(storage.get(DEVICE_IP_KEY)!);
    expect(cached.expiresAt - Date.now()).toBeGreaterThan(29.9 * 86_400_000);
    await ShopDevicesActions.requestDeviceToBeAddedToTrusted("request");
    expect(lookupHits).toBe(1);

    storage.delete(DEVICE_IP_KEY);
    lookupAnswer = () => [500, "{}"];
    await ShopDevicesActions.requestDeviceToBeAddedToTrusted("request");
    expect((await ShopConfigRemoteRepo.hydrateDevice(SHOP, token))?.last_ip).toBeNull();
    expect(storage.has(DEVICE_IP_KEY)).toBe(false);

    // Plain http to another computer is never asked.
    lookupAnswer = () => [200, JSON.stringify({ ip: "198.51.100.1" })];
    DeviceIpLookup.url = "http://192.0.2.1/";
    const before = lookupHits;
    await ShopDevicesActions.requestDeviceToBeAddedToTrusted("request");
    expect(lookupHits).toBe(before);
  });

  it("a staff member cannot approve their own device; the refusal reads as the request's error", async () => {
    await signInAs(CASHIER);
    const e = await ShopDevicesActions.requestDeviceToBeAddedToTrusted("approve").catch((x) => x);
    expect(e).toMatchObject({ name: "AppError", code: "REQUEST_ERROR" });
    expect(e.message).toBe("Failed to request device to be added to trusted: Only the shop owner can approve a device");
    expect(toasts()).toEqual([]);
  });

  it("without a shop the request fails before asking the server", async () => {
    await signInAs(CASHIER);
    useShopStore.getState().setShop(null);
    await expect(ShopDevicesActions.requestDeviceToBeAddedToTrusted("request")).rejects.toMatchObject({ code: "REQUEST_ERROR" });
  });
});

describe("the device gate", () => {
  it("staff: request, wait, approved by the owner, then let in 2.5 s after the check", async () => {
    await signInAs(CASHIER);
    await DeviceGateActions.begin(SHOP);
    expect(gate().status).toBe("unregistered");
    expect(gate().deviceTrusted).toBe(false);
    await DeviceGateActions.request(SHOP, false);
    expect(gate()).toMatchObject({ status: "pending", requestedShopId: SHOP, requesting: false });

    await DeviceGateActions.refresh(SHOP);
    expect(gate().status).toBe("pending");
    expect(gate().cooldownRemaining).toBe(15);
    advance(5000);
    expect(gate().cooldownRemaining).toBe(10);
    // Cooling down: a second press does nothing.
    await DeviceGateActions.refresh(SHOP);
    expect(gate().cooldownRemaining).toBe(10);

    const token = (await ShopDevicesActions.getShopDevice(SHOP))!;
    const row = (await ShopConfigRemoteRepo.hydrateDevice(SHOP, token))!;
    await signInAs(OWNER);
    await ShopConfigRemoteRepo.trustDevice(SHOP, row.id);
    await signInAs(CASHIER);

    await DeviceGateActions.check(SHOP);
    expect(gate().status).toBe("approved");
    expect(gate().deviceTrusted).toBe(true);
    advance(2499);
    expect(gate().status).toBe("approved");
    advance(1);
    expect(gate().status).toBe("trusted");
    expect(gateView(gate(), false).kind).toBe("none");
  });

  it("staff: revoked, then removed; the removed device's next request starts over", async () => {
    await signInAs(CASHIER);
    await DeviceGateActions.begin(SHOP);
    await DeviceGateActions.request(SHOP, false);
    const token = (await ShopDevicesActions.getShopDevice(SHOP))!;
    const id = (await ShopConfigRemoteRepo.hydrateDevice(SHOP, token))!.id;
    await signInAs(OWNER);
    await ShopConfigRemoteRepo.revokeDevice(SHOP, id);
    await signInAs(CASHIER);
    await DeviceGateActions.begin(SHOP);
    expect(gate().status).toBe("revoked");
    expect(gateView({ ...gate(), currentDevice: { device_name: "x", os: "Linux", platform: "Desktop" } }, false).kind).toBe("request");

    await signInAs(OWNER);
    await ShopConfigRemoteRepo.deleteDevice(SHOP, id);
    await signInAs(CASHIER);
    await DeviceGateActions.begin(SHOP);
    expect(gate().status).toBe("unregistered");
  });

  it("owner: prompted, adds the device as trusted, then continues; a skip is remembered for the shop", async () => {
    await signInAs(OWNER);
    await DeviceGateActions.begin(SHOP);
    expect(gate()).toMatchObject({ status: "unregistered", deviceTrusted: true });
    const withDevice = () => ({ ...gate(), currentDevice: { device_name: "x", os: "Linux", platform: "Desktop" } });
    expect(gateView(withDevice(), true).kind).toBe("owner-prompt");
    await DeviceGateActions.request(SHOP, true);
    expect(gate().ownerConfirmed).toBe(true);
    expect(toasts()).toEqual(["info: Device added successfully"]);
    expect(gateView(withDevice(), true).kind).toBe("owner-confirmed");
    DeviceGateActions.dismissOwner(SHOP);
    await DeviceGateActions.check(SHOP);
    expect(gate().status).toBe("trusted");
    expect(gateView(withDevice(), true).kind).toBe("none");

    // The token gone: the device is unknown again, but "Continue" is remembered for this shop until
    // the application starts again.
    storage.delete(`brenvik_device_id_${SHOP}`);
    await DeviceGateActions.begin(SHOP);
    expect(gate().status).toBe("unregistered");
    expect(gateView(withDevice(), true).kind).toBe("none");
    resetAllStores();
    await signInAs(OWNER);
    await DeviceGateActions.begin(SHOP);
    expect(gateView(withDevice(), true).kind).toBe("owner-prompt");
    DeviceGateActions.dismissOwner(SHOP);
    expect(gateView(withDevice(), true).kind).toBe("none");
    expect(gate().deviceTrusted).toBe(true);
  });

  it("the owner's skip outlives the page's reloads in one run, not a sign-out nor a new start, and lets nobody else in", async () => {
    // The web view's session storage: kept across the page's reloads, empty at every start.
    const session = new Map<string, string>();
    (globalThis as { sessionStorage?: unknown }).sessionStorage = {
      getItem: (k: string) => session.get(k) ?? null,
      setItem: (k: string, v: string) => void session.set(k, String(v)),
      removeItem: (k: string) => void session.delete(k),
    };
    const withDevice = () => ({ ...gate(), currentDevice: { device_name: "x", os: "Linux", platform: "Desktop" } });
    // A reload empties every holder of the page; the session comes back from its stored tokens.
    const newPage = async (userId: string, reset = resetShopStores) => {
      reset();
      useShopStore.getState().setShop({ id: SHOP, name: "Main Street", owner_id: OWNER });
      await signInAs(userId);
      await DeviceGateActions.begin(SHOP);
    };
    try {
      await newPage(OWNER);
      expect(gateView(withDevice(), true).kind).toBe("owner-prompt");
      DeviceGateActions.dismissOwner(SHOP);

      await newPage(OWNER);
      expect(gate().status).toBe("unregistered");
      expect(gateView(withDevice(), true).kind).toBe("none");
      expect(gate().deviceTrusted).toBe(true);

      await newPage(CASHIER);
      expect(gateView(withDevice(), false).kind).toBe("request");
      expect(gate().deviceTrusted).toBe(false);

      // Signed out and in again: asked anew.
      await newPage(OWNER, resetAllStores);
      expect(gateView(withDevice(), true).kind).toBe("owner-prompt");
      DeviceGateActions.dismissOwner(SHOP);
      await newPage(OWNER);
      expect(gateView(withDevice(), true).kind).toBe("none");

      // A new start: the web view's session storage is empty.
      session.clear();
      await newPage(OWNER);
      expect(gateView(withDevice(), true).kind).toBe("owner-prompt");
    } finally {
      delete (globalThis as { sessionStorage?: unknown }).sessionStorage;
    }
  });

  it("a refused request is shown as an error toast and the gate stays where it was", async () => {
    await signInAs(CASHIER);
    await DeviceGateActions.begin(SHOP);
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", status: 503, times: 1 });
    await DeviceGateActions.request(SHOP, false);
    expect(gate().status).toBe("unregistered");
    expect(gate().requesting).toBe(false);
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]).toMatch(/^error: /);
  });

  it("a failed first check lets the owner in and keeps a staff member out", async () => {
    for (const [user, want] of [[OWNER, "trusted"], [CASHIER, "unregistered"]] as const) {
      resetAllStores();
      await signInAs(user);
      useShopStore.getState().setShop({ id: SHOP, name: "Main Street", owner_id: OWNER });
      await ShopDevicesActions.createDeviceId(SHOP);
      await control(dev, "POST", "/faults", { route: "rest", method: "GET", status: 503, times: 1 });
      await DeviceGateActions.begin(SHOP);
      expect(gate().status).toBe(want);
    }
  });

  it("an answer for a shop that is no longer current is dropped", async () => {
    await signInAs(CASHIER);
    await ShopDevicesActions.createDeviceId(SHOP);
    const first = DeviceGateActions.begin(SHOP);
    useDeviceGateStore.setState({ shopId: "another-shop", status: "checking" });
    await first;
    expect(gate()).toMatchObject({ shopId: "another-shop", status: "checking" });
  });
});
