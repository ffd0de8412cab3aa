import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { overviewFromServer, OverviewPulls } from "../../src/home/overviewPulls";

// In a browser the overview is the server's answer, read into the same shape as the till's.
describe("the overview in a browser", () => {
  let dev: DevServer;
  let shop: string;
  let owner: string;
  beforeAll(async () => {
    dev = await startBackend();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    owner = s.user.id;
    // Just now, yet never before today's midnight.
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    const at = new Date(Math.max(Date.now() - 20_000, midnight.getTime() + 100)).toISOString();
    const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: shop, ...r } });
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        row("sales", {
          id: "ov-s1", quantity: 2, total_price: 750, profit: 150, grand_total: 750, amount_due: 0, sold_by: owner,
          customer_id: await seedId("customer:walk-in"), receipt_no: "OV-1", created_at: at,
        }),
        row("transactions", {
          id: "ov-t1", type: "sale", payment_method_id: await seedId("pm:cash"), payment_method_type_id: await seedId("pmtype:cash"),
          sales_id: "ov-s1", amount: 750, created_by: owner, created_at: at,
        }),
      ],
    });
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("reads today's figures and payments from the double", async () => {
    const o = await OverviewPulls.getDashboardOverview({ shopId: shop, signedInId: owner });
    expect(o.kpis.today).toMatchObject({ revenue: 750, orders: 1, avg_order_value: 750 });
    expect(o.transactions[0]).toMatchObject({ id: "ov-t1", amount: 750, quantity: 2 });
    expect(o.transactions[0]!.payment_method_label).not.toBe("");
  });

  it("labels a payment by its type, else its account's name, else nothing", () => {
    const tx = (t: Record<string, unknown>) => overviewFromServer({ transactions: [{ id: "t", amount: 1, ...t }] }).transactions[0]!.payment_method_label;
    expect([tx({ payment_method_label: "Cash", method_name: "Drawer" }), tx({ payment_method_label: "", method_name: "Drawer" }), tx({})]).toEqual(["Cash", "Drawer", ""]);
  });
});
