import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { beforeEach, describe, test } from "node:test";
import { CLIENT_ID } from "../src/rest/sessions.js";
import type { DevServer } from "../src/server.js";
import { OWNER, call, control, serverForFile } from "./helpers.js";

let dev: DevServer;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/sign-in/reset");
  await control(dev, "POST", "/sign-in/settings", { print: false });
});

const post = (path: string, json: unknown, token?: string) => call(dev, path, { method: "POST", json, token });
const lastCode = async (email: string): Promise<string> =>
  (await control(dev, "GET", `/sign-in/last-code?email=${encodeURIComponent(email)}`)).code;

async function requestCode(email = "owner@shop.test", extra: Record<string, unknown> = {}): Promise<string> {
  const a = await post("/v1/auth/otp/request", { email, client_id: CLIENT_ID, ...extra });
  assert.equal(a.status, 200, a.text);
  return a.body.session;
}

const verify = (session: string, code: string, email = "owner@shop.test") =>
  post("/v1/auth/otp/verify", { email, code, session, client_id: CLIENT_ID });

const wrongOf = (code: string) => String((Number(code) + 1) % 1_000_000).padStart(6, "0");

function payloadOf(jwt: string): any {
  return JSON.parse(Buffer.from(jwt.split(".")[1], "base64url").toString("utf8"));
}

describe("e-mailed codes", () => {
  test("the printed code signs in; the tokens work for calls, refresh and sign-out", async () => {
    const printed: string[] = [];
    const log = console.log;
    console.log = (...a: unknown[]) => void printed.push(a.join(" "));
    try {
      await control(dev, "POST", "/sign-in/settings", { print: true });
      const session = await requestCode("Owner@Shop.test");
      const line = printed.find((l) => l.includes("owner@shop.test"));
      const code = /(\d{6})$/.exec(line ?? "")?.[1];
      assert.ok(code, `no code printed: ${printed.join(" | ")}`);
      const a = await verify(session, code!, "owner@shop.test");
      assert.equal(a.status, 200, a.text);
      assert.equal(payloadOf(a.body.id_token).sub, OWNER);
      assert.equal(payloadOf(a.body.id_token).email, "owner@shop.test");
      assert.equal((await call(dev, "/v1/me", { token: a.body.access_token })).body.id, OWNER);
      assert.equal((await post("/v1/auth/refresh", { refresh_token: a.body.refresh_token, client_id: CLIENT_ID })).status, 200);
      assert.equal((await post("/v1/auth/signout", { refresh_token: a.body.refresh_token, client_id: CLIENT_ID })).status, 204);
      assert.equal((await post("/v1/auth/refresh", { refresh_token: a.body.refresh_token, client_id: CLIENT_ID })).status, 401);
      // A code signs in once.
      assert.equal((await verify(session, code!)).body.error.code, "invalid_code");
    } finally {
      console.log = log;
    }
  });

  test("a wrong code moves to a new session until the tries run out", async () => {
    const first = await requestCode();
    const code = await lastCode("owner@shop.test");
    const w1 = await verify(first, wrongOf(code));
    assert.equal(w1.status, 400);
    assert.equal(w1.body.error.code, "invalid_code");
    assert.ok(w1.body.session && w1.body.session !== first);
    assert.equal((await verify(first, code)).body.error.code, "invalid_code", "the old session is spent");

    const w2 = await verify(w1.body.session, wrongOf(code));
    const w3 = await verify(w2.body.session, wrongOf(code));
    assert.equal(w3.body.error.code, "invalid_code");
    assert.equal(w3.body.session, undefined, "the third wrong try spends the code");

    const again = await requestCode();
    const w = await verify(again, wrongOf(await lastCode("owner@shop.test")));
    assert.equal((await verify(w.body.session, await lastCode("owner@shop.test"))).status, 200);
  });

  test("an expired code, too many codes a minute, a bad client and an unknown address are refused", async () => {
    const session = await requestCode();
    await control(dev, "POST", "/sign-in/expire-codes");
    const expired = await verify(session, await lastCode("owner@shop.test"));
    assert.deepEqual([expired.status, expired.body.error.code, expired.body.session], [400, "expired_code", undefined]);

    await control(dev, "POST", "/sign-in/settings", { per_minute: 2 });
    await requestCode("cashier@shop.test");
    await requestCode("cashier@shop.test");
    const third = await post("/v1/auth/otp/request", { email: "cashier@shop.test", client_id: CLIENT_ID });
    assert.deepEqual([third.status, third.body.error.code], [429, "too_many_attempts"]);

    const badClient = await post("/v1/auth/otp/request", { email: "owner@shop.test", client_id: "someone-else" });
    assert.deepEqual([badClient.status, badClient.body.error.code], [400, "invalid_client"]);
    const unknown = await post("/v1/auth/otp/request", { email: "nobody@shop.test", client_id: CLIENT_ID });
    assert.equal(unknown.status, 404);
  });

  test("sign-up: names make the account; names for a known address are a bad request", async () => {
    assert.deepEqual((await call(dev, "/v1/auth/check-email?email=new%40shop.test")).body, { exists: false });
    const session = await requestCode("new@shop.test", { given_name: "Ada", last_name: "Obi" });
    const a = await verify(session, await lastCode("new@shop.test"), "new@shop.test");
    assert.equal(a.status, 200, a.text);
    assert.equal(payloadOf(a.body.id_token).name, "Ada Obi");
    assert.deepEqual((await call(dev, "/v1/auth/check-email?email=NEW%40shop.test")).body, { exists: true });

    const known = await post("/v1/auth/otp/request", { email: "owner@shop.test", client_id: CLIENT_ID, given_name: "A", last_name: "B" });
    assert.deepEqual([known.status, known.body.error.code], [400, "bad_request"]);
  });
});

