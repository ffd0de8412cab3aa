import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, serverForFile, signIn } from "./helpers.js";

let dev: DevServer;
let owner: string;
serverForFile((d) => (dev = d));

const inv = (rest: string) => `/v1/shops/${SHOP}/inventory/${rest}`;
const get = async (path: string, token = owner) => {
  const a = await call(dev, path, { token });
  assert.equal(a.status, 200, `${path}: ${a.text}`);
  return a.body;
};
const names = (page: { data: Array<{ name: string }> }) => page.data.map((p) => p.name);

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  dev.store.write(SHOP, (w) => {
    w.upsert("item_brands", { id: "b-zest", shop_id: SHOP, name: "zest", description: "Fresh" });
    w.upsert("item_brands", { id: "b-acme", shop_id: SHOP, name: "Acme" });
    w.upsert("item_brands", { id: "b-gone", shop_id: SHOP, name: "Gone", deleted_at: "2026-01-01T00:00:00.000Z" });
    for (const n of [1, 2, 3]) w.upsert("inventory", { id: seedId("item:" + n), brand_id: "b-zest" });
    w.upsert("inventory", { id: seedId("item:4"), brand_id: "b-zest", deleted_at: "2026-01-01T00:00:00.000Z" });
    w.upsert("product_assets", { id: "photo-1", shop_id: SHOP, item_id: seedId("item:1"), type: "image", base_path: "shops/x/rice", is_primary: 1, position: 0 });
  });
});

test("brands by name with their live products counted, a page at a time", async () => {
  assert.deepEqual(await get(inv("brands")), {
    data: [{ id: "b-acme", name: "Acme", description: null, count: 0 }, { id: "b-zest", name: "zest", description: "Fresh", count: 3 }],
    has_more: false,
  });
  assert.deepEqual(await get(inv("brands?limit=1&offset=1")), { data: [{ id: "b-zest", name: "zest", description: "Fresh", count: 3 }], has_more: false });
  assert.equal((await get(inv("brands?limit=1"))).has_more, true);
});

test("a brand's products and the others, with photo and base price, searched by the words of their names", async () => {
  const mine = await get(inv("brands/b-zest/items"));
  assert.deepEqual(names(mine), ["Rice (medium)", "Rice (large)", "Rice (small)"].sort());
  assert.deepEqual(mine.data.find((p: any) => p.name === "Rice (small)"), { id: seedId("item:1"), name: "Rice (small)", img_path: "shops/x/rice", price: 3100 });
  assert.deepEqual(names(await get(inv("brands/b-zest/items?search=ric sm"))), ["Rice (small)"]);
  const others = await get(inv("brands/b-zest/available-items?search=rice&limit=10"));
  // 5 sizes of rice: 3 in the brand, the family pack deleted.
  assert.deepEqual(names(others), ["Rice (carton)"]);
  assert.equal((await get(inv("brands/b-acme/available-items?limit=100&offset=0"))).has_more, true);
});

test("categories by name alone, and a category's products and the others", async () => {
  const simple = await get(inv("categories/simple"));
  const seen = simple.map((c: any) => c.name);
  assert.equal(seen.length, 7);
  assert.deepEqual(seen, [...seen].sort((a: string, b: string) => a.localeCompare(b)));
  assert.ok(simple.every((c: any) => Object.keys(c).join() === "id,name"));
  const dairy = seedId("category:Dairy");
  assert.deepEqual(names(await get(inv(`categories/${dairy}/items?search=cheese&limit=3`))), ["Cheese (carton)", "Cheese (family pack)", "Cheese (large)"]);
  assert.deepEqual(names(await get(inv(`categories/${dairy}/available-items?search=cheese`))), []);
  assert.deepEqual(names(await get(inv(`categories/${dairy}/available-items?search=rice sm`))), ["Rice (small)"]);
});

test("another shop's group is not found; a bad page and a role without inventory reading are refused", async () => {
  const cashier = await signIn(dev, { email: "cashier@shop.test" });
  dev.store.write(SHOP, (w) => w.upsert("role_permissions", { id: seedId("perm:cashier:inventory"), actions_mask: 0 }));
  const cases: Array<[string, string, number]> = [
    [inv("brands/b-gone/items"), owner, 404],
    [inv("categories/not-ours/available-items"), owner, 404],
    [inv("brands?limit=0"), owner, 400],
    [inv("brands?offset=-1"), owner, 400],
    [inv("brands"), cashier, 403],
  ];
  for (const [path, token, status] of cases) assert.equal((await call(dev, path, { token })).status, status, path);
  assert.equal((await call(dev, inv("categories/simple"), { token: cashier })).status, 200, "pickers show categories to every member");
});
