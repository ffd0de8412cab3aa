import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;
const path = (shop = SHOP) => `/v1/shops/${shop}/emails/receipt`;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [{ table: "sales", row: { id: "sale-a", shop_id: SHOP, receipt_no: "R-1", total_price: 500 } }],
  });
});

const send = (json: unknown, shop = SHOP, token: string | null = owner) => call(dev, path(shop), { method: "POST", token, json });

describe("e-mailed receipts", () => {
  test("recorded, never sent, and forgotten on reset", async () => {
    const r = await send({ saleId: "sale-a", email: " ada@example.test " });
    assert.equal(r.status, 200);
    const { emails } = await control(dev, "GET", "/receipt-emails");
    assert.deepEqual(emails.map((e: Record<string, unknown>) => [e.sale_id, e.email]), [["sale-a", "ada@example.test"]]);
    await control(dev, "POST", "/reset");
    assert.deepEqual((await control(dev, "GET", "/receipt-emails")).emails, []);
  });

  test("a sale not pushed yet is 404; bad bodies 400; another shop 403; nothing recorded", async () => {
    for (const [body, shop, status] of [
      [{ saleId: "sale-new", email: "ada@example.test" }, SHOP, 404],
      [{ saleId: "sale-a", email: "ada@example" }, SHOP, 400],
      [{ email: "ada@example.test" }, SHOP, 400],
      [{ saleId: "sale-a", email: "ada@example.test" }, "other-shop", 403],
    ] as const) {
      assert.equal((await send(body, shop)).status, status, JSON.stringify(body));
    }
    assert.equal((await send({ saleId: "sale-a", email: "ada@example.test" }, SHOP, null)).status, 401);
    assert.deepEqual((await control(dev, "GET", "/receipt-emails")).emails, []);
  });
});