describe("provider sign-in", () => {
  const redirect = "http://localhost:47821/callback";
  const verifier = randomBytes(32).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");
  const ask = (over: Record<string, string> = {}) =>
    new URLSearchParams({
      response_type: "code", client_id: CLIENT_ID, redirect_uri: redirect, identity_provider: "Google", state: "s".repeat(32),
      code_challenge: challenge, code_challenge_method: "S256", ...over,
    });

  async function choose(params: URLSearchParams, who: Record<string, string>): Promise<URL> {
    const res = await fetch(`${dev.url}/oauth2/authorize`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams([...params, ...Object.entries(who)]).toString(),
      redirect: "manual",
    });
    assert.equal(res.status, 302, await res.text());
    return new URL(res.headers.get("location")!);
  }

  const exchange = (code: string, code_verifier = verifier, redirect_uri = redirect) =>
    post("/v1/auth/oauth/token", { code, redirect_uri, client_id: CLIENT_ID, code_verifier });

  test("the page's code comes back with the state and is exchanged once, with the right verifier only", async () => {
    const page = await call(dev, `/oauth2/authorize?${ask()}`);
    assert.equal(page.status, 200);
    assert.match(page.text, /owner@shop\.test/);

    const back = await choose(ask(), { email: "owner@shop.test" });
    assert.equal(back.origin + back.pathname, redirect);
    assert.equal(back.searchParams.get("state"), "s".repeat(32));
    const code = back.searchParams.get("code")!;
    const a = await exchange(code);
    assert.equal(a.status, 200, a.text);
    assert.equal(payloadOf(a.body.id_token).sub, OWNER);
    assert.equal((await exchange(code)).body.error.code, "invalid_grant", "a code is exchanged once");

    const wrongVerifier = (await choose(ask(), { email: "owner@shop.test" })).searchParams.get("code")!;
    const refused = await exchange(wrongVerifier, randomBytes(32).toString("base64url"));
    assert.deepEqual([refused.status, refused.body.error.code], [400, "invalid_grant"]);
    assert.equal((await exchange(wrongVerifier)).status, 400, "a refused exchange spends the code");

    const otherRedirect = (await choose(ask(), { email: "owner@shop.test" })).searchParams.get("code")!;
    assert.equal((await exchange(otherRedirect, verifier, "http://localhost:47822/callback")).status, 400);
    assert.equal((await exchange(otherRedirect)).status, 400);
  });

  test("cancel answers access_denied; requests without PKCE or to another address are refused", async () => {
    const back = await choose(ask(), { choice: "cancel" });
    assert.equal(back.searchParams.get("error"), "access_denied");
    assert.equal(back.searchParams.get("code"), null);

    const refusedAsks: Record<string, string>[] = [
      { code_challenge_method: "plain" },
      { code_challenge: "" },
      { redirect_uri: "https://attacker.example/callback" },
      { redirect_uri: "http://localhost:47821/elsewhere" },
      { client_id: "other" },
      { identity_provider: "Facebook" },
      { state: "" },
    ];
    for (const over of refusedAsks) {
      const page = await call(dev, `/oauth2/authorize?${ask(over)}`);
      assert.equal(page.status, 400, JSON.stringify(over));
    }
  });
});

describe("re-authentication codes", () => {
  test("a signed-in person's code verifies; wrong ones run out; an expired one is refused", async () => {
    const token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
    assert.equal((await post("/v1/auth/reauth/request", {})).status, 401);
    assert.equal((await post("/v1/auth/reauth/request", {}, token)).status, 200);
    const code = await lastCode("owner@shop.test");
    assert.equal((await post("/v1/auth/reauth/verify", { code: wrongOf(code) }, token)).body.error.code, "invalid_code");
    assert.deepEqual((await post("/v1/auth/reauth/verify", { code }, token)).body, { verified: true });

    await post("/v1/auth/reauth/request", {}, token);
    const next = await lastCode("owner@shop.test");
    const codes = [];
    for (let i = 0; i < 4; i++) codes.push((await post("/v1/auth/reauth/verify", { code: wrongOf(next) }, token)).body.error.code);
    assert.deepEqual(codes, ["invalid_code", "invalid_code", "too_many_attempts", "too_many_attempts"]);
    assert.equal((await post("/v1/auth/reauth/verify", { code: next }, token)).body.error.code, "too_many_attempts");

    await post("/v1/auth/reauth/request", {}, token);
    await control(dev, "POST", "/sign-in/expire-codes");
    assert.equal((await post("/v1/auth/reauth/verify", { code: await lastCode("owner@shop.test") }, token)).body.error.code, "expired_code");
  });
});
