// "My day" in a plain browser: no till database, so the seller's figures come from the backend,
// summed over the same kind of rows a till sums (here in the backend double's shop).
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import { control, resetSignedIn, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { DaySummaryRepo } from "../../src/dayEnd/daySummaryRepo";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { setBridgeForTests } from "../../src/native/bridge";
import { shopDayRange } from "../../src/selling/shopDay";

let dev: DevServer;
let token: string;
let ids: Record<string, string>;
// The shop day of 13 December in Lagos: 12 Dec 23:00 UTC to 13 Dec 23:00 UTC.
const DAY = shopDayRange(Date.parse("2026-12-13T12:00:00Z"), "Africa/Lagos");

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), me: await seedId("user:cashier"), other: await seedId("user:manager"),
    cash: await seedId("pm:cash"), bank: await seedId("pm:bank"), tCash: await seedId("pmtype:cash"), tBank: await seedId("pmtype:bank_transfer"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  const changes: unknown[] = [];
  const sale = (id: string, by: string, at: string, total: number, due = 0) =>
    changes.push({ table: "sales", row: { id, shop_id: ids.shop, sold_by: by, receipt_no: "R-" + id, total_price: total, grand_total: total, amount_due: due, created_at: at } });
  let n = 0;
  const money = (sale: string, by: string, at: string, amount: number, method: "cash" | "bank", type = "sale") =>
    changes.push({ table: "transactions", row: { id: `t${++n}`, shop_id: ids.shop, type, sales_id: sale, amount, created_by: by, created_at: at, payment_method_id: ids[method], payment_method_type_id: ids[method === "cash" ? "tCash" : "tBank"] } });
  sale("a", ids.me!, "2026-12-13T08:00:00.000Z", 1000);
  money("a", ids.me!, "2026-12-13T08:00:00.000Z", 600, "cash");
  money("a", ids.me!, "2026-12-13T08:00:00.000Z", 400, "bank");
  money("a", ids.me!, "2026-12-13T15:00:00.000Z", 150, "bank", "sale_refund");
  // 23:30 in Lagos, still today: 200 of it on credit.
  sale("b", ids.me!, "2026-12-13T22:30:00.000Z", 500, 200);
  money("b", ids.me!, "2026-12-13T22:30:00.000Z", 300.005, "cash");
  // Yesterday's sale paid off today: an old debt collected.
  sale("c", ids.me!, "2026-12-12T22:30:00.000Z", 800, 550);
  money("c", ids.me!, "2026-12-13T10:00:00.000Z", 250, "cash");
  sale("f", ids.other!, "2026-12-13T11:00:00.000Z", 700);
  money("f", ids.other!, "2026-12-13T11:00:00.000Z", 700, "cash");
  await control(dev, "POST", "/changes", { shop_id: ids.shop, changes });
});

it("the seller's day comes from the backend, summed as the till sums its own", async () => {
  expect(isWebRuntime()).toBe(true);
  expect(await DaySummaryRepo.pull(ids.shop!, ids.me!, DAY)).toEqual({
    staff_name: "Chidi Eze", shop_name: "Corner Shop", currency: "NGN",
    sales_count: 2, sales_total: 1500, credit_total: 200, debt_collected: 250, refunds_total: 150,
    methods: [
      { method_name: "Cash drawer", code: "cash", amount: 1150.01 },
      { method_name: "Shop bank account", code: "bank_transfer", amount: 250 },
    ],
    collected_total: 1400.01,
  });
});

it("a refused read is the summary's own error with the backend's reason", async () => {
  await expect(DaySummaryRepo.pull(ids.shop!, ids.other!, DAY)).rejects.toMatchObject({
    message: "Failed to load the day's summary: Your role may not do this", code: "DB_ERROR",
  });
});
