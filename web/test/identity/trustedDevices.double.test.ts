// The trusted-devices list on the desktop against the double: changes reach the server, the list
// and the local row at once; the flags clear whatever happens; local changes are watched settled.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ACTION_RULES, SectionAccess, ruleHolds } from "../../src/app/navigation";
import { localEventBus } from "../../src/db/buses";
import { DeviceGateActions, gateView, useDeviceGateStore } from "../../src/identity/deviceGateStore";
import { LocalDeviceTrust } from "../../src/identity/localDeviceTrust";
import {
  DEVICE_WATCH_DELAY_MS, DevicesActions, ShopDeviceLoads, ShopDeviceMutations, ShopDeviceRealtime, useShopDevicesUiStore,
} from "../../src/identity/shopDevicesStore";
import { useShopStore } from "../../src/identity/shopStore";
import { resetAllStores } from "../../src/state/resets";
import { useToastStore } from "../../src/ui/toast";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let native: NativeDouble;
let SHOP: string;
let owner: string;
let cashier: string;
let asUser: string;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
});
afterAll(async () => {
  await dev?.close();
  native?.close();
});

const post = (token: string, deviceToken: string, name: string) =>
  fetch(`${dev.url}/v1/shops/${SHOP}/settings/devices/request-access`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ device_token: deviceToken, device_name: name, platform: "Desktop", os: "Linux", browser: null, last_ip: null, approve: false }),
  }).then((r) => r.json() as Promise<{ device: Record<string, string> }>);

function localRow(id: string) {
  return native.db.prepare("SELECT trusted_at, revoked_at, deleted_at, updated_at FROM shop_devices WHERE id = ?").get(id) as Record<string, string | null>;
}

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults");
  native?.close();
  native = await bootedDouble();
  resetAllStores();
  useToastStore.setState({ toasts: [] });
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: await seedId("user:cashier") })).access_token;
  asUser = owner;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => asUser });
  useShopStore.getState().setShop({ id: SHOP, name: "Main Street" });
});

const toasts = () => useToastStore.getState().toasts.map((t) => t.text);

