import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { generateKeyPairSync } from "node:crypto";
import { addTill } from "../src/rest_pins.js";
import { tillsOf } from "../src/tills.js";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, OWNER, SHOP, WsClient, call, control, push, start, upsert } from "./helpers.js";

const MANAGER = seedId("user:manager");
let dev: DevServer;
let owner: string;
let cashier: string;
let logged: string[];
const realLog = console.log;

before(async () => {
  dev = await start();
  console.log = (...a: unknown[]) => void logged.push(a.join(" "));
});
after(async () => {
  console.log = realLog;
  await dev.close();
});
beforeEach(async () => {
  logged = [];
  await control(dev, "POST", "/reset");
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
});

const pins = (rest = "") => `/v1/shops/${SHOP}/pins${rest}`;
const put = (token: string, path: string, json: unknown, headers: Record<string, string> = {}) => call(dev, path, { method: "PUT", token, json, headers });
const post = (token: string, path: string, json: unknown, headers: Record<string, string> = {}) => call(dev, path, { method: "POST", token, json, headers });
const personOf = (status: any, id: string) => status.people.find((p: any) => p.id === id);

describe("PINs", () => {
  test("set, check, change with the current PIN; the status never carries a PIN", async () => {
    let a = await put(cashier, pins("/me"), { pin: "2580" });
    assert.equal(a.status, 200);
    assert.deepEqual(personOf(a.body, CASHIER), {
      id: CASHIER, name: "Chidi Eze", hasPin: true, locked: false, digits: 4, shuffle: false, isOwner: false, allowedUntil: null,
    });
    assert.equal(a.text.includes("2580"), false);
    assert.equal((await post(owner, pins("/check"), { userId: CASHIER, pin: "2580" })).status, 200);
    a = await put(cashier, pins("/me"), { pin: "147036" });
    assert.equal(a.body.error.code, "wrong_pin", "a change needs the current PIN");
    a = await put(cashier, pins("/me"), { pin: "2580", currentPin: "2580" });
    assert.equal(a.body.error.code, "same_pin");
    a = await put(cashier, pins("/me"), { pin: "147036", currentPin: "2580" });
    assert.equal(personOf(a.body, CASHIER).digits, 6);
    assert.equal((await post(owner, pins("/check"), { userId: CASHIER, pin: "2580" })).body.error.code, "wrong_pin");
  });

  test("five wrong PINs lock it with the time; the right PIN is refused while locked", async () => {
    await put(cashier, pins("/me"), { pin: "2580" });
    const codes: string[] = [];
    for (let i = 0; i < 5; i++) codes.push((await post(owner, pins("/check"), { userId: CASHIER, pin: "1111" })).body.error.code);
    assert.deepEqual(codes, ["wrong_pin", "wrong_pin", "wrong_pin", "wrong_pin", "pin_locked"]);
    const a = await post(owner, pins("/check"), { userId: CASHIER, pin: "2580" });
    assert.equal(a.status, 423);
    assert.equal(a.body.error.code, "pin_locked");
    assert.match(a.body.error.message, /Try again in 15 minutes/);
    assert.equal(personOf((await call(dev, pins(), { token: owner })).body, CASHIER).locked, true);
  });

  test("managing others: the owner sets and clears, a cashier may not, nobody sets the owner's but the owner", async () => {
    assert.equal((await put(owner, pins(`/${CASHIER}`), { pin: "2580" })).status, 200);
    assert.equal((await put(cashier, pins(`/${MANAGER}`), { pin: "2580" })).status, 403);
    assert.equal((await put(cashier, pins(`/${OWNER}`), { pin: "2580" })).status, 403);
    assert.equal((await call(dev, pins(), { token: owner })).body.canManage, true);
    assert.equal((await call(dev, pins(), { token: cashier })).body.canManage, false);
    const a = await call(dev, pins(`/${CASHIER}`), { method: "DELETE", token: owner });
    assert.equal(personOf(a.body, CASHIER).hasPin, false);
    assert.equal((await put(owner, pins(`/${CASHIER}`), { pin: "25a0" })).body.error.code, "bad_pin");
  });

  test("a forgotten PIN is reset with the e-mailed code printed on the output", async () => {
    await put(cashier, pins("/me"), { pin: "2580" });
    assert.equal((await put(cashier, pins("/me/reset"), { pin: "3690" })).body.error.code, "reauth_required");
    await post(cashier, "/v1/auth/reauth/request", {});
    const code = /code for cashier@shop\.test: (\d{6})/.exec(logged.join("\n"))?.[1];
    assert.ok(code, logged.join("\n"));
    const wrong = code === "000000" ? "000001" : "000000";
    assert.equal((await put(cashier, pins("/me/reset"), { pin: "3690" }, { "X-Reauth-Code": wrong })).body.error.code, "reauth_invalid");
    assert.equal((await put(cashier, pins("/me/reset"), { pin: "3690" }, { "X-Reauth-Code": code })).status, 200);
    assert.equal((await put(cashier, pins("/me/reset"), { pin: "3691" }, { "X-Reauth-Code": code })).body.error.code, "reauth_invalid", "a code is used once");
    assert.equal((await post(owner, pins("/check"), { userId: CASHIER, pin: "3690" })).status, 200);
  });
});

