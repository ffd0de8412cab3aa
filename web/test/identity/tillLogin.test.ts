// The till's stored login against a scripted backend: which records count, when the token is
// refreshed, single flight and the record shared between windows, and the lost states with retry.
import { beforeEach, describe, expect, it } from "vitest";
import { ApiError } from "../../src/api/errors";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";
import { createTillLogin, type TillLoginApi } from "../../src/identity/tillLogin";
import { TILL_RECORD_KEY, parseTillRecord } from "../../src/identity/tillRecord";
import { TillDevice } from "../../src/identity/tillDevice";
import { useTillStore } from "../../src/identity/tillStore";
import { OutboxTurn, TurnRequiredError } from "../../src/sync/outboxTurn";
import { Storage } from "../../src/db/storage";
import { memoryStorage } from "../support/storage";

const NOW = Date.parse("2026-12-13T10:00:00Z");
const iso = (ms: number) => new Date(ms).toISOString();
const session = { deviceId: "dev-1", shopId: "shop-1", locationId: "loc-1", deviceToken: "dt", deviceName: "Front till", extra: { kept: true } };
const login = (token: string, leftMs: number) => ({ loginId: "login-1", accessToken: token, accessExpiresAt: iso(NOW + leftMs), refreshToken: "r-1" });

let storage: Map<string, string>;
let calls: Array<{ loginId: string; refreshToken: string; ts: number; signature: string }>;
let answer: () => Promise<unknown>;
let till: TillLoginApi;

beforeEach(() => {
  storage = memoryStorage();
  calls = [];
  answer = async () => login("fresh", 3_600_000);
  useTillStore.setState({ loaded: false, session: null, lost: null, retry: "idle" });
  till = createTillLogin({
    now: () => NOW,
    refresh: (loginId, refreshToken, ts, signature) => {
      calls.push({ loginId, refreshToken, ts, signature });
      return answer();
    },
  });
  till.configure(createTillKey(memoryTillKeyVault()), Storage);
});

const stored = () => parseTillRecord(storage.get(TILL_RECORD_KEY) ?? null);

describe("the stored record", () => {
  it.each([
    ["a whole record", { login: login("a", 1), session }, true],
    ["no shop id", { login: login("a", 1), session: { ...session, shopId: undefined } }, false],
    ["an empty device id", { login: login("a", 1), session: { ...session, deviceId: "" } }, false],
    ["no login id", { login: { ...login("a", 1), loginId: undefined }, session }, false],
    ["no session", { login: login("a", 1) }, false],
    ["text that is not JSON", "{", false],
  ])("%s: paired %s", async (_l, record, paired) => {
    storage.set(TILL_RECORD_KEY, typeof record === "string" ? record : JSON.stringify(record));
    await till.load();
    expect(till.isPaired()).toBe(paired);
    expect(TillDevice.isTill()).toBe(paired);
    expect(useTillStore.getState()).toMatchObject({ loaded: true, session: paired ? session : null });
    // A paired till writes nothing to the outbox outside a selling turn.
    OutboxTurn.set(null);
    if (paired) expect(() => OutboxTurn.forWrite()).toThrow(TurnRequiredError);
    else expect(OutboxTurn.forWrite()).toBeNull();
  });

  it("save keeps the whole session and clears a loss; forget leaves no record and a new key", async () => {
    till.lost("key");
    await till.save(login("a", 600_000), session);
    expect(stored()?.session).toEqual(session);
    expect(useTillStore.getState().lost).toBeNull();
    expect(till.expiresAtMs()).toBe(NOW + 600_000);
    const pub = await till.key()!.publicKey();
    await till.forget();
    expect(storage.has(TILL_RECORD_KEY)).toBe(false);
    expect(till.isPaired()).toBe(false);
    expect(TillDevice.isTill()).toBe(false);
    expect(await till.accessToken()).toBeNull();
    expect(await till.key()!.publicKey()).not.toBe(pub);
  });
});