describe("trusted devices", () => {
  it("trust, revoke and delete change the server, the list and the local row; the flag clears", async () => {
    const a = (await post(cashier, "device-aaaa-1", "Front till")).device;
    const b = (await post(cashier, "device-bbbb-1", "Back office")).device;
    for (const d of [a, b]) {
      native.db
        .prepare("INSERT INTO shop_devices (id, shop_id, user_id, last_user_id, device_token, device_name, platform, updated_at) VALUES (?, ?, 'u', 'u', ?, ?, 'Desktop', '2020-01-01T00:00:00.000Z')")
        .run(d.id, SHOP, d.device_token, d.device_name);
    }
    await ShopDeviceLoads.list(SHOP);
    expect(useShopDevicesUiStore.getState().devices.map((d) => d.device_name).sort()).toEqual(["Back office", "Front till"]);

    const pending = ShopDeviceMutations.trust(SHOP, a.id!);
    expect(useShopDevicesUiStore.getState().isTrustingDevice).toBe(a.id);
    expect(await pending).toBe(true);
    const s = useShopDevicesUiStore.getState();
    expect(s.isTrustingDevice).toBeNull();
    expect(s.devices.find((d) => d.id === a.id)?.trusted_at).toBeTruthy();
    expect(localRow(a.id!).trusted_at).toBeTruthy();
    // The local trust check of this computer reads the same row.
    localStorage.setItem(`brenvik_device_id_${SHOP}`, "device-aaaa-1");
    expect(await LocalDeviceTrust.isTrusted(SHOP)).toBe(true);

    await ShopDeviceMutations.revoke(SHOP, a.id!);
    expect(localRow(a.id!)).toMatchObject({ trusted_at: null });
    expect(localRow(a.id!).revoked_at).toBeTruthy();
    expect(await LocalDeviceTrust.isTrusted(SHOP)).toBe(false);

    DevicesActions.select(b.id!);
    await ShopDeviceMutations.remove(SHOP, b.id!);
    expect(useShopDevicesUiStore.getState()).toMatchObject({ selectedDeviceId: null, isDeletingDevice: null });
    expect(useShopDevicesUiStore.getState().devices.map((d) => d.id)).toEqual([a.id]);
    expect(localRow(b.id!).deleted_at).toBeTruthy();
    expect(toasts()).toEqual(["Device trusted", "Device revoked", "Device removed"]);

    await ShopDeviceLoads.list(SHOP);
    expect(useShopDevicesUiStore.getState().devices.map((d) => [d.id, d.revoked_at !== null])).toEqual([[a.id, true]]);
  });

  it("a refused change leaves the list and the local row alone, clears its flag and says why", async () => {
    const a = (await post(cashier, "device-cccc-1", "Till")).device;
    asUser = owner;
    await ShopDeviceLoads.list(SHOP);
    asUser = cashier;
    expect(await ShopDeviceMutations.trust(SHOP, a.id!)).toBe(false);
    const s = useShopDevicesUiStore.getState();
    expect(s.isTrustingDevice).toBeNull();
    expect(s.devices[0]?.trusted_at).toBeNull();
    expect(toasts()).toEqual(["Only the shop owner or a staff manager can manage devices"]);
  });

  it("a manager who may read staff opens the section and sees its devices, with no change offered", async () => {
    const a = (await post(cashier, "device-ffff-1", "Front till")).device;
    await ShopDeviceMutations.trust(SHOP, a.id!);
    const managerId = await seedId("user:manager");
    const role = (await control(dev, "GET", "/rows?table=user_shop_roles")).rows.find((r: { user_id: string }) => r.user_id === managerId).role_id;
    const staff = (await control(dev, "GET", "/rows?table=role_permissions")).rows.find((p: { role_id: string; resource: string }) => p.role_id === role && p.resource === "staff");
    const masks = { staff: Number(staff.actions_mask) };
    expect(masks.staff).toBe(1);
    expect(SectionAccess.ownRule("trustedDevices", masks)).toBe(true);
    expect(ruleHolds(ACTION_RULES.trustedDevicesEdit!, masks)).toBe(false);

    useShopDevicesUiStore.setState({ devices: [] });
    asUser = (await control(dev, "POST", "/dev-sign-in", { user_id: managerId })).access_token;
    await ShopDeviceLoads.list(SHOP);
    expect(useShopDevicesUiStore.getState().devices.map((d) => [d.device_name, d.trusted_at !== null])).toEqual([["Front till", true]]);
    expect(toasts()).not.toContain("Failed to get shop devices");
  });

  it("a newer local row is not overwritten by an older confirmed change", async () => {
    const a = (await post(cashier, "device-dddd-1", "Till")).device;
    native.db
      .prepare("INSERT INTO shop_devices (id, shop_id, user_id, last_user_id, device_token, device_name, platform, revoked_at, updated_at) VALUES (?, ?, 'u', 'u', 'device-dddd-1', 'Till', 'Desktop', 'r', '2999-01-01T00:00:00.000Z')")
      .run(a.id, SHOP);
    await ShopDeviceLoads.list(SHOP);
    await ShopDeviceMutations.trust(SHOP, a.id!);
    expect(localRow(a.id!)).toMatchObject({ trusted_at: null, revoked_at: "r" });
  });

  it("local device changes call back once, 400 ms after the last of a burst", () => {
    vi.useFakeTimers();
    try {
      const calls: string[] = [];
      const stop = ShopDeviceRealtime.watch(SHOP, (id) => calls.push(id));
      localEventBus.emit("shop_devices");
      vi.advanceTimersByTime(300);
      localEventBus.emit("shop_devices");
      localEventBus.emit("other_table");
      vi.advanceTimersByTime(DEVICE_WATCH_DELAY_MS - 1);
      expect(calls).toEqual([]);
      vi.advanceTimersByTime(1);
      expect(calls).toEqual([SHOP]);
      localEventBus.emit("shop_devices");
      stop();
      vi.advanceTimersByTime(1000);
      expect(calls).toEqual([SHOP]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("without a connection, a computer trusted in the local rows passes the gate and an unknown one is held", async () => {
    native.db
      .prepare("INSERT INTO shop_devices (id, shop_id, user_id, last_user_id, device_token, device_name, platform, trusted_at) VALUES ('d1', ?, 'u', 'u', 'device-eeee-1', 'Till', 'Desktop', 't')")
      .run(SHOP);
    asUser = cashier;
    for (const [token, want] of [["device-eeee-1", "trusted"], ["device-ffff-1", "unregistered"]] as const) {
      localStorage.setItem(`brenvik_device_id_${SHOP}`, token);
      await control(dev, "POST", "/faults", { route: "rest", method: "GET", kind: "drop", times: 1 });
      await DeviceGateActions.begin(SHOP);
      expect(useDeviceGateStore.getState().status).toBe(want);
      expect(gateView({ ...useDeviceGateStore.getState(), currentDevice: { device_name: "x", os: "Linux", platform: "Desktop" } }, false).kind).toBe(
        want === "trusted" ? "none" : "request",
      );
    }
  });
});
