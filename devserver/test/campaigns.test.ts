import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { offersOf } from "../src/rest/campaigns.js";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { SHOP, call, control, signIn, start, sync } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;

before(async () => {
  dev = await start();
});
after(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { email: "cashier@shop.test" });
});

const base = `/v1/shops/${SHOP}`;
const send = (method: string, path: string, json?: unknown, token = owner) => call(dev, base + path, { method, token, json });
const head = async () => (await call(dev, sync("info"), { token: owner })).body.current_lsn;
const deltaSince = async (lsn: string) => (await call(dev, sync("delta", `?from_lsn=${lsn}`), { token: owner })).body.events as any[];
const hours = (h: number) => new Date(Date.now() + h * 3_600_000).toISOString();
const ITEM_1 = seedId("item:1");
const ITEM_2 = seedId("item:2");

const campaign = (over: Record<string, unknown> = {}) => ({
  name: "Weekend", discount_type: "percentage", discount_value: 10, starts_at: hours(-1), ends_at: hours(48), status: "active", ...over,
});

test("a campaign and its products reach tills through the change feed; deleting it sends its products and itself in one change", async () => {
  const from = await head();
  const made = await send("POST", "/campaigns", campaign({ name: "  Weekend   deals " }));
  assert.equal(made.status, 201, made.text);
  assert.deepEqual([made.body.name, made.body.status, made.body.description, made.body.buy_qty], ["Weekend deals", "active", null, null]);
  const id = made.body.id;
  const added = await send("POST", `/campaigns/${id}/items`, { item_ids: [ITEM_1, ITEM_2, ITEM_1, "not-a-product"] });
  assert.equal(added.body.added, 2);
  const again = await send("POST", `/campaigns/${id}/items`, { item_ids: [ITEM_1] });
  assert.equal(again.body.added, 0, "a product already in the campaign is not added twice");

  const events = await deltaSince(from);
  assert.deepEqual(events.map((e) => e.table), ["shop_campaigns", "shop_campaign_items", "shop_campaign_items"]);
  assert.deepEqual(events.slice(1).map((e) => e.row.item_id).sort(), [ITEM_1, ITEM_2].sort());

  const list = await send("GET", "/campaigns");
  assert.deepEqual(list.body.map((c: any) => [c.id, c.item_count]), [[id, 2]]);

  const mid = await head();
  assert.equal((await send("DELETE", `/campaigns/${id}`)).status, 200);
  const gone = await deltaSince(mid);
  assert.equal(gone.length, 3);
  assert.equal(new Set(gone.map((e) => e.lsn)).size, 1);
  assert.ok(gone.every((e) => e.row.deleted_at));
  assert.equal((await send("DELETE", `/campaigns/${id}`)).status, 404);
  assert.deepEqual((await send("GET", "/campaigns")).body, []);
});

test("refuses campaigns the checks do not allow, and a role without the right", async () => {
  const cases: Array<[string, Record<string, unknown>, string]> = [
    ["blank name", { name: "  " }, "Give the campaign a name."],
    ["81 characters", { name: "🍊".repeat(81) }, "The name can be at most 80 characters."],
    ["percentage over 100", { discount_value: 101 }, "A percentage discount can't be more than 100%."],
    ["no discount", { discount_type: "fixed", discount_value: 0 }, "The discount must be more than 0."],
    ["deal of 0 free", { discount_type: "multibuy", buy_qty: 2, free_qty: 0 }, "free_qty must be a whole number from 1 to 99"],
    ["end before start", { starts_at: hours(5), ends_at: hours(4) }, "The campaign must end after it starts."],
    ["live with a past end", { starts_at: hours(-5), ends_at: hours(-1) }, "The end date has already passed. Pick a later one."],
    ["made paused", { status: "paused" }, "status is not one a campaign can take here"],
  ];
  for (const [what, over, message] of cases) {
    const a = await send("POST", "/campaigns", campaign(over));
    assert.deepEqual([a.status, a.body.error?.message], [400, message], what);
  }
  assert.equal((await send("POST", "/campaigns", campaign({ name: "🍊".repeat(80) }))).status, 201, "80 emoji are 80 characters");
  assert.equal((await send("POST", "/campaigns", campaign({ starts_at: hours(-5), ends_at: hours(-1), status: "draft" }))).status, 201, "a draft may have ended");
  assert.equal((await send("POST", "/campaigns", campaign(), cashier)).status, 403);
  assert.equal((await send("GET", "/campaigns", undefined, cashier)).status, 200, "a cashier may read campaigns");
});