describe("the access token", () => {
  it.each([
    ["more than a minute left", 60_001, "old", 0],
    ["exactly a minute left", 60_000, "fresh", 1],
    ["already expired", -5, "fresh", 1],
  ])("with %s it is %s", async (_l, left, want, refreshes) => {
    await till.save(login("old", left), session);
    expect(await till.accessToken()).toBe(want);
    expect(calls).toHaveLength(refreshes);
    if (refreshes) expect(stored()?.login.accessToken).toBe("fresh");
  });

  it("signs the refresh text with the login id and time, and ten callers share one refresh", async () => {
    await till.save(login("old", 0), session);
    const tokens = await Promise.all(Array.from({ length: 10 }, () => till.accessToken()));
    expect(tokens).toEqual(Array(10).fill("fresh"));
    expect(calls).toHaveLength(1);
    const { loginId, refreshToken, ts, signature } = calls[0]!;
    expect({ loginId, refreshToken, ts }).toEqual({ loginId: "login-1", refreshToken: "r-1", ts: NOW });
    const spki = Uint8Array.from(atob(await till.key()!.publicKey()), (c) => c.charCodeAt(0));
    const key = await crypto.subtle.importKey("spki", spki, { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]);
    const ok = await crypto.subtle.verify(
      { name: "ECDSA", hash: "SHA-256" }, key, Uint8Array.from(atob(signature), (c) => c.charCodeAt(0)),
      new TextEncoder().encode(`brenvik:refresh:login-1:${NOW}`),
    );
    expect(ok).toBe(true);
  });

  it("a token the server refused is refreshed however fresh it looks, unless another window replaced it", async () => {
    await till.save(login("old", 3_600_000), session);
    expect(await till.refresh()).toBe("old");
    expect(calls).toHaveLength(0);
    expect(await till.refresh("old")).toBe("fresh");
    expect(calls).toHaveLength(1);
    storage.set(TILL_RECORD_KEY, JSON.stringify({ login: login("other-window", 3_600_000), session }));
    expect(await till.refresh("fresh")).toBe("other-window");
    expect(calls).toHaveLength(1);
  });

  it("adopts a login another window refreshed instead of refreshing again", async () => {
    await till.save(login("old", 0), session);
    storage.set(TILL_RECORD_KEY, JSON.stringify({ login: login("other-window", 3_600_000), session }));
    expect(await till.accessToken()).toBe("other-window");
    expect(calls).toHaveLength(0);
  });
});

describe("losing the till", () => {
  const refusal = (code: string, message = "refused") => new ApiError(message, code, 401, null);
  it.each([
    ["device_removed", refusal("device_removed"), "removed"],
    ["pairing_invalid", refusal("pairing_invalid"), "removed"],
    ["bad_signature about the clock", refusal("bad_signature", "The signed time is too far from the server's CLOCK"), "clock"],
    ["bad_signature otherwise", refusal("bad_signature", "The signature does not verify"), "key"],
  ])("a refresh refused with %s marks it lost as %s, and a retry is refused", async (_l, error, reason) => {
    await till.save(login("old", 0), session);
    answer = () => Promise.reject(error);
    expect(await till.refresh()).toBeNull();
    expect(useTillStore.getState().lost).toBe(reason);
    expect(await till.accessToken()).toBeNull();
    expect(await till.retry()).toBe(false);
    expect(useTillStore.getState()).toMatchObject({ lost: reason, retry: "refused" });
  });

  it.each([
    ["offline", new TypeError("Failed to fetch")],
    ["a server fault", new ApiError("Service Unavailable", "server_error", 503, null)],
    ["another 401", new ApiError("Token not recognised", "invalid_token", 401, null)],
  ])("a refresh that fails %s keeps the old token and does not lose the till", async (_l, error) => {
    await till.save(login("old", 30_000), session);
    answer = () => Promise.reject(error);
    expect(await till.accessToken()).toBe("old");
    expect(useTillStore.getState().lost).toBeNull();
  });

  it("a retry offline says so; one that gets a fresh token carries on", async () => {
    await till.save(login("old", 0), session);
    till.lost("removed");
    answer = () => Promise.reject(new TypeError("Failed to fetch"));
    expect(await till.retry()).toBe(false);
    expect(useTillStore.getState()).toMatchObject({ lost: "removed", retry: "offline" });
    answer = async () => login("back", 3_600_000);
    expect(await till.retry()).toBe(true);
    expect(useTillStore.getState()).toMatchObject({ lost: null, retry: "idle" });
    expect(await till.accessToken()).toBe("back");
  });
});