describe("selling turns", () => {
  test("a turn with the seller's rights; its token rides on calls until it is ended, then selling_ended", async () => {
    await put(cashier, pins("/me"), { pin: "2580" });
    const a = await post(owner, pins("/selling"), { userId: CASHIER, pin: "2580" }, { "X-Selling-As": "" });
    assert.equal(a.status, 200);
    assert.equal(a.body.userId, CASHIER);
    assert.equal(a.body.role, "cashier");
    assert.deepEqual(a.body.permissions.find((p: any) => p.resource === "sales"), {
      resource: "sales", actions_mask: 3, view_own_records: true, read_window_hours: 24,
    });
    const seller = { "X-Selling-As": a.body.token };
    assert.equal((await call(dev, pins(), { token: owner, headers: seller })).body.canManage, false, "the seller's rights, not the account's");
    const mine = await put(owner, pins("/me"), { pin: "3690", currentPin: "2580" }, seller);
    assert.equal(personOf(mine.body, CASHIER).hasPin, true);
    assert.equal((await post(owner, pins("/check"), { userId: CASHIER, pin: "3690" })).status, 200, "\"me\" is the seller on the account's session");
    assert.equal((await call(dev, pins("/selling"), { method: "DELETE", token: owner, headers: seller })).status, 204);
    const after = await call(dev, pins(), { token: owner, headers: seller });
    assert.equal(after.body.error.code, "selling_ended");
    assert.equal((await post(owner, pins("/selling"), { userId: CASHIER, pin: "1111" })).body.error.code, "wrong_pin");
  });

  test("a turn begun offline keeps its id, and rows pushed with it are accepted", async () => {
    await put(cashier, pins("/me"), { pin: "2580" });
    const offlineId = "0b0e4d2c-58a7-4c1b-9d53-7c6c0f0d1e01";
    const startedAt = "2026-03-02T09:00:00.000Z";
    const a = await post(owner, pins("/selling"), { userId: CASHIER, pin: "2580", offlineTurnId: offlineId, startedAt });
    assert.equal(a.body.turnId, offlineId);
    const p = await push(dev, owner, [upsert("customers", { id: "c-turn", shop_id: SHOP, name: "Turn customer" }, { turn_id: offlineId })],
      [{ id: offlineId, seller_id: CASHIER, started_at: startedAt }]);
    assert.equal(p.status, 200);
    assert.equal(p.body.results[0].ok, true, p.text);
    assert.deepEqual(dev.store.turns(SHOP), [{ id: offlineId, seller_id: CASHIER, started_at: startedAt }]);
  });
});

