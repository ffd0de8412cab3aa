// The paired till's shop at start-up, over the real schema: its own database first, then the shop
// from it (only the till's location), or from the backend before the first download.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { TillLogin } from "../../src/identity/tillLogin";
import { TillNavigation } from "../../src/identity/tillBoot";
import { TillShop } from "../../src/identity/tillShop";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";
import { useShopStore } from "../../src/identity/shopStore";
import { Storage } from "../../src/db/storage";
import { DesktopSync } from "../../src/sync/desktopSync";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

let double: NativeDouble;
let switched: boolean;
let usedIds: string[];
let reloads: number;
let initialData: unknown;

const session = { deviceId: "d1", shopId: "shop-1", locationId: "loc-front", deviceToken: "dt", deviceName: "Front till" };
const login = { loginId: "l1", accessToken: "a1", accessExpiresAt: new Date(Date.now() + 3_600_000).toISOString(), refreshToken: "r1" };

beforeEach(async () => {
  double = await bootedDouble();
  switched = false;
  usedIds = [];
  reloads = 0;
  initialData = { shop: { id: "shop-1", name: "Corner Shop" } };
  double.handlers.set("db_use_user", (a) => {
    usedIds.push(String(a.userId));
    return switched;
  });
  TillNavigation.reload = () => void reloads++;
  useShopStore.setState({ shopId: null, shop: null });
  ApiClient.configure({
    baseUrl: "http://127.0.0.1:9",
    getAccessToken: async () => "a1",
    fetch: async (url) => {
      expect(String(url)).toBe("http://127.0.0.1:9/v1/device/initial-data");
      return new Response(JSON.stringify(initialData), { status: 200 });
    },
  });
  vi.spyOn(DesktopSync, "reconcileNow").mockResolvedValue();
  TillLogin.configure(createTillKey(memoryTillKeyVault()), Storage);
  await TillLogin.save(login, session);
});
afterEach(() => {
  vi.restoreAllMocks();
  double.close();
});

function seedShop(receiptConfig: string) {
  double.db.prepare("INSERT INTO shops (id, name, owner_id, public_id) VALUES ('shop-1', 'Corner Shop', 'u1', 'corner')").run();
  double.db.prepare("INSERT INTO shop_settings (id, shop_id, currency, receipt_config) VALUES ('set-1', 'shop-1', 'GHS', ?)").run(receiptConfig);
  const loc = double.db.prepare("INSERT INTO shop_locations (id, name, shop_id, is_archived) VALUES (?, ?, 'shop-1', ?)");
  loc.run("loc-front", "Front", 0);
  loc.run("loc-back", "Back", 0);
}

describe("the till's shop at start-up", () => {
  it("opens the till's own database, then reads the shop with only the till's location from it", async () => {
    seedShop('{"showLogo":true}');
    expect(await TillShop.load()).toBe("shop-1");
    expect(usedIds).toEqual(["device-d1"]);
    expect(useShopStore.getState()).toMatchObject({ shopId: "shop-1", currency: "GHS" });
    const data = TillShop.data()!;
    expect(data.locations.map((l) => l.id)).toEqual(["loc-front"]);
    expect(data).toMatchObject({ userId: "device-d1", user: null, role: null, permissions: {}, receiptConfig: { showLogo: true } });
    expect(DesktopSync.reconcileNow).not.toHaveBeenCalled();
  });

  it("a receipt layout that does not parse reads as none", async () => {
    seedShop("{not json");
    await TillShop.load();
    expect(TillShop.data()!.receiptConfig).toBeNull();
  });

  it("before the first download it takes the shop from the backend and asks the sync to start now", async () => {
    expect(await TillShop.load()).toBe("shop-1");
    expect(useShopStore.getState().shop).toEqual({ id: "shop-1", name: "Corner Shop" });
    expect(DesktopSync.reconcileNow).toHaveBeenCalledTimes(1);
    initialData = { shop: null };
    useShopStore.setState({ shopId: null, shop: null });
    expect(await TillShop.load()).toBeNull();
  });

  it("reloads the page, and reads nothing, when that switched the database", async () => {
    switched = true;
    seedShop("{}");
    expect(await TillShop.load()).toBeNull();
    expect(reloads).toBe(1);
    expect(useShopStore.getState().shopId).toBeNull();
  });

  it("does nothing on a computer that is not a till", async () => {
    await TillLogin.forget();
    expect(await TillShop.load()).toBeNull();
    expect(usedIds).toEqual([]);
  });
});
