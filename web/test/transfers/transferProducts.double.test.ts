// The transfer screen's product search in a plain browser: no shop database, the products and their
// stock at the source asked of the backend double.
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import { seedId, startBackend, resetSignedIn, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { setBridgeForTests } from "../../src/native/bridge";
import { TransferProducts } from "../../src/transfers/transferProducts";

let dev: DevServer;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), main: await seedId("location:main"), rice: await seedId("item:1") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "manager@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});

it("finds products at the source with their stock there, through the server", async () => {
  expect(isWebRuntime()).toBe(true);
  const rows = await TransferProducts.list(ids.shop!, ids.main!, "Rice");
  expect(rows.length).toBeGreaterThan(0);
  expect(rows.every((r) => r.name.startsWith("Rice"))).toBe(true);
  // The first seeded product opened with 7 at the main location.
  expect(rows.find((r) => r.id === ids.rice)).toMatchObject({ qty: 7, hasVariants: false });
  expect(await TransferProducts.variants(ids.shop!, ids.rice!, ids.main!)).toEqual([]);
});
