import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { codesOf } from "../src/rest/signInCodes.js";
import { CASHIER, OWNER, SHOP, call, control, signIn, serverForFile } from "./helpers.js";

const MANAGER = seedId("user:manager");
let dev: DevServer;
let owner: string;
let manager: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  // More codes than a person would ask for in a minute: the cap on sends is not under test here.
  await control(dev, "POST", "/sign-in/settings", { per_minute: 100, print: false });
  owner = await signIn(dev);
  manager = await signIn(dev, { user_id: MANAGER });
});

const shopPath = `/v1/shops/${SHOP}/ownership-transfers`;

/** A fresh e-mailed code for the account behind `token`. */
async function codeFor(token: string, email: string): Promise<string> {
  assert.equal((await call(dev, "/v1/auth/reauth/request", { method: "POST", token, json: {} })).status < 300, true);
  return codesOf(dev).lastCodeFor(email)!;
}

const start = (to: string, code: string | null, token = owner) =>
  call(dev, shopPath, { method: "POST", token, json: { to_user_id: to }, headers: code === null ? {} : { "X-Reauth-Code": code } });

describe("shop handovers", () => {
  test("offered, accepted with a code, and the shop changes hands only once the wait has passed", async () => {
    const made = await start(MANAGER, await codeFor(owner, "owner@shop.test"));
    assert.equal(made.status, 201);
    assert.equal(made.body.status, "pending");
    assert.equal(made.body.to_name, "Bola Adeyemi");
    assert.equal((await call(dev, shopPath, { token: owner })).body.live.id, made.body.id);

    const offers = (await call(dev, "/v1/me/ownership-transfers", { token: manager })).body.transfers;
    assert.deepEqual(offers.map((t: any) => [t.id, t.from_name, t.shop_name]), [[made.body.id, "Amara Okafor", "Corner Shop"]]);
    const accept = (code: string | null) =>
      call(dev, `/v1/me/ownership-transfers/${made.body.id}/accept`, { method: "POST", token: manager, json: {}, headers: code === null ? {} : { "X-Reauth-Code": code } });
    assert.equal((await accept(null)).body.error.code, "reauth_required");
    const accepted = await accept(await codeFor(manager, "manager@shop.test"));
    assert.equal(accepted.body.status, "accepted");
    assert.ok(Date.parse(accepted.body.effective_at) - Date.now() > 71 * 3_600_000);

    await control(dev, "POST", "/shop-transfers/clock", { ms: 3_600_000 });
    assert.equal((await control(dev, "GET", `/rows?table=shops&id=${SHOP}`)).row.owner_id, OWNER);
    await control(dev, "POST", "/shop-transfers/clock");
    assert.equal((await control(dev, "GET", `/rows?table=shops&id=${SHOP}`)).row.owner_id, MANAGER);
    const roles = (await control(dev, "GET", "/rows?table=user_shop_roles")).rows;
    assert.equal(roles.find((r: any) => r.user_id === MANAGER).role_id, seedId("role:owner"));
    assert.equal(roles.find((r: any) => r.user_id === OWNER).role_id, seedId("role:manager"));
    assert.equal((await call(dev, "/v1/me/ownership-transfers", { token: manager })).body.transfers[0].status, "completed");
    // The old owner no longer runs the shop's handovers.
    assert.equal((await call(dev, shopPath, { token: owner })).body.error.code, "not_owner");
  });

  test("refusals carry the codes the screens explain", async () => {
    const code = () => codeFor(owner, "owner@shop.test");
    const cases: Array<[string, () => Promise<any>, string]> = [
      ["no code", async () => start(MANAGER, null), "reauth_required"],
      ["a wrong code", async () => start(MANAGER, "000000x"), "reauth_invalid"],
      ["to oneself", async () => start(OWNER, await code()), "transfer_to_self"],
      ["to a stranger", async () => start(seedId("user:nobody"), await code()), "transfer_not_member"],
      ["by a member", async () => start(CASHIER, await codeFor(manager, "manager@shop.test"), manager), "not_owner"],
    ];
    for (const [what, run, want] of cases) assert.equal((await run()).body.error?.code, want, what);

    const first = await start(CASHIER, await code());
    assert.equal((await start(MANAGER, await code())).body.error.code, "transfer_exists");
    const stop = () => call(dev, `${shopPath}/${first.body.id}`, { method: "DELETE", token: owner });
    assert.equal((await stop()).body.status, "cancelled");
    assert.equal((await stop()).body.error.code, "transfer_closed");
    // A week without an answer: the offer lapses.
    const second = await start(MANAGER, await code());
    await control(dev, "POST", "/shop-transfers/clock", { ms: 8 * 24 * 3_600_000 });
    const late = await call(dev, `/v1/me/ownership-transfers/${second.body.id}/decline`, { method: "POST", token: manager, json: {} });
    assert.equal(late.body.error.code, "transfer_expired");
  });
});
