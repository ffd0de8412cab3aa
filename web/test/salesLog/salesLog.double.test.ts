import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import type { NativeDouble } from "../support/nativeDouble";
import { ApiClient } from "../../src/api/client";
import { SalesListRepo } from "../../src/salesLog/salesLogRepo";
import { TransactionListRepo } from "../../src/salesLog/transactionsRepo";
import { defaultFilters, SalesLogHelpers, SALES_LOG_TEXTS } from "../../src/salesLog/salesLogRules";

const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();

describe("sales older than 90 days come from the server", () => {
  let dev: DevServer;
  let d: NativeDouble;
  let shop: string;
  beforeAll(async () => {
    dev = await startBackend();
    d = await bootedDouble();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    const sale = (id: string, days: number) => ({
      table: "sales",
      row: { id, shop_id: shop, receipt_no: `R-${id}`, total_price: 700, grand_total: 700, amount_due: 0, deposit: 700, profit: 70, quantity: 1, sold_by: s.user.id, customer_id: "c", created_at: ago(days) },
    });
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        sale("old-120", 120),
        sale("old-400", 400),
        { table: "transactions", row: { id: "t-old-120", shop_id: shop, type: "sale", payment_method_id: "pm", payment_method_type_id: "t", sales_id: "old-120", amount: 700, created_by: s.user.id, created_at: ago(120) } },
      ],
    });
    // The till holds only a recent sale of its own.
    d.db.prepare("INSERT INTO sales (id, shop_id, receipt_no, total_price, profit, quantity, sold_by, customer_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run("here", shop, "R-here", 100, 10, 1, s.user.id, "c", ago(2));
  });
  afterAll(async () => {
    d?.close();
    await dev?.close();
  });

  const params = (daysBack: number) => SalesLogHelpers.buildRpcParams({ ...defaultFilters(), dateFrom: ago(daysBack) }, 1, null);

  it("a range starting 120 days back lists the old sale from the server; 30 days back reads the till", async () => {
    const old = await SalesListRepo.getSalesLog(shop, params(150));
    expect(old.data.map((r) => [r.id, r.receipt_no])).toEqual([["old-120", "R-old-120"]]);
    expect(old.kpis?.current).toMatchObject({ revenue: 700, orders: 1 });
    const recent = await SalesListRepo.getSalesLog(shop, params(30));
    expect(recent.data.map((r) => r.id)).toEqual(["here"]);
    expect((await SalesListRepo.getSaleDetail(shop, "old-120"))?.sale.receipt_no).toBe("R-old-120");
    // A movement this till does not hold is asked of the server.
    expect((await TransactionListRepo.getTransactionDetail(shop, null, "t-old-120"))?.source).toMatchObject({ kind: "sale", receiptNo: "R-old-120" });
  });

  it("without the server the old range fails with the 90-day message", async () => {
    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => "t" });
    await expect(SalesListRepo.getSalesLog(shop, params(150))).rejects.toThrow(SALES_LOG_TEXTS.remoteFailed);
  });
});
