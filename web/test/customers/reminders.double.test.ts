import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { RemindersRepo } from "../../src/customers/RemindersRepo";
import { SalesListRepo } from "../../src/salesLog/salesLogRepo";

// In a browser there is no local database: a sale's reminder is set, moved and removed on the server,
// and the sale's detail (where the reminder section takes it from) shows each step.
describe("a sale's reminder in the web runtime", () => {
  let dev: DevServer;
  let shop: string;
  beforeAll(async () => {
    dev = await startBackend();
    memoryStorage();
    setBridgeForTests(null);
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [{ table: "sales", row: { id: "owing", shop_id: shop, receipt_no: "R-OWING", total_price: 900, grand_total: 900, deposit: 300, amount_due: 600, quantity: 1, sold_by: s.user.id, customer_id: "c" } }],
    });
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("is created with the day before as its remind day, moved, and removed", async () => {
    const reminderOf = async () => (await SalesListRepo.getSaleDetail(shop, "owing"))?.reminder ?? null;
    const owing = { type: "sale", id: "owing" } as const;
    const id = await RemindersRepo.create(shop, owing, { due_on: "2027-03-01", remind_on: "" });
    expect(await reminderOf()).toEqual({ id, dueOn: "2027-03-01", remindOn: "2027-02-28" });
    await RemindersRepo.change(shop, owing, id, "2027-01-01");
    expect(await reminderOf()).toEqual({ id, dueOn: "2027-01-01", remindOn: "2026-12-31" });
    await RemindersRepo.remove(shop, owing, id);
    expect(await reminderOf()).toBeNull();
    await expect(RemindersRepo.change("not-mine", owing, id, "2027-01-02")).rejects.toThrow("Failed to update reminder");
  });
});
