// The first shop of a signed-in person, against the backend double and the native double.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { AuthApi } from "../../src/api/endpoints";
import { resolveFirstShop } from "../../src/identity/firstShop";
import { LastShop } from "../../src/identity/lastShop";
import { DEFAULT_CURRENCY, useShopStore } from "../../src/identity/shopStore";
import { startFirstShop } from "../../src/identity/useFirstShop";
import { DeletionApi } from "../../src/ownership/deletionApi";
import { useOwnershipStore } from "../../src/ownership/ownershipStore";
import { DesktopSync } from "../../src/sync/desktopSync";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { signInOwner } from "../support/signedIn";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let d: NativeDouble;
let owner: string;
let seedShop: string;

beforeAll(async () => {
  dev = await startBackend();
  seedShop = await seedId("shop:main");
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  d = await bootedDouble();
  for (const cmd of ["sync_set_auth", "sync_deactivate", "sync_catch_up"]) d.handlers.set(cmd, () => null);
  d.handlers.set("sync_activate", (a) => ({ shopId: a.shopId, phase: "idle", readiness: "none", progress: 0, etaSeconds: null, pending: 0,
    conflicts: 0, lastSyncedAt: null, error: null, errorMessage: null, retryAt: null }));
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/faults");
  owner = await signInOwner(dev);
  useShopStore.setState({ shopId: null, shop: null, currency: DEFAULT_CURRENCY });
  useOwnershipStore.setState({ lostNotice: null });
});
afterEach(() => d.close());

const mark = () => dev.log.list().at(-1)?.seq ?? 0;
/** The sync engine's activations once the reconcile the resolution queued has run. */
async function activated(): Promise<string[]> {
  await DesktopSync.reconcileNow();
  return d.calls.filter((c) => c.cmd === "sync_activate").map((c) => (c.args as { shopId: string }).shopId);
}

describe("the first shop", () => {
  it("without a remembered shop, the server's shop is selected, remembered and handed to the sync engine", async () => {
    expect(await resolveFirstShop(owner)).toBe(seedShop);
    expect(useShopStore.getState()).toMatchObject({ shopId: seedShop, shop: { name: "Corner Shop" }, currency: "NGN" });
    expect(await LastShop.get(owner)).toBe(seedShop);
    expect(await activated()).toEqual([seedShop]);
  });

  it("a remembered shop that is downloaded opens from the local database without asking the server", async () => {
    const local = "33333333-3333-4333-8333-333333333333";
    d.db.prepare("INSERT INTO shops (id, name, owner_id, public_id) VALUES (?, 'Kiosk', ?, 'kiosk')").run(local, owner);
    d.db.prepare("INSERT INTO shop_settings (id, shop_id, currency) VALUES ('st1', ?, 'GHS')").run(local);
    await LastShop.set(owner, local);
    const since = mark();
    expect(await resolveFirstShop(owner)).toBe(local);
    expect(useShopStore.getState()).toMatchObject({ shopId: local, shop: { name: "Kiosk" }, currency: "GHS" });
    expect(requestsTo(dev, "/v1/shops/initial-data", since)).toBe(0);
    expect(await activated()).toEqual([local]);
  });

  it("a remembered shop not downloaded yet takes its row from the server", async () => {
    await LastShop.set(owner, seedShop);
    expect(await resolveFirstShop(owner)).toBe(seedShop);
    expect(useShopStore.getState().shop).toMatchObject({ id: seedShop, name: "Corner Shop" });
    expect(await activated()).toEqual([seedShop]);
  });

  it("a failing server answers no shop and remembers nothing", async () => {
    await control(dev, "POST", "/faults", { route: "rest", status: 503, times: 5 });
    expect(await resolveFirstShop(owner)).toBeNull();
    expect(useShopStore.getState().shopId).toBeNull();
    expect(await LastShop.get(owner)).toBeNull();
    expect(await activated()).toEqual([]);
  });
});

describe("a remembered shop that no longer exists", () => {
  async function deleteSeedShop(): Promise<void> {
    await control(dev, "POST", "/sign-in/settings", { print: false });
    await AuthApi.reauthRequest();
    const { code } = await control(dev, "GET", "/sign-in/last-code?email=owner%40shop.test");
    await DeletionApi.deleteShop(seedShop, "Corner Shop", code);
  }
  const notice = () => useOwnershipStore.getState().lostNotice;

  it.each([
    ["a shop the server does not know", async () => crypto.randomUUID()],
    ["the shop deleted on the server", async () => (await deleteSeedShop(), seedShop)],
  ])("%s is forgotten at start-up with the notice, and nothing opens", async (_, gone) => {
    const shopId = await gone();
    await LastShop.set(owner, shopId);
    expect(await startFirstShop(owner)).toBeNull();
    expect(notice()).toEqual({ shopName: "The shop you last opened", reason: "shop_unavailable" });
    expect(await LastShop.get(owner)).toBeNull();
    expect(useShopStore.getState().shopId).toBeNull();
    expect(await activated()).toEqual([]);
  });

  it("is kept while the shop list cannot confirm it is gone (offline start)", async () => {
    await deleteSeedShop();
    await LastShop.set(owner, seedShop);
    // The initial data and the shop list both fail: nothing is believed, the shop starts as before.
    await control(dev, "POST", "/faults", { route: "rest", status: 503, times: 2 });
    expect(await startFirstShop(owner)).toBe(seedShop);
    expect(notice()).toBeNull();
    expect(await LastShop.get(owner)).toBe(seedShop);
  });
});
