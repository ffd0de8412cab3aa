// Stock held for online orders at a till in a plain browser: no shop database, so the holds and the
// public locations come from the backend, and an unchanged read leaves the screens alone.
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { HeldStockHelpers, HeldStockLoads, useHeldStockStore } from "../../src/selling/cartHeldStock";
import { resetAllStores } from "../../src/state/resets";

let dev: DevServer;
let token: string;
let shop: string;
let rice: string;

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  rice = await seedId("item:1");
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  resetAllStores();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

it("the shop's holds and public locations come from the backend; the same holds again change nothing", async () => {
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [
      { table: "held_stock", row: { id: "h1", shop_id: shop, item_id: rice, option_id: null, qty: 2, frees_at: "2026-03-11T10:30:00.000Z" } },
      { table: "held_stock", row: { id: "h2", shop_id: shop, item_id: rice, option_id: null, qty: 1, frees_at: "2026-03-11T10:10:00.000Z" } },
      { table: "shop_locations", row: { id: "loc-online", shop_id: shop, name: "Online", is_public: 1 } },
    ],
  });
  await HeldStockLoads.load(shop);
  const s = useHeldStockStore.getState();
  expect(s.publicLocations).toEqual(["loc-online"]);
  expect(HeldStockHelpers.shown("loc-online", s.publicLocations)).toBe(true);
  const tile = HeldStockHelpers.forItem(s.rows, rice)!;
  expect(HeldStockHelpers.text(tile, false, "UTC")).toBe("3 held for online orders · frees 10:10");

  await HeldStockLoads.load(shop);
  expect(useHeldStockStore.getState().rows).toBe(s.rows);
});
