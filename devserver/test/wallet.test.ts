import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { codesOf } from "../src/rest/signInCodes.js";
import { seedId } from "../src/seed.js";
import { CASHIER, SHOP, call, control, serverForFile, signIn } from "./helpers.js";

const base = `/v1/shops/${SHOP}/wallet`;
let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));

/** The person behind `token` confirms an e-mailed code, as the payout accounts page asks first. */
async function reauth(token: string, email: string): Promise<void> {
  assert.equal((await call(dev, "/v1/auth/reauth/request", { method: "POST", token, json: {} })).status, 200);
  const code = codesOf(dev).lastCodeFor(email)!;
  assert.equal((await call(dev, "/v1/auth/reauth/verify", { method: "POST", token, json: { code } })).status, 200);
}

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/sign-in/settings", { per_minute: 100, print: false });
  owner = await signIn(dev);
});

const add = (json: Record<string, unknown>, token = owner) => call(dev, `${base}/payout-methods`, { method: "POST", token, json });

describe("wallet", () => {
  test("entries page by cursor without repeats, filtered by type and Lagos day", async () => {
    const first = (await call(dev, `${base}/transactions?limit=20`, { token: owner })).body;
    const next = (await call(dev, `${base}/transactions?limit=20&cursor=${first.data.at(-1).id}`, { token: owner })).body;
    assert.deepEqual([first.data.length, first.has_more, next.data.length, next.has_more], [20, true, 6, false]);
    const today = new Date(Date.now() + 3_600_000).toISOString().slice(0, 10);
    const fees = (await call(dev, `${base}/transactions?type=FEE_RECOVERY&end_date=${today}`, { token: owner })).body;
    assert.deepEqual(fees.data.map((e: { type: string }) => e.type), ["FEE_RECOVERY"]);
    assert.equal((await call(dev, `${base}/transactions?start_date=14-12-2026`, { token: owner })).status, 400);
    assert.equal((await call(dev, `${base}/transactions?cursor=nope`, { token: owner })).status, 400);
  });

  test("accounts: look-up by test number, one primary, no duplicates, removal archives", async () => {
    const name = (n: string) => call(dev, `${base}/resolve-bank?account_number=${n}&bank_code=058`, { token: owner });
    assert.deepEqual((await name("0123456789")).body, { account_name: "ADA OKAFOR", name_match_status: "matched" });
    assert.equal((await name("5512345678")).body.name_match_status, "mismatch");
    assert.deepEqual([(await name("9912345678")).status, (await name("012345678")).status], [422, 400]);

    await reauth(owner, "owner@shop.test");
    const a = (await add({ bank_code: "058", account_number: "0123456789", bank_name: "GTB" })).body;
    const b = await add({ bank_code: "057", account_number: "5512345678", bank_name: "Zenith" });
    assert.deepEqual([a.isPrimary, a.bankName, b.status, b.body.isPrimary], [true, "Guaranty Trust Bank", 201, false]);
    assert.equal((await add({ bank_code: "058", account_number: "0123456789" })).status, 409);
    assert.equal((await add({ bank_code: "999", account_number: "0123456789" })).status, 400);

    await call(dev, `${base}/payout-methods/${b.body.id}/primary`, { method: "PATCH", token: owner });
    const listed = (await call(dev, `${base}/payout-methods`, { token: owner })).body.data;
    assert.deepEqual(listed.map((m: { isPrimary: boolean }) => m.isPrimary), [true, false]);
    const removed = (await call(dev, `${base}/payout-methods/${b.body.id}`, { method: "DELETE", token: owner })).body;
    assert.deepEqual([removed.status, removed.isPrimary, typeof removed.archivedAt], ["archived", false, "string"]);
    assert.equal((await call(dev, `${base}/payout-methods/${b.body.id}/primary`, { method: "PATCH", token: owner })).status, 404);
    assert.equal((await call(dev, `${base}/payout-methods`, { token: owner })).body.data.length, 1);
  });

  test("changing where payouts go needs a code confirmed in the last ten minutes, by that person", async () => {
    const changes: Array<[string, (token: string, id: string) => Promise<{ status: number; body: any }>]> = [
      ["add", (token) => add({ bank_code: "058", account_number: "0123456789" }, token)],
      ["make primary", (token, id) => call(dev, `${base}/payout-methods/${id}/primary`, { method: "PATCH", token })],
      ["remove", (token, id) => call(dev, `${base}/payout-methods/${id}`, { method: "DELETE", token })],
    ];
    await reauth(owner, "owner@shop.test");
    const id = (await add({ bank_code: "057", account_number: "5512345678" })).body.id;
    await control(dev, "POST", "/sign-in/expire-codes");
    // A stale confirmation, or another person's fresh one, changes nothing.
    await reauth(await signIn(dev, { user_id: seedId("user:manager") }), "manager@shop.test");
    for (const [what, change] of changes) {
      const r = await change(owner, id);
      assert.deepEqual([what, r.status, r.body.error?.code], [what, 403, "reauth_required"]);
    }
    // A wrong code confirms nothing either.
    await call(dev, "/v1/auth/reauth/request", { method: "POST", token: owner, json: {} });
    assert.equal((await call(dev, "/v1/auth/reauth/verify", { method: "POST", token: owner, json: { code: "00000x" } })).status >= 400, true);
    assert.equal((await changes[0]![1](owner, id)).body.error?.code, "reauth_required");
    const listed = (await call(dev, `${base}/payout-methods`, { token: owner })).body.data;
    assert.deepEqual(listed.map((m: { id: string; status: string }) => [m.id, m.status]), [[id, "active"]]);

    await reauth(owner, "owner@shop.test");
    assert.deepEqual(await Promise.all(changes.map(async ([, change]) => (await change(owner, id)).status)), [201, 200, 200]);
  });

  test("a payout's statement, and refusals for strangers, the unsigned and roles without the right", async () => {
    const st = (await call(dev, `${base}/payouts/payout_0012`, { token: owner })).body;
    assert.deepEqual([st.number, st.orders.length, st.net_kobo], [12, 35, st.lines[0].amount_kobo + st.lines[1].amount_kobo]);
    assert.equal((await call(dev, `${base}/payouts/nope`, { token: owner })).status, 404);
    assert.equal((await call(dev, `/v1/shops/other-shop/wallet`, { token: owner })).status, 403);
    assert.equal((await call(dev, base)).status, 401);
    const cashier = await signIn(dev, { user_id: CASHIER });
    assert.equal((await call(dev, base, { token: cashier })).status, 403);
    assert.equal((await add({ bank_code: "058", account_number: "0123456789" }, cashier)).status, 403);
    assert.equal((await call(dev, `${base}/early-payout/nope`, { method: "DELETE", token: owner })).status, 404);
  });
});
