import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import type { NativeDouble } from "../support/nativeDouble";
import { memoryStorage } from "../support/storage";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { defaultFilters, SalesRefundsData, type RefundsFilters } from "../../src/saleChanges/refundsLog";
import { REFUNDS_TEXTS } from "../../src/saleChanges/refundsRemote";

const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();

describe("refunds older than 90 days come from the server", () => {
  let dev: DevServer;
  let d: NativeDouble;
  let shop: string;
  let me: string;
  beforeAll(async () => {
    dev = await startBackend();
    d = await bootedDouble();
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    shop = await seedId("shop:main");
    me = s.user.id;
    const item = await seedId("item:1");
    await control(dev, "POST", "/changes", {
      shop_id: shop,
      changes: [
        { table: "sales", row: { id: "sale-old", shop_id: shop, receipt_no: "R-OLD", total_price: 900, grand_total: 900, deposit: 900, quantity: 1, sold_by: me, customer_id: "c", created_at: ago(125) } },
        { table: "sales_refunds", row: { id: "ref-120", shop_id: shop, sales_id: "sale-old", customer_id: "c", location_id: "l", reason: "Came back torn", refund_amount: 450, processed_by: me, created_at: ago(120) } },
        { table: "sales_refund_items", row: { id: "ri-120", shop_id: shop, sales_refund_id: "ref-120", sale_item_id: "si", item_id: item, qty: 1, unit_price: 450 } },
      ],
    });
    // The till holds only a recent refund of its own.
    d.db.prepare("INSERT INTO sales_refunds (id, shop_id, location_id, sales_id, customer_id, reason, refund_amount, processed_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run("ref-here", shop, "l", "sale-here", "c", "Wrong size", 80, me, ago(3));
    // The old refund reached the till through the change feed, but its sale did not.
    d.db.prepare("INSERT INTO sales_refunds (id, shop_id, location_id, sales_id, customer_id, reason, refund_amount, processed_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .run("ref-120", shop, "l", "sale-old", "c", "Came back torn", 450, me, ago(120));
  });
  afterAll(async () => {
    d?.close();
    await dev?.close();
  });

  const filters = (daysBack: number): RefundsFilters => ({ ...defaultFilters(), dateFrom: ago(daysBack) });
  const log = (daysBack: number) => SalesRefundsData.getSalesRefundsLog(filters(daysBack), { shopId: shop, userId: me });

  it("a range starting 150 days back lists the 120-day-old refund from the server; 30 days back reads the till", async () => {
    const old = await log(150);
    expect(old.data.map((r) => [r.id, r.receiptNo, r.reason, r.itemCount])).toEqual([["ref-120", "R-OLD", "Came back torn", 1]]);
    expect(old.totals).toEqual({ totalRefunded: 450, totalRefunds: 1, avgRefundValue: 450, affectedSales: 1 });
    expect((await log(30)).data.map((r) => r.id)).toEqual(["ref-here"]);
    // The till holds the old refund without its sale or lines: its detail comes from the server.
    const detail = await SalesRefundsData.getSalesRefundDetail(shop, "ref-120");
    expect(detail?.receiptNo).toBe("R-OLD");
    expect(detail?.items.map((i) => [i.id, i.qty, i.unitPrice])).toEqual([["ri-120", 1, 450]]);
    expect((await SalesRefundsData.getSalesRefundDetail(shop, "ref-here"))?.reason).toBe("Wrong size");
    expect(await SalesRefundsData.getSalesRefundDetail(shop, "no-such-refund")).toBeNull();
  });

  it("in a browser even the last 30 days come from the server, whose copy lacks the till's unsent refund", async () => {
    memoryStorage();
    setBridgeForTests(null);
    expect((await log(30)).data).toEqual([]);
    expect((await log(150)).data.map((r) => r.id)).toEqual(["ref-120"]);
    expect((await SalesRefundsData.getSalesRefundDetail(shop, "ref-120"))?.reason).toBe("Came back torn");
  });

  it("without the server the old range fails with the log's load text", async () => {
    ApiClient.configure({ baseUrl: "http://127.0.0.1:9", getAccessToken: async () => "t" });
    await expect(log(150)).rejects.toThrow(REFUNDS_TEXTS.loadFailed);
    await expect(SalesRefundsData.getSalesRefundDetail(shop, "ref-120")).rejects.toThrow(REFUNDS_TEXTS.loadFailed);
  });
});
