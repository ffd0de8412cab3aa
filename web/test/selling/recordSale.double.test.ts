// A sale recorded on the till's own database, pushed to the backend double the way the sync engine
// pushes outbox rows: the server holds every row of it, and the stock has left its batch.
import { afterAll, beforeAll, beforeEach, afterEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "shop_locations", "customers", "inventory", "item_pricing", "stock_ledger", "stock_batches"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), cashier: await seedId("user:cashier"), location: await seedId("location:main"),
    item: await seedId("item:1"), batch: await seedId("batch:1"), ngozi: await seedId("customer:ngozi"),
    cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "cashier@shop.test");
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  OutboxTurn.set({ id: "turn-a", sellerId: ids.cashier!, startedAt: "2026-12-13T08:00:00.000Z" });
});
afterEach(() => {
  OutboxTurn.set(null);
  d.close();
});

const api = shopApi(() => dev, () => ids.shop!, () => token);

const pushBody = () => outboxPushBody(d);

const serverRow = async (table: string, id: string) => (await api(`sync/table?name=${table}&limit=1000`)).rows.find((r: any) => r.id === id);

it("the double takes every row of a recorded sale, derives what is owed and moves the stock out of the batch", async () => {
  // item:1 opens with 7 units in one batch; 3 sold, 200 of 500 paid.
  const sale = await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.cashier, p_customer_id: ids.ngozi, p_location_id: ids.location!,
    p_subtotal: 500, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 200,
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 200 }], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.item!, p_quantity: 3, p_total_price: 500, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
  const answer = await api("sync/push", pushBody());
  expect(answer.results.map((r: any) => r.ok), JSON.stringify(answer)).toEqual([true, true, true, true, true]);

  const held = await serverRow("sales", sale.sale_id);
  expect(held).toMatchObject({ receipt_no: sale.receipt_no, customer_id: ids.ngozi, grand_total: 500, amount_due: 300, sold_by: ids.cashier });
  const local = d.db.prepare("SELECT id FROM sold_items").get() as { id: string };
  expect(await serverRow("sold_items", local.id)).toMatchObject({ sales_id: sale.sale_id, quantity: 3 });
  const move = (await api("sync/table?name=stock_ledger&limit=1000")).rows.find((r: any) => r.ref_id === sale.sale_id);
  expect(move).toMatchObject({ delta: -3, balance_after: 4, sold_item_id: local.id });
  expect((await serverRow("stock_batches", ids.batch!)).qty_remaining).toBe(4);
  const reminders = (await api("sync/table?name=reminders")).rows;
  expect(reminders).toEqual([expect.objectContaining({ sale_id: sale.sale_id })]);
});