describe("your tills", () => {
  test("add for hours or always, remove; the PIN status carries the latest time", async () => {
    const front = addTill(dev, SHOP, "Front till", "Main shop");
    addTill(dev, SHOP, "Back till");
    let a = await call(dev, pins("/tills"), { token: cashier });
    assert.deepEqual(a.body.tills.map((t: any) => [t.name, t.allowed]), [["Back till", false], ["Front till", false]]);
    a = await put(cashier, pins(`/tills/${front.id}`), { hours: 4 });
    const row = a.body.tills.find((t: any) => t.id === front.id);
    assert.equal(row.allowed, true);
    const hours = (Date.parse(row.until) - Date.now()) / 3600_000;
    assert.ok(hours > 3.9 && hours <= 4, String(hours));
    assert.equal(personOf((await call(dev, pins(), { token: owner })).body, CASHIER).allowedUntil, row.until);
    a = await put(cashier, pins(`/tills/${front.id}`), { hours: 0 });
    assert.equal(a.body.tills.find((t: any) => t.id === front.id).until, null);
    a = await call(dev, pins(`/tills/${front.id}`), { method: "DELETE", token: cashier });
    assert.equal(a.body.tills.find((t: any) => t.id === front.id).allowed, false);
    assert.equal((await put(cashier, pins(`/tills/${front.id}`), { hours: 3 })).status, 400);
  });

  test("a till lists only the people on it, with its own time, and opens turns only for them", async () => {
    const front = addTill(dev, SHOP, "Front till");
    const back = addTill(dev, SHOP, "Back till");
    await put(cashier, pins("/me"), { pin: "2580" });
    await put(cashier, pins(`/tills/${front.id}`), { hours: 1 });
    await put(cashier, pins(`/tills/${back.id}`), { hours: 0 });
    const fromFront = { "X-Device-Token": front.id };
    const people = (await call(dev, pins(), { token: owner, headers: fromFront })).body.people;
    assert.deepEqual(people.map((p: any) => p.id), [CASHIER]);
    assert.notEqual(people[0].allowedUntil, null, "the front till's hour, not the back till's always");
    assert.equal((await call(dev, pins(), { token: owner, headers: { "X-Device-Token": back.id } })).body.people[0].allowedUntil, null);
    await put(owner, pins("/me"), { pin: "1357" });
    const refused = await post(owner, pins("/selling"), { userId: OWNER, pin: "1357" }, fromFront);
    assert.equal(refused.body.error.code, "not_on_till");
    const turn = await post(owner, pins("/selling"), { userId: CASHIER, pin: "2580" }, fromFront);
    assert.equal(turn.body.allowedUntil, people[0].allowedUntil);
    assert.equal((await call(dev, pins("/tills"), { token: cashier })).body.tills.find((t: any) => t.id === front.id).selling, true);
  });

  test("the control call's window ends a person's time on a till at any moment; past it their name is gone", async () => {
    const front = addTill(dev, SHOP, "Front till");
    await put(cashier, pins("/me"), { pin: "2580" });
    const fromFront = { "X-Device-Token": front.id };
    const soon = new Date(Date.now() + 5 * 60_000 + 30_000).toISOString();
    await control(dev, "POST", "/till-window", { till_id: front.id, user_id: CASHIER, until: soon });
    assert.deepEqual((await call(dev, pins(), { token: owner, headers: fromFront })).body.people.map((p: any) => [p.id, p.allowedUntil]), [[CASHIER, soon]]);
    assert.equal((await post(owner, pins("/selling"), { userId: CASHIER, pin: "2580" }, fromFront)).body.allowedUntil, soon);
    await control(dev, "POST", "/till-window", { till_id: front.id, user_id: CASHIER, until: new Date(Date.now() - 1000).toISOString() });
    assert.deepEqual((await call(dev, pins(), { token: owner, headers: fromFront })).body.people, []);
    const unknown = await call(dev, "/__control/till-window", { method: "POST", json: { till_id: "no-such-till", user_id: CASHIER, until: null } });
    assert.equal(unknown.status, 404);
  });

  test("a PIN set or removed, and a till added or left, tell the shop's connections to list people again", async () => {
    const front = addTill(dev, SHOP, "Front till");
    const ws = await WsClient.open(dev, owner);
    try {
      ws.subscribe();
      await ws.until(() => ws.frames.some((f) => f.type === "ready"), "ready");
      const told = () => ws.frames.filter((f) => f.type === "till_people" && f.data?.shop_id === SHOP).length;
      const steps: Array<[string, () => Promise<unknown>]> = [
        ["own PIN", () => put(cashier, pins("/me"), { pin: "2580" })],
        ["till added", () => put(cashier, pins(`/tills/${front.id}`), { hours: 1 })],
        ["till left", () => call(dev, pins(`/tills/${front.id}`), { method: "DELETE", token: cashier })],
        ["manager's set", () => put(owner, pins(`/${MANAGER}`), { pin: "1357" })],
        ["manager's remove", () => call(dev, pins(`/${MANAGER}`), { method: "DELETE", token: owner })],
      ];
      for (const [i, [what, step]] of steps.entries()) {
        await step();
        await ws.until(() => told() === i + 1, what);
      }
      await put(cashier, pins("/me"), { pin: "1111" }); // refused: the current PIN is missing
      await post(owner, pins("/check"), { userId: CASHIER, pin: "2580" });
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(told(), steps.length, "a refusal or a check changes nobody's tile");
    } finally {
      ws.close();
    }
  });

  test("a paired till is one of the shop's tills, and its own calls list only the people on it", async () => {
    const reg = tillsOf(dev);
    const { publicKey } = generateKeyPairSync("ec", { namedCurve: "prime256v1" });
    const device = reg.addDevice(reg.startPairing(publicKey, "desktop"), SHOP, seedId("location:main"), "Counter till", OWNER);
    const tillToken = reg.issueAccess(reg.newLogin(device.id)).accessToken;
    const listed = (await call(dev, pins("/tills"), { token: cashier })).body.tills;
    assert.deepEqual(listed.map((t: any) => [t.id, t.name, t.location, t.allowed]), [[device.id, "Counter till", "Main shop", false]]);
    await put(cashier, pins("/me"), { pin: "2580" });
    assert.deepEqual((await call(dev, pins(), { token: tillToken })).body.people, []);
    await put(cashier, pins(`/tills/${device.id}`), { hours: 0 });
    const people = (await call(dev, pins(), { token: tillToken })).body.people;
    assert.deepEqual(people.map((p: any) => [p.id, p.allowedUntil]), [[CASHIER, null]]);
    const turn = await post(tillToken, pins("/selling"), { userId: CASHIER, pin: "2580" });
    assert.equal(turn.status, 200, turn.text);
    assert.equal((await call(dev, pins("/tills"), { token: cashier })).body.tills[0].selling, true);
  });
});

