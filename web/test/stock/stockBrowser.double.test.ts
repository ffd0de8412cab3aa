// A product's stock panel in a plain browser: no shop database, the add form's and the filters' facts
// asked of the backend double.
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import { control, seedId, startBackend, resetSignedIn, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { useStartupStore } from "../../src/app/startupStore";
import type { DashboardData } from "../../src/app/startupData";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { setBridgeForTests } from "../../src/native/bridge";
import { getStockAddFacts, getStockChoices } from "../../src/stock/stockDetailRepo";

let dev: DevServer;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), main: await seedId("location:main"), rice: await seedId("item:1") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  useStartupStore.setState({ data: { locations: [{ id: ids.main!, name: "Main shop" }] } as DashboardData });
});

it("a product without variants: its base cost and its stock at each of the person's locations", async () => {
  expect(isWebRuntime()).toBe(true);
  // The first seeded product: the small size of 5,200, costing 80% of its 3,100; 7 opened at the main shop.
  expect(await getStockAddFacts(ids.shop!, ids.rice!)).toEqual({
    hasVariants: false, variants: [], locations: [{ id: ids.main, name: "Main shop" }], defaultCost: 2480, onHand: { [`|${ids.main}`]: 7 },
  });
});

it("a product with variants: only turned-on ones are offered, each with its own stock at the location", async () => {
  const option = (id: string, name: string, active: number) =>
    control(dev, "POST", "/changes", { table: "item_options", row: { id, shop_id: ids.shop, item_id: ids.rice, name, option_type: "size", is_active: active } });
  await option("opt-big", "Big bag", 1);
  await option("opt-old", "Old bag", 0);
  await control(dev, "POST", "/changes", {
    table: "stock_ledger",
    row: { id: "led-big", shop_id: ids.shop, item_id: ids.rice, option_id: "opt-big", location_id: ids.main, delta: 3, reason: "purchase", created_by: ids.owner },
  });
  const facts = await getStockAddFacts(ids.shop!, ids.rice!);
  expect(facts).toMatchObject({ hasVariants: true, variants: [{ id: "opt-big", name: "Big bag" }] });
  expect(facts.onHand[`opt-big|${ids.main}`]).toBe(3);
  expect(facts.onHand[`opt-old|${ids.main}`]).toBe(0);
  expect(await getStockChoices(ids.shop!, ids.rice!)).toEqual({ variants: [{ id: "opt-big", name: "Big bag" }], locations: [{ id: ids.main, name: "Main shop" }] });
});
