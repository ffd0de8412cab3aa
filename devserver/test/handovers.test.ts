import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { CASHIER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;
let cashier: string;
const base = (shop = SHOP) => `/v1/shops/${shop}/handovers`;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = await signIn(dev);
  cashier = await signIn(dev, { user_id: CASHIER });
});

const leave = (json: unknown, token = cashier, shop = SHOP) => call(dev, base(shop), { method: "POST", token, json });
const waiting = (token: string) => call(dev, base() + "/waiting", { token });

const FIGURES = {
  salesCount: 2,
  salesTotal: 1500,
  collectedTotal: 1200,
  methods: [{ name: "Cash", amount: 1200 }],
  openAsks: 1,
  heldCarts: 0,
  note: "  Till roll low  ",
  from: "2026-12-13T08:00:00.000Z",
};

describe("shift handovers", () => {
  test("left by one person, waits for the others until each has seen it, never for its author", async () => {
    const made = await leave(FIGURES);
    assert.equal(made.status, 201);
    const h = made.body.handover;
    assert.equal(h.authorId, CASHIER);
    assert.equal(h.authorName, "Chidi Eze");
    assert.equal(h.note, "Till roll low");
    assert.deepEqual(h.methods, FIGURES.methods);

    assert.equal((await waiting(cashier)).body.handover, null);
    const seen = await waiting(owner);
    assert.equal(seen.body.handover.id, h.id);
    assert.equal(seen.body.handover.salesTotal, 1500);

    assert.equal((await call(dev, `${base()}/${h.id}/seen`, { method: "POST", token: owner, json: {} })).status, 200);
    assert.equal((await waiting(owner)).body.handover, null);
    assert.equal((await control(dev, "GET", "/handovers")).handovers.length, 1);
    await control(dev, "POST", "/reset");
    assert.deepEqual((await control(dev, "GET", "/handovers")).handovers, []);
  });

  test("bad bodies 400, another shop 403, an unknown handover 404, no token 401; nothing kept", async () => {
    for (const [body, shop, status] of [
      [{ ...FIGURES, note: "x".repeat(281) }, SHOP, 400],
      [{ ...FIGURES, salesCount: -1 }, SHOP, 400],
      [{ ...FIGURES, salesTotal: "1500" }, SHOP, 400],
      [{ ...FIGURES, methods: [{ amount: 1 }] }, SHOP, 400],
      [{ ...FIGURES, from: "yesterday-ish" }, SHOP, 400],
      [[], SHOP, 400],
      [FIGURES, "other-shop", 403],
    ] as const) {
      assert.equal((await leave(body, cashier, shop)).status, status, JSON.stringify(body).slice(0, 80));
    }
    assert.equal((await call(dev, base(), { method: "POST", token: null, json: FIGURES })).status, 401);
    assert.equal((await call(dev, `${base()}/nope/seen`, { method: "POST", token: owner, json: {} })).status, 404);
    assert.deepEqual((await control(dev, "GET", "/handovers")).handovers, []);
  });

  test("the seller's drawer counts: always none, a bad time refused", async () => {
    const path = `/v1/shops/${SHOP}/cash-counts/mine?from=`;
    const ok = await call(dev, path + encodeURIComponent("2026-12-13T00:00:00.000Z"), { token: cashier });
    assert.deepEqual([ok.status, ok.body], [200, { counts: [] }]);
    assert.equal((await call(dev, path + "soon", { token: cashier })).status, 400);
  });
});