describe("approvals", () => {
  test("a sale's approvals name what was approved and by whom; reading them needs the sales right", async () => {
    const manager = (await control(dev, "POST", "/dev-sign-in", { user_id: MANAGER })).access_token;
    assert.equal((await put(manager, pins("/me"), { pin: "4321" })).status, 200);
    const asked = await post(cashier, pins("/approvals"), { kind: "discount", summary: "10% off · ₦500", amount: 500, userId: MANAGER, pin: "4321" });
    assert.equal(asked.status, 200, asked.text);
    await post(cashier, pins("/approvals"), { kind: "void", summary: "Remove Rice", amount: 3100, userId: MANAGER, pin: "4321" });
    assert.equal((await post(cashier, pins(`/approvals/${asked.body.id}/sale`), { saleId: "sale-1" })).status, 200);

    const read = await call(dev, pins("/sale-approvals/sale-1"), { token: cashier });
    assert.equal(read.status, 200, read.text);
    assert.deepEqual(read.body.approvals.map((a: any) => [a.id, a.kind, a.summary, a.amount, a.approverId, a.approverName]), [
      [asked.body.id, "discount", "10% off · ₦500", 500, MANAGER, "Bola Adeyemi"],
    ]);
    assert.deepEqual((await call(dev, pins("/sale-approvals/sale-2"), { token: cashier })).body.approvals, []);
    dev.store.write(SHOP, (w) => w.upsert("role_permissions", { id: seedId("perm:cashier:sales"), actions_mask: 0 }));
    assert.equal((await call(dev, pins("/sale-approvals/sale-1"), { token: cashier })).status, 403);
  });
});
