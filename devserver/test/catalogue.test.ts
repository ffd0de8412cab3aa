import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
});

const inv = (token: string, method: string, what: string, json?: unknown) => call(dev, `/v1/shops/${SHOP}/inventory/${what}`, { method, token, json });
const rows = async (table: string) => {
  const r = await control(dev, "GET", `/rows?table=${table}`);
  return (r.rows ?? r) as Array<Record<string, any>>;
};

describe("categories", () => {
  test("a delete marks the live links, then the category, deleted; a second delete is not found", async () => {
    const groceries = seedId("category:Groceries");
    const linked = (await rows("item_category_lists")).filter((l) => l.category_id === groceries);
    assert.ok(linked.length > 0);
    assert.equal((await inv(owner, "DELETE", `categories/${groceries}`)).status, 204);
    const after = (await rows("item_category_lists")).filter((l) => l.category_id === groceries);
    assert.ok(after.every((l) => l.deleted_at != null));
    assert.ok((await rows("item_categories")).find((c) => c.id === groceries)?.deleted_at);
    assert.equal((await inv(owner, "DELETE", `categories/${groceries}`)).status, 404);
  });

  test("names are cleaned and unique ignoring case; links are revived, not doubled", async () => {
    const added = await inv(owner, "POST", "categories", { name: "  Hot   drinks " });
    assert.equal(added.status, 201);
    assert.equal(added.body.name, "Hot drinks");
    assert.equal((await inv(owner, "POST", "categories", { name: "hot DRINKS" })).status, 409);
    assert.equal((await inv(owner, "POST", "categories", { name: "x".repeat(61) })).status, 400);
    const id = added.body.id;
    const item = seedId("item:1");
    await inv(owner, "POST", `categories/${id}/items`, { item_ids: [item, item] });
    await inv(owner, "DELETE", `categories/${id}/items`, { item_ids: [item] });
    await inv(owner, "POST", `categories/${id}/items`, { item_ids: [item] });
    const links = (await rows("item_category_lists")).filter((l) => l.category_id === id);
    assert.deepEqual(links.map((l) => l.deleted_at ?? null), [null]);
    assert.equal((await inv(owner, "POST", `categories/${id}/items`, { item_ids: Array(101).fill(item) })).status, 400);
  });

  test("a cashier, who may only read products, may not delete or rename", async () => {
    const cashier = await signIn(dev, { user_id: CASHIER });
    const groceries = seedId("category:Groceries");
    assert.equal((await inv(cashier, "DELETE", `categories/${groceries}`)).status, 403);
    assert.equal((await inv(cashier, "PATCH", `categories/${groceries}`, { name: "Food" })).status, 403);
    assert.equal((await inv(cashier, "POST", "brands", { name: "Acme" })).status, 403);
  });
});

describe("brands", () => {
  test("products join and leave a brand; deleting the brand leaves its products without one", async () => {
    const brand = (await inv(owner, "POST", "brands", { name: "Acme" })).body.id;
    const [a, b] = [seedId("item:1"), seedId("item:2")];
    assert.equal((await inv(owner, "POST", `brands/${brand}/items`, { item_ids: [a, b] })).status, 200);
    assert.equal((await inv(owner, "DELETE", "brands/items", { item_ids: [b] })).status, 200);
    const brandOf = async (id: string) => (await rows("inventory")).find((i) => i.id === id)?.brand_id ?? null;
    assert.deepEqual([await brandOf(a), await brandOf(b)], [brand, null]);
    assert.equal((await inv(owner, "DELETE", `brands/${brand}`)).status, 204);
    assert.equal(await brandOf(a), null);
    assert.ok((await rows("item_brands")).find((x) => x.id === brand)?.deleted_at);
  });
});
