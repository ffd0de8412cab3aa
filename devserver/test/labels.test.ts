import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const base = `/v1/shops/${SHOP}/settings/labels`;
const design = { paperMm: 58, heightMm: 30, cutEach: false, lines: [{ id: "1", field: "name" }] };
let dev: DevServer;
let owner: string;
let cashier: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const put = (token: string, id: string, body: unknown) => call(dev, `${base}/${id}`, { method: "PUT", token, json: body });

describe("label designs", () => {
  test("created, replaced under the same id, listed for every till of the shop and removed", async () => {
    assert.deepEqual((await call(dev, base, { token: owner })).body, []);
    assert.equal((await put(owner, "d1", { name: "Jars", design })).status, 200);
    assert.equal((await put(owner, "d2", { name: "Tins", design: { ...design, paperMm: 80 } })).status, 200);
    // A design's own id and name in the body never shadow the path's and the body's.
    await put(owner, "d1", { name: "Jars big", design: { ...design, id: "other", name: "x", heightMm: 40 } });
    const listed = (await call(dev, base, { token: cashier })).body;
    assert.deepEqual(listed, [
      { id: "d1", name: "Jars big", design: { ...design, heightMm: 40 } },
      { id: "d2", name: "Tins", design: { ...design, paperMm: 80 } },
    ]);
    assert.equal((await call(dev, `${base}/d1`, { method: "DELETE", token: owner })).status, 200);
    assert.deepEqual((await call(dev, base, { token: owner })).body.map((d: { id: string }) => d.id), ["d2"]);
    assert.equal((await call(dev, `${base}/d1`, { method: "DELETE", token: owner })).status, 404);
  });

  test("refuses bad designs, built-in ids, callers without the right and other shops", async () => {
    for (const [body, status] of [
      [{ design }, 400],
      [{ name: "x", design: { ...design, paperMm: 70 } }, 400],
      [{ name: "x", design: { ...design, heightMm: "30" } }, 400],
      [{ name: "x", design: { ...design, lines: null } }, 400],
    ] as const) {
      assert.equal((await put(owner, "d1", body)).status, status, JSON.stringify(body));
    }
    assert.equal((await put(owner, "preset:price", { name: "x", design })).status, 400);
    assert.equal((await put(cashier, "d1", { name: "x", design })).status, 403);
    assert.equal((await call(dev, `${base}/d1`, { method: "DELETE", token: cashier })).status, 403);
    const elsewhere = `/v1/shops/${SHOP.replace(/.$/, (c) => (c === "0" ? "1" : "0"))}/settings/labels`;
    assert.equal((await call(dev, elsewhere, { token: owner })).status, 403);
    assert.deepEqual((await call(dev, base, { token: owner })).body, []);
  });
});
