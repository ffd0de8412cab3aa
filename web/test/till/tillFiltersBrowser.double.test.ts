// The till's category and brand filters in a plain browser: no shop database, so the choices are the
// backend's simple lists, by name.
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { TillFiltersRepo } from "../../src/till/tillFiltersRepo";

let dev: DevServer;
let token: string;
let shop: string;

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

it("categories and brands by name from the backend; nothing said about an empty list", async () => {
  await control(dev, "POST", "/changes", {
    shop_id: shop,
    changes: [
      { table: "item_brands", row: { id: "b-zest", shop_id: shop, name: "Zest" } },
      { table: "item_brands", row: { id: "b-acme", shop_id: shop, name: "Acme" } },
      { table: "item_categories", row: { id: "c-gone", shop_id: shop, name: "Old stuff", deleted_at: "2026-01-01T00:00:00.000Z" } },
    ],
  });
  const categories = await TillFiltersRepo.categories(shop);
  expect(categories).toContainEqual({ id: await seedId("category:Dairy"), name: "Dairy" });
  expect(categories.map((c) => c.name)).toEqual([...categories.map((c) => c.name)].sort((a, b) => a.localeCompare(b)));
  expect(categories.map((c) => c.name)).not.toContain("Old stuff");
  expect(await TillFiltersRepo.brands(shop)).toEqual([{ id: "b-acme", name: "Acme" }, { id: "b-zest", name: "Zest" }]);
  expect(await TillFiltersRepo.emptyReason(shop, null)).toBeNull();
});
