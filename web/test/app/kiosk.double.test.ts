// Start-up on a price checker: entering from the server's first data, resuming from this device, and
// the check against the server that keeps or ends it. Against the backend double and the native double.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { KioskStart, kioskShopOf, useKioskStore } from "../../src/app/kioskStart";
import { resolveFirstShop } from "../../src/identity/firstShop";
import { LastShop } from "../../src/identity/lastShop";
import { DEFAULT_CURRENCY, useShopStore } from "../../src/identity/shopStore";
import { PriceCheckerMode } from "../../src/selling/priceCheckerMode";
import { resetAllStores } from "../../src/state/resets";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let cashier: string;
let token: string;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  cashier = await seedId("user:cashier");
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  d = await bootedDouble();
  for (const cmd of ["sync_set_auth", "sync_deactivate", "sync_catch_up"]) d.handlers.set(cmd, () => null);
  await control(dev, "POST", "/reset");
  resetAllStores();
  useShopStore.setState({ shopId: null, shop: null, currency: DEFAULT_CURRENCY });
  PriceCheckerMode.leave(cashier);
  await LastShop.clear(cashier);
  token = (await control(dev, "POST", "/dev-sign-in", { user_id: cashier })).access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

/** Gives the cashier the price checker's role in the shop. */
async function makeChecker(): Promise<void> {
  const links = (await control(dev, "GET", "/rows?table=user_shop_roles")).rows as Array<Record<string, string>>;
  const link = links.find((r) => r.user_id === cashier && r.shop_id === SHOP)!;
  const role = await seedId("role:price-checker-test");
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      { table: "roles", row: { id: role, shop_id: SHOP, name: "Price checker", slug: "price_checker", is_system: 1, is_mutable: 0 } },
      { table: "user_shop_roles", row: { id: link.id, user_id: cashier, shop_id: SHOP, role_id: role } },
    ],
  });
}

const stored = { id: "", name: "Corner Shop", logoKey: null, currency: "NGN" };
const activations = () => d.calls.filter((c) => c.cmd === "sync_activate").length;

describe("start-up on a price checker", () => {
  it("a first start whose server data names a price checker enters the kiosk instead of opening the shop", async () => {
    await makeChecker();
    expect(await resolveFirstShop(cashier)).toBe(SHOP);
    expect(useKioskStore.getState().shop).toMatchObject({ id: SHOP, name: "Corner Shop", currency: "NGN" });
    expect(PriceCheckerMode.resume(cashier)?.id).toBe(SHOP);
    expect(useShopStore.getState().shopId).toBeNull();
    expect(await LastShop.get(cashier)).toBe(SHOP);
    expect(activations()).toBe(0);
  });

  it("a first start as an ordinary member opens the shop and leaves no kiosk behind", async () => {
    expect(await resolveFirstShop(cashier)).toBe(SHOP);
    expect(useShopStore.getState().shopId).toBe(SHOP);
    expect(useKioskStore.getState().shop).toBeNull();
    expect(PriceCheckerMode.isKnown(cashier)).toBe(false);
  });

  it.each([
    ["still a price checker", true, true, false],
    ["moved to another role", false, false, false],
    ["the server out of reach", true, false, true],
  ])("a stored kiosk resumes at once; %s: kept %s", async (_what, kept, checker, unreachable) => {
    if (checker) await makeChecker();
    if (unreachable) await control(dev, "POST", "/faults", { route: "rest", kind: "drop" });
    PriceCheckerMode.enter(cashier, { ...stored, id: SHOP });
    expect(KioskStart.resume(cashier)?.id).toBe(SHOP);
    let reloads = 0;
    expect(await KioskStart.confirm(cashier, () => void (reloads += 1))).toBe(kept);
    expect([reloads, PriceCheckerMode.isKnown(cashier), useKioskStore.getState().shop !== null]).toEqual([kept ? 0 : 1, kept, kept]);
    await control(dev, "DELETE", "/faults");
  });

  it.each([
    [{ is_price_checker: true, shop: { id: "s1", name: "A", logo_key: "k" }, settings: { currency: "GHS" } }, { id: "s1", name: "A", logoKey: "k", currency: "GHS" }],
    [{ is_price_checker: true, shop: { id: "s1" }, settings: null }, { id: "s1", name: "", logoKey: null, currency: "NGN" }],
    [{ is_price_checker: false, shop: { id: "s1" } }, null],
    [{ is_price_checker: true, shop: null }, null],
    [{ is_price_checker: "true", shop: { id: "s1" } }, null],
    [null, null],
  ])("initial data %j gives the kiosk %j", (answer, shop) => {
    expect(kioskShopOf(answer)).toEqual(shop);
  });
});
