// The session against the backend double: refresh single-flight, when a failed refresh ends the
// session and when it keeps it, and stalled requests.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { MeApi } from "../../src/api/endpoints";
import { PlainError, RequestTimeoutError } from "../../src/api/errors";
import { Connectivity, accessTokenForRequest, onUnauthorized, refreshToken, setSession, signOut } from "../../src/identity/session";
import { TokenStore, sessionFromRecord } from "../../src/identity/tokenStore";
import { useAuthStore } from "../../src/state/auth";
import { control, requestsTo, startBackend, type DevServer } from "../support/backend";
import { idToken, memoryStorage } from "../support/storage";

let dev: DevServer;
let storage: Map<string, string>;
let owner: { id: string; access: string; refresh: string };

beforeAll(async () => {
  dev = await startBackend();
});
afterAll(async () => {
  await dev?.close();
});

function configure(limits = {}) {
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: accessTokenForRequest, onUnauthorized, limits });
}

const mark = () => dev.log.list().at(-1)?.seq ?? 0;

beforeEach(async () => {
  storage = memoryStorage();
  Connectivity.isOnline = () => true;
  await control(dev, "DELETE", "/faults");
  const s = await control(dev, "POST", "/dev-sign-in", {});
  owner = { id: s.user.id, access: s.access_token, refresh: s.refresh_token };
  const record = { accessToken: owner.access, refreshToken: owner.refresh, idToken: idToken({ sub: owner.id, email: s.user.email }), expiresAt: Date.now() + 3_600_000 };
  await TokenStore.save(record);
  await setSession(sessionFromRecord(record));
  configure();
});

describe("refresh against the double", () => {
  it.each([
    ["the token is refused (401)", async () => void (await control(dev, "POST", "/revoke-token", { token: owner.access }))],
    ["the stored token has expired", async () => {
      const r = (await TokenStore.get())!;
      await TokenStore.save({ ...r, expiresAt: Date.now() + 30_000 });
    }],
  ])("ten calls at once refresh once when %s", async (_l, arrange) => {
    await arrange();
    const since = mark();
    const answers = await Promise.all(Array.from({ length: 10 }, () => MeApi.getMe()));
    expect(answers.map((a) => a.id)).toEqual(Array(10).fill(owner.id));
    expect(requestsTo(dev, "/v1/auth/refresh", since)).toBe(1);
    expect(await TokenStore.getAccessToken()).not.toBe(owner.access);
    expect((await TokenStore.get())!.refreshToken).toBe(owner.refresh);
    expect(useAuthStore.getState().session?.access_token).toBe(await TokenStore.getAccessToken());
  });

  it("a refresh answered 401 signs the person out and removes every stored copy", async () => {
    await control(dev, "POST", "/revoke-token", { token: owner.refresh });
    const r = await refreshToken();
    expect(r.data.session).toBeNull();
    expect(r.error).toMatchObject({ name: "ApiError", status: 401 });
    expect(useAuthStore.getState().session).toBeNull();
    expect([...storage.keys()]).toEqual([]);
    // Not even offline does the session come back.
    Connectivity.isOnline = () => false;
    await setSession(null);
    expect(useAuthStore.getState().session).toBeNull();
  });

  it.each([
    ["the server fails (503)", { route: "rest", method: "POST", status: 503 }, { status: 503 }],
    ["the connection drops", { route: "rest", method: "POST", kind: "drop" }, {}],
  ])("a refresh that fails because %s keeps the session", async (_l, fault, want) => {
    await control(dev, "POST", "/faults", fault);
    const before = await TokenStore.get();
    const r = await refreshToken();
    expect(r.data.session).toBeNull();
    expect(r.error).toMatchObject(want);
    expect(await TokenStore.get()).toEqual(before);
    expect(useAuthStore.getState().session?.user.id).toBe(owner.id);
  });

  it("the refresh is retried once the fault clears, and a call after a 401 then succeeds", async () => {
    await control(dev, "POST", "/revoke-token", { token: owner.access });
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", status: 502, times: 1 });
    await expect(MeApi.getMe()).rejects.toMatchObject({ status: 401 });
    expect(useAuthStore.getState().session?.user.id).toBe(owner.id);
    expect((await MeApi.getMe()).id).toBe(owner.id);
  });

  it("sign-out tells the server and forgets the session everywhere", async () => {
    await signOut();
    expect([...storage.keys()]).toEqual([]);
    expect(useAuthStore.getState().session).toBeNull();
    const again = await fetch(`${dev.url}/v1/auth/refresh`, { method: "POST", body: JSON.stringify({ refresh_token: owner.refresh }) });
    expect(again.status).toBe(401);
  });
});

describe("stalled connections", () => {
  it("a request the server never answers turns into offline at the request limit", async () => {
    configure({ requestMs: 300 });
    await control(dev, "POST", "/faults", { route: "rest", kind: "hang", times: 1 });
    const e = await MeApi.getMe().catch((x: unknown) => x);
    expect(e).toBeInstanceOf(RequestTimeoutError);
    expect(PlainError.isOffline(e)).toBe(true);
    expect(PlainError.say(e)).toBe("That took too long. Check the connection and try again.");
    expect((await MeApi.getMe()).id).toBe(owner.id);
  });

  it("an answer that stops half-way stops at the idle limit on a long transfer", async () => {
    configure({ idleMs: 300, connectMs: 5000 });
    await control(dev, "POST", "/faults", { route: "rest", kind: "slow_body", delay_ms: 5000, times: 1 });
    const e = await ApiClient.request("/v1/me", { transfer: "long" }).catch((x: unknown) => x);
    expect(e).toMatchObject({ name: "TimeoutError", limit: "idle" });
    expect(PlainError.isOffline(e)).toBe(true);
  });
});
