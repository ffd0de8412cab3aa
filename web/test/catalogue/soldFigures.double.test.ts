// A sale recorded at the till, pushed to the backend double and pulled back as the sync engine does:
// the products list reads its sold figures from the summary rows the double worked out.
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { ProductKpisDbRepo, ProductListDbRepo, productListParams, PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS } from "../../src/catalogue/productListRepo";

let dev: DevServer;
let d: NativeDouble | undefined;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), cashier: await seedId("user:cashier"), location: await seedId("location:main"),
    item: await seedId("item:1"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());
afterEach(() => {
  OutboxTurn.set(null);
  d?.close();
});

const api = shopApi(() => dev, () => ids.shop!, () => token);

it("after a till sale is pushed and pulled, the products list shows it sold, all time and in 30 days", async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  d = await bootedDouble();
  await downloadTables(api, ["roles", "role_permissions", "user_shop_roles", "shop_locations", "customers", "inventory", "item_pricing", "stock_ledger", "stock_batches"]);
  OutboxTurn.set({ id: "turn-a", sellerId: ids.cashier!, startedAt: new Date().toISOString() });
  await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.cashier, p_customer_id: null, p_location_id: ids.location!,
    p_subtotal: 600, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 600,
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 600 }], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.item!, p_quantity: 3, p_total_price: 600, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
  const answer = await api("sync/push", outboxPushBody(d));
  expect(answer.results.every((r: any) => r.ok), JSON.stringify(answer)).toBe(true);
  await downloadTables(api, ["items_summary", "item_daily_summary"]);

  const ask = (location: string | null) => ({
    ...productListParams({
      shopId: ids.shop!, locationId: location, search: "", filters: PRODUCT_LIST_FILTERS,
      columns: { ...PRODUCT_COLUMN_VIEW, rev30d: true, sold30d: true }, sortKey: "name", sortDir: "asc", page: 1,
    }),
    p_item_id: ids.item!,
  });
  const row = async (location: string | null) => (await ProductListDbRepo.getProductList(ask(location))).data[0];
  const sold = { soldAllTime: 3, revenueAllTime: 600, sold30d: 3, revenue30d: 600 };
  expect(await row(null)).toMatchObject(sold);
  expect(await row(ids.location!)).toMatchObject(sold);
  const kpis = await ProductKpisDbRepo.getProductKPIs({ shopId: ids.shop!, locationId: null, categoryId: null, brandId: null, status: "active" });
  expect(kpis.revenue30d).toBe(600);
});
