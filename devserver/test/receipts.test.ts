import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, start } from "./helpers.js";

let dev: DevServer;
let owner: string;

before(async () => {
  dev = await start();
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      { table: "sales", row: { id: "sale-a", shop_id: SHOP, receipt_no: "R-7/1", total_price: 500, grand_total: 500, deposit: 500 } },
      { table: "sales", row: { id: "sale-gone", shop_id: SHOP, receipt_no: "R-8", deleted_at: "2026-12-01T00:00:00.000Z" } },
      { table: "sales", row: { id: "sale-elsewhere", shop_id: "other-shop", receipt_no: "R-9" } },
    ],
  });
});
after(async () => {
  await dev.close();
});

describe("sales by receipt and a sale's receipt", () => {
  test("a receipt number finds its live sale of this shop only", async () => {
    const find = (no: string, shop = SHOP) => call(dev, `/v1/shops/${shop}/sales/by-receipt?no=${encodeURIComponent(no)}`, { token: owner });
    const found = await find(" R-7/1 ");
    assert.equal(found.status, 200);
    assert.deepEqual(found.body, { saleId: "sale-a" });
    assert.equal((await find("R-8")).status, 404);
    assert.equal((await find("R-9")).status, 404);
    assert.equal((await find("")).status, 400);
    assert.equal((await find("R-9", "other-shop")).status, 403);
  });

  test("a sale's receipt needs the shop and a sale of it", async () => {
    const receipt = (sale: string, shop = SHOP, token: string | null = owner) => call(dev, `/v1/shops/${shop}/sales/${sale}/receipt`, { token });
    const a = await receipt("sale-a");
    assert.equal(a.status, 200);
    assert.equal(a.body.receipt_no, "R-7/1");
    assert.equal(a.body.shop_name, "Corner Shop");
    assert.deepEqual([a.body.items, a.body.payments], [[], []]);
    assert.equal((await receipt("sale-elsewhere")).status, 404);
    assert.equal((await receipt("sale-elsewhere", "other-shop")).status, 403);
    assert.equal((await receipt("sale-a", SHOP, null)).status, 401);
  });
});