test("edits, products by category, a product's own discount and the products still available", async () => {
  const id = (await send("POST", "/campaigns", campaign({ status: "draft" }))).body.id;
  const edited = await send("PATCH", `/campaigns/${id}`, { discount_type: "multibuy", buy_qty: 2, free_qty: 1 });
  assert.deepEqual([edited.body.discount_type, edited.body.discount_value, edited.body.buy_qty, edited.body.free_qty], ["multibuy", 0, 2, 1]);
  const started = await send("PATCH", `/campaigns/${id}`, { status: "active" });
  assert.equal(started.body.status, "active");
  const later = (await send("POST", "/campaigns", campaign({ status: "draft", starts_at: hours(5), ends_at: hours(9) }))).body;
  const now = await send("PATCH", `/campaigns/${later.id}`, { status: "active" });
  assert.ok(Date.parse(now.body.starts_at) <= Date.now(), "started now runs from now, not from the start it had");
  const banner = await send("PATCH", `/campaigns/${id}`, { banner_key: "shops/s1/campaigns/abc", banner_mime: "image/webp", banner_sha256: "ff" });
  assert.equal(banner.body.banner_key, "shops/s1/campaigns/abc");
  assert.equal((await send("PATCH", `/campaigns/${id}`, { banner_key: "" })).body.banner_mime, null);
  for (const key of ["../../etc", "a/../b", "/abs", "a b", "a//b"]) {
    assert.equal((await send("PATCH", `/campaigns/${id}`, { banner_key: key })).status, 400, key);
  }

  const category = dev.store.getRow("item_category_lists", seedId("icl:1"))!.category_id as string;
  await send("POST", `/campaigns/${id}/items`, { item_ids: [ITEM_1] });
  const byCategory = await send("POST", `/campaigns/${id}/items/category`, { category_id: category });
  const inCategory = dev.store.allRows("item_category_lists").filter((l) => l.category_id === category).length;
  assert.equal(byCategory.body.added, inCategory - 1, "the product already in the campaign is skipped");

  const items = await send("GET", `/campaigns/${id}/items?limit=500`);
  assert.equal(items.body.total, inCategory);
  const first = items.body.data.find((i: any) => i.item_id === ITEM_1);
  const own = await send("PATCH", `/campaigns/items/${first.id}/discount`, { discount_type: "fixed", discount_value: 150 });
  assert.deepEqual([own.body.discount_type, own.body.discount_value], ["fixed", 150]);
  const cleared = await send("PATCH", `/campaigns/items/${first.id}/discount`, { discount_type: null, discount_value: null });
  assert.deepEqual([cleared.body.discount_type, cleared.body.discount_value], [null, null]);
  assert.equal((await send("PATCH", `/campaigns/items/${first.id}/discount`, { discount_type: "percentage", discount_value: 120 })).status, 400);

  const available = await send("GET", `/campaigns/${id}/available-items?limit=500`);
  assert.ok(available.body.data.every((p: any) => !items.body.data.some((i: any) => i.item_id === p.id)));
  assert.equal(available.body.total + inCategory, dev.store.allRows("inventory").filter((i) => i.shop_id === SHOP).length);

  const removed = await send("POST", `/campaigns/${id}/items/remove`, { item_ids: [ITEM_1] });
  assert.equal(removed.body.removed, 1);
  assert.equal((await send("DELETE", `/campaigns/items/${first.id}`)).status, 404, "a removed product is gone");
});

test("order offers: states, actions, an offer buyers used cannot be deleted, ended ones stay listed", async () => {
  const offer = {
    kind: "order", discount_type: "fixed", value: 500, min_subtotal: 5000, ends_at: hours(24 * 14), auto_apply: true, code: "", budget: 10000,
  };
  const made = await send("POST", "/offers", offer);
  assert.equal(made.status, 201, made.text);
  assert.deepEqual([made.body.state, made.body.budget_left], ["live", 10000]);
  const id = made.body.id;
  assert.equal((await send("POST", `/offers/${id}/pause`)).body.state, "paused");
  assert.equal((await send("POST", `/offers/${id}/resume`)).body.state, "live");
  assert.equal((await send("POST", `/offers/${id}/explode`)).status, 404);
  assert.equal((await send("POST", "/offers", { ...offer, auto_apply: false, code: "ab" })).status, 400);
  assert.equal((await send("POST", "/offers", { ...offer, starts_at: hours(2) })).body.state, "scheduled");

  offersOf(dev).find((o) => o.id === id)!.uses = 3;
  offersOf(dev).find((o) => o.id === id)!.spent = 10000;
  assert.equal((await send("GET", "/offers")).body.find((o: any) => o.id === id).state, "used_up");
  assert.equal((await send("DELETE", `/offers/${id}`)).status, 409);
  assert.equal((await send("POST", `/offers/${id}/end`)).body.state, "ended");
  assert.equal((await send("POST", `/offers/${id}/resume`)).status, 409, "an ended offer stays ended");
  assert.equal((await send("GET", "/offers")).body.find((o: any) => o.id === id).state, "ended");
  assert.equal((await send("POST", "/offers", offer, cashier)).status, 403);
});
