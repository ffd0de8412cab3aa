import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import { createUser } from "../src/rest/sessions.js";
import { seedId } from "../src/seed.js";
import type { DevServer } from "../src/server.js";
import { OWNER, SHOP, call, control, serverForFile } from "./helpers.js";

let dev: DevServer;
let owner: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
});

const newcomer = async (email: string) => {
  createUser(dev, email, "Nia", "Obi");
  return (await control(dev, "POST", "/dev-sign-in", { email })).access_token as string;
};
const invite = async (email: string) =>
  (await call(dev, `/v1/shops/${SHOP}/staff/invites`, { method: "POST", token: owner, json: { email, role_id: seedId("role:cashier") } })).body.invite_id as string;

describe("invitations, from the invited person's side", () => {
  test("a new account sees the invitation, joins the shop once, and then it is gone", async () => {
    const id = await invite("nia@shop.test");
    const nia = await newcomer("Nia@Shop.test");
    const list = (await call(dev, "/v1/me/invites", { token: nia })).body.invites;
    assert.deepEqual(list.map((i: any) => [i.id, i.shop_id, i.shop_name, i.role_name]), [[id, SHOP, "Corner Shop", "Cashier"]]);

    assert.equal((await call(dev, `/v1/invites/${id}/accept`, { method: "POST", token: nia, json: { email: "nia@shop.test" } })).status, 200);
    const shops = (await call(dev, "/v1/me/shops?fresh=1", { token: nia })).body.shops;
    assert.deepEqual(shops.map((s: any) => [s.id, s.role]), [[SHOP, "cashier"]]);
    assert.equal((await call(dev, `/v1/invites/${id}/accept`, { method: "POST", token: nia, json: {} })).status, 404, "answered once");
    assert.deepEqual((await call(dev, "/v1/me/invites", { token: nia })).body.invites, []);
  });

  test("only the invited address may answer; declining ends it; a member is told so", async () => {
    const id = await invite("ade@shop.test");
    const other = await newcomer("someone@else.test");
    assert.equal((await call(dev, `/v1/invites/${id}/accept`, { method: "POST", token: other, json: {} })).status, 404);
    assert.equal((await call(dev, `/v1/invites/${id}`, { method: "DELETE", token: other })).status, 404);
    const ade = await newcomer("ade@shop.test");
    assert.equal((await call(dev, `/v1/invites/${id}`, { method: "DELETE", token: ade })).status, 200);
    assert.equal((await call(dev, `/v1/invites/${id}/accept`, { method: "POST", token: ade, json: {} })).status, 404);

    const again = await invite("ade@shop.test");
    assert.equal((await call(dev, `/v1/invites/${again}/accept`, { method: "POST", token: ade, json: {} })).status, 200);
    const third = await invite("ade@shop.test");
    assert.equal((await call(dev, `/v1/invites/${third}/accept`, { method: "POST", token: ade, json: {} })).status, 409);
  });
});

describe("legal terms", () => {
  const status = async (token: string) => (await call(dev, "/v1/me/legal?app=pos_desktop", { token })).body;
  const accept = (token: string, context: string, documents: unknown[]) =>
    call(dev, "/v1/me/legal/accept", { method: "POST", token, json: { app: "pos_desktop", context, documents } });

  test("a new account agrees first; the seeded people agreed before; a new version and new figures ask again", async () => {
    assert.equal((await status(owner)).needsAcceptance, false);
    const nia = await newcomer("nia@shop.test");
    const first = await status(nia);
    assert.equal(first.needsAcceptance, true);
    assert.deepEqual(first.documents.map((d: any) => [d.type, d.accepted, d.needsAcceptance]), [["terms", null, true], ["privacy", null, true]]);
    const after = (await accept(nia, "first_use", first.documents.map((d: any) => ({ type: d.type, version: d.version })))).body;
    assert.equal(after.needsAcceptance, false);

    await control(dev, "POST", "/legal/publish", { type: "terms" });
    const figures = (await status(owner)).documents.find((d: any) => d.type === "terms");
    assert.deepEqual([figures.needsAcceptance, figures.figuresChanged, figures.accepted === figures.version], [true, true, true]);

    await control(dev, "POST", "/legal/publish", { type: "privacy", version: "2026-12" });
    const stale = await accept(owner, "update", [{ type: "privacy", version: "2026-01" }]);
    assert.deepEqual([stale.status, stale.body.error.code], [409, "legal_version_changed"]);
    const ok = (await accept(owner, "update", [{ type: "terms", version: "2026-01" }, { type: "privacy", version: "2026-12" }])).body;
    assert.equal(ok.needsAcceptance, false);
  });

  test("signed out, the status names the published documents and their addresses; a bad token is still refused", async () => {
    const anon = await call(dev, "/v1/me/legal?app=pos_desktop");
    assert.equal(anon.status, 200);
    assert.deepEqual(
      anon.body.documents.map((d: any) => [d.type, d.url, d.accepted]),
      [["terms", "https://brenvik.test/legal/terms", null], ["privacy", "https://brenvik.test/legal/privacy", null]],
    );
    assert.equal((await call(dev, "/v1/me/legal?app=pos_desktop", { token: "nonsense" })).status, 401);
    assert.equal((await call(dev, "/v1/me/legal/accept", { method: "POST", json: { app: "pos_desktop", context: "first_use", documents: [] } })).status, 401);
  });

  test("bad requests", async () => {
    assert.equal((await call(dev, "/v1/me/legal?app=other", { token: owner })).status, 400);
    assert.equal((await accept(owner, "later", [{ type: "terms", version: "2026-01" }])).status, 400);
    assert.equal((await accept(owner, "update", [])).status, 400);
  });
});

describe("the profile", () => {
  test("saves trimmed fields, empties to null, refuses bad ones and an e-mail change", async () => {
    const patch = (json: unknown) => call(dev, "/v1/me", { method: "PATCH", token: owner, json });
    const me = dev.store.getRow("users", OWNER)!;
    const saved = await patch({ full_name: " Tola Owner ", email: me.email, phone_number: "", address: "1 Road", open_for_roles: 1 });
    assert.equal(saved.status, 200);
    assert.deepEqual([saved.body.full_name, saved.body.phone_number, saved.body.address, saved.body.open_for_roles], ["Tola Owner", null, "1 Road", 1]);
    const cases: Array<[unknown, number]> = [
      [{ full_name: "x".repeat(101) }, 400],
      [{ phone_number: "1".repeat(31) }, 400],
      [{ address: "a".repeat(301) }, 400],
      [{ full_name: "  " }, 400],
      [{ email: "new@shop.test" }, 400],
      [{ role: "owner" }, 400],
    ];
    for (const [json, code] of cases) assert.equal((await patch(json)).status, code, JSON.stringify(json));
    assert.equal(dev.store.getRow("users", OWNER)!.full_name, "Tola Owner");
  });
});
