import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, WsClient, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
const orders = (path = "") => `/v1/shops/${SHOP}/orders${path}`;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const place = async (body: Record<string, unknown> = {}) => (await control(dev, "POST", "/online-orders", body)).order;
const setStatus = (id: string, status: string, token = owner) => call(dev, orders(`/${id}/status`), { method: "PATCH", token, json: { status } });

describe("online orders", () => {
  test("status changes: the allowed ones move the order, the others answer 409 and change nothing", async () => {
    const cases: Array<[string, string, number]> = [
      ["pending", "preparing", 200],
      ["confirmed", "preparing", 200],
      ["preparing", "ready_for_pickup", 200],
      ["pending", "ready_for_pickup", 409],
      ["pending", "confirmed", 409],
      ["preparing", "preparing", 409],
      ["ready_for_pickup", "picked_up", 409],
      ["picked_up", "preparing", 409],
      ["cancelled", "preparing", 409],
      ["delivered", "ready_for_pickup", 409],
    ];
    for (const [from, to, status] of cases) {
      const o = await place({ status: from });
      const a = await setStatus(o.id, to);
      assert.equal(a.status, status, `${from} → ${to}`);
      const now = (await call(dev, orders(`/${o.id}`), { token: owner })).body;
      assert.equal(now.status, status === 200 ? to : from, `${from} → ${to}`);
      if (status === 409) assert.equal(a.body.error.code, "conflict");
    }
  });

  test("accepting stamps the times, lowers the counts, and goes out as an online_orders frame", async () => {
    const ws = await WsClient.open(dev, owner);
    ws.subscribe();
    await ws.until(() => ws.frames.some((f) => f.type === "ready"), "ready");
    const o = await place();
    await ws.until(() => ws.frames.some((f) => f.type === "online_orders" && f.data.row.id === o.id), "the new order's frame");
    assert.deepEqual((await call(dev, orders("/count"), { token: owner })).body, { pending_count: 1, active_count: 1 });

    const a = await setStatus(o.id, "preparing");
    assert.equal(a.body.status, "preparing");
    assert.ok(a.body.confirmed_at && a.body.preparing_at);
    assert.deepEqual((await call(dev, orders("/count"), { token: owner })).body, { pending_count: 0, active_count: 1 });
    await ws.until(() => ws.frames.some((f) => f.type === "online_orders" && f.data.row.status === "preparing"), "the accepted order's frame");
    ws.close();
  });

  test("a cashier may read orders but not move them; an unknown order is NOT_FOUND", async () => {
    const o = await place();
    assert.equal((await call(dev, orders(), { token: cashier })).body.total_count, 1);
    assert.equal((await setStatus(o.id, "preparing", cashier)).status, 403);
    const missing = await call(dev, orders("/nope"), { token: owner });
    assert.equal(missing.status, 404);
    assert.deepEqual(missing.body.error, { code: "NOT_FOUND", message: "Order not found" });
  });

  test("a missing item without a replacement is refunded at once; with one, the buyer is asked until a decision", async () => {
    const o = await place();
    const [first, second] = o.items;
    assert.equal(first.quantity, 2);
    const refunded = await call(dev, orders(`/${o.id}/missing`), { method: "POST", token: owner, json: { order_item_id: first.id, qty: 1, replacement_item_id: "" } });
    assert.equal(refunded.status, 200);
    assert.equal(refunded.body.sub.status, "refunded");
    const after = (await call(dev, orders(`/${o.id}`), { token: owner })).body;
    assert.equal(after.items[0].cancelled_qty, 1);
    assert.equal(after.money.refunded, first.unit_price);
    assert.deepEqual(after.refunds.map((r: any) => [r.item_name, r.quantity, r.amount]), [[first.item_name, 1, first.unit_price]]);

    const tooMany = await call(dev, orders(`/${o.id}/missing`), { method: "POST", token: owner, json: { order_item_id: first.id, qty: 2, replacement_item_id: "" } });
    assert.equal(tooMany.status, 400);

    const options = (await call(dev, orders(`/${o.id}/items/${second.id}/replacements`), { token: owner })).body.replacements;
    assert.ok(options.every((p: any) => p.price <= second.unit_price && p.id !== second.item_id));
    if (options.length > 0) {
      const ask = await call(dev, orders(`/${o.id}/missing`), { method: "POST", token: owner, json: { order_item_id: second.id, qty: 1, replacement_item_id: options[0].id } });
      assert.equal(ask.body.sub.status, "asked");
      const again = await call(dev, orders(`/${o.id}/missing`), { method: "POST", token: owner, json: { order_item_id: second.id, qty: 1, replacement_item_id: "" } });
      assert.equal(again.status, 409);
      const decided = await call(dev, orders(`/${o.id}/subs/${ask.body.sub.id}/decide`), { method: "POST", token: owner, json: { outcome: "replaced" } });
      assert.equal(decided.body.sub.status, "replaced");
      assert.equal((await call(dev, orders(`/${o.id}`), { token: owner })).body.items[1].replaced_qty, 1);
    }
  });

  test("a delivered replacement's return is confirmed once; other orders refuse it", async () => {
    const replacement = { replaces_order_no: 1, items: [], waived: false, charge: 1200, returned_at: null, return_confirmed_at: null };
    const o = await place({ status: "delivered", replacement });
    const confirm = (id: string) => call(dev, orders(`/${id}/confirm-return`), { method: "POST", token: owner, json: {} });
    const first = await confirm(o.id);
    assert.equal(first.status, 200);
    assert.ok(first.body.replacement.return_confirmed_at);
    assert.equal((await confirm(o.id)).status, 409);
    assert.equal((await confirm((await place({ status: "preparing", replacement })).id)).status, 409);
    assert.equal((await confirm((await place({ status: "delivered" })).id)).status, 409);
  });

  test("history holds closed orders only, with statistics and paging", async () => {
    await place();
    for (let i = 0; i < 3; i++) await place({ status: "picked_up" });
    await place({ status: "cancelled" });
    const h = (await call(dev, orders("/history?page=1&limit=3&sort_col=created_at&sort_dir=desc"), { token: owner })).body;
    assert.equal(h.data.length, 3);
    assert.equal(h.has_more, true);
    assert.equal(h.stats.total_orders, 4);
    assert.ok(h.data.every((r: any) => ["picked_up", "cancelled"].includes(r.status) && typeof r.totalAmount === "number"));
  });
});

describe("reviews", () => {
  test("a reply is trimmed, counted in the summary and removable; 501 characters are refused", async () => {
    const base = `/v1/shops/${SHOP}/reviews`;
    const before = (await call(dev, base + "/summary", { token: owner })).body;
    const list = (await call(dev, base + "?filter=unreplied", { token: owner })).body.reviews;
    const r = list[0];
    const url = `${base}/${r.kind}/${r.id}/reply`;
    assert.equal((await call(dev, url, { method: "PUT", token: owner, json: { text: "x".repeat(501) } })).status, 400);
    assert.equal((await call(dev, url, { method: "PUT", token: cashier, json: { text: "Thanks" } })).status, 403);
    assert.deepEqual((await call(dev, url, { method: "PUT", token: owner, json: { text: "  Thanks  " } })).body.reply.text, "Thanks");
    assert.equal((await call(dev, base + "/summary", { token: owner })).body.unreplied, before.unreplied - 1);
    assert.equal((await call(dev, url, { method: "DELETE", token: owner })).status, 200);
    assert.equal((await call(dev, base + "/summary", { token: owner })).body.unreplied, before.unreplied);
  });
});
