// Pairing on the till against a scripted backend and a hand-driven clock: claims every 3 s until
// approved, expiry without a call, how each failure ends, and a stopped pairing ignoring late answers.
import { beforeEach, describe, expect, it } from "vitest";
import { ApiError } from "../../src/api/errors";
import { createTillKey, memoryTillKeyVault } from "../../src/identity/tillKey";
import { createTillLogin, type TillLoginApi } from "../../src/identity/tillLogin";
import { createTillPairing, useTillPairingStore } from "../../src/identity/tillPairing";
import { TILL_COPY } from "../../src/identity/tillRules";
import { Storage } from "../../src/db/storage";
import { memoryStorage } from "../support/storage";

const T0 = Date.parse("2026-12-13T10:00:00Z");
const paired = {
  status: "paired",
  login: { loginId: "l1", accessToken: "a1", accessExpiresAt: "2026-12-13T11:00:00Z", refreshToken: "r1" },
  session: { deviceId: "d1", shopId: "s1", locationId: "loc", deviceToken: "dt", deviceName: "Front till" },
};

let now: number;
let timers: Array<{ at: number; run: () => void; live: boolean }>;
let claims: Array<{ pairingId: string; ts: number }>;
let claimAnswers: Array<() => Promise<unknown>>;
let startAnswer: () => Promise<unknown>;
let login: TillLoginApi;
let pairing: ReturnType<typeof createTillPairing>;
let pairedCalls: number;

const flush = () => new Promise((r) => setTimeout(r, 0));

/**
 * The real key's crypto, counting the operations in flight. A claim's signature is made on a
 * worker thread and comes back after as many event-loop turns as the machine's load makes it take,
 * so a timer's work has settled only once no operation is left and the microtasks after it ran.
 */
let cryptoBusy = 0;
const countedSubtle = new Proxy(globalThis.crypto.subtle, {
  get(target, name) {
    const v: unknown = Reflect.get(target, name);
    if (typeof v !== "function") return v;
    return (...args: unknown[]) => {
      cryptoBusy += 1;
      return (v.apply(target, args) as Promise<unknown>).finally(() => (cryptoBusy -= 1));
    };
  },
});

async function settle(): Promise<void> {
  for (let idle = 0; idle < 3; idle = cryptoBusy === 0 ? idle + 1 : 0) await flush();
}

/** Moves the clock on, running each timer that falls due and letting its work settle. */
async function advance(ms: number): Promise<void> {
  const end = now + ms;
  for (;;) {
    const next = timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
    if (!next) break;
    now = next.at;
    next.live = false;
    next.run();
    await settle();
  }
  now = end;
}

beforeEach(async () => {
  memoryStorage();
  now = T0;
  timers = [];
  claims = [];
  claimAnswers = [];
  pairedCalls = 0;
  startAnswer = async () => ({ pairingId: "p1", code: "K7M2X9QZ", expiresAt: new Date(T0 + 600_000).toISOString() });
  login = createTillLogin({ now: () => now, refresh: () => Promise.reject(new Error("unused")) });
  login.configure(createTillKey(memoryTillKeyVault(), countedSubtle), Storage);
  await login.load();
  pairing = createTillPairing({
    api: {
      start: () => startAnswer(),
      claim: (pairingId, ts) => {
        claims.push({ pairingId, ts });
        return (claimAnswers.shift() ?? (async () => ({ status: "pending" })))();
      },
    },
    login,
    now: () => now,
    after(ms, run) {
      const t = { at: now + ms, run, live: true };
      timers.push(t);
      return () => void (t.live = false);
    },
  });
});

const state = () => useTillPairingStore.getState();

describe("pairing on the till", () => {
  it("claims every 3 s and stores the login on the fourth claim, about 12 s after the code appeared", async () => {
    claimAnswers = [async () => ({ status: "pending" }), async () => ({}), async () => ({ status: "paired", login: paired.login }), async () => paired];
    await pairing.start("desktop", () => pairedCalls++);
    expect(state()).toMatchObject({ status: "waiting", pairingId: "p1", code: "K7M2X9QZ" });
    await advance(11_999);
    expect(claims).toHaveLength(3);
    expect(login.isPaired()).toBe(false);
    await advance(1);
    expect(claims.map((c) => c.ts - T0)).toEqual([3000, 6000, 9000, 12000]);
    expect(state().status).toBe("paired");
    expect(login.session()).toEqual(paired.session);
    expect(pairedCalls).toBe(1);
    await advance(30_000);
    expect(claims).toHaveLength(4);
  });

  it("every start makes a new key", async () => {
    const keys: string[] = [];
    startAnswer = async () => {
      keys.push(await login.key()!.publicKey());
      return { pairingId: `p${keys.length}`, code: "ABCDEFGH", expiresAt: new Date(T0 + 600_000).toISOString() };
    };
    await pairing.start("desktop");
    await pairing.start("desktop");
    expect(keys).toHaveLength(2);
    expect(keys[0]).not.toBe(keys[1]);
  });

  it("a claim after the code's expiry turns to expired without calling the backend", async () => {
    startAnswer = async () => ({ pairingId: "p1", code: "ABCDEFGH", expiresAt: new Date(T0 + 2000).toISOString() });
    await pairing.start("desktop");
    await advance(3000);
    expect(claims).toHaveLength(0);
    expect(state()).toMatchObject({ status: "expired", error: TILL_COPY.expired });
  });

  it.each([
    ["pairing_expired", new ApiError("gone", "pairing_expired", 410, null), "expired", TILL_COPY.expired, 1],
    ["pairing_invalid", new ApiError("no", "pairing_invalid", 404, null), "expired", TILL_COPY.expired, 1],
    ["bad_signature", new ApiError("x", "bad_signature", 401, null), "error", "x", 1],
    ["offline", new TypeError("Failed to fetch"), "waiting", null, 2],
    ["a server fault", new ApiError("Bad Gateway", "server_error", 502, null), "waiting", null, 2],
  ])("a claim failing with %s leaves %s", async (_l, error, status, message, claimsAfter6s) => {
    claimAnswers = [() => Promise.reject(error)];
    await pairing.start("desktop");
    await advance(6000);
    expect(state()).toMatchObject({ status, error: message });
    expect(claims).toHaveLength(claimsAfter6s);
  });

  it.each([
    ["offline", new TypeError("Failed to fetch"), TILL_COPY.offline],
    ["refused", new ApiError("Internal Server Error", "server_error", 500, null), "Something went wrong on our side. Try again in a moment."],
    ["answered without a code", null, TILL_COPY.failed],
  ])("a start that fails %s says why", async (_l, error, message) => {
    startAnswer = () => (error ? Promise.reject(error) : Promise.resolve({}));
    await pairing.start("desktop");
    expect(state()).toMatchObject({ status: "error", error: message });
  });

  it("a stopped pairing ignores the claim still on its way and stores nothing", async () => {
    let answerClaim!: (v: unknown) => void;
    claimAnswers = [() => new Promise((r) => (answerClaim = r))];
    await pairing.start("desktop", () => pairedCalls++);
    await advance(3000);
    expect(claims).toHaveLength(1);
    pairing.stop();
    answerClaim(paired);
    await advance(10_000);
    expect(state().status).toBe("idle");
    expect(login.isPaired()).toBe(false);
    expect(pairedCalls).toBe(0);
  });
});
