import { beforeEach, describe, expect, it } from "vitest";
import { TokenStore, decodeIdToken, sessionFromRecord, TOKENS_KEY } from "../../src/identity/tokenStore";
import { PersistentCache } from "../../src/identity/persistentCache";
import { LastShop } from "../../src/identity/lastShop";
import { Connectivity, setSession, forgetStoredSession, LAST_USER_KEY, SESSION_CACHE_PREFIX } from "../../src/identity/session";
import { useAuthStore } from "../../src/state/auth";
import { b64, idToken, memoryStorage } from "../support/storage";

let store: Map<string, string>;
beforeEach(() => {
  store = memoryStorage();
  useAuthStore.setState({ session: null, hasSession: false });
  Connectivity.isOnline = () => true;
});

describe("token record", () => {
  it.each([
    [59_000, true],
    [61_000, false],
    [-1, true],
  ])("expires %i ms ahead → expired %s", async (ahead, want) => {
    const now = 1_800_000_000_000;
    await TokenStore.save({ accessToken: "a", refreshToken: "r", expiresAt: now + ahead });
    expect(await TokenStore.isExpired(now)).toBe(want);
  });

  it("reads a missing or broken record as none, which counts as expired", async () => {
    expect(await TokenStore.get()).toBeNull();
    store.set(TOKENS_KEY, "{not json");
    expect(await TokenStore.get()).toBeNull();
    expect(await TokenStore.isExpired()).toBe(true);
    expect(await TokenStore.getAccessToken()).toBeNull();
  });
});

describe("identity token", () => {
  it.each<[string, string | null]>([
    [idToken({ sub: "u1", email: "a@b.test", name: "Ada Öz" }), "u1"],
    [`h.${b64({ email: "a@b.test" })}.s`, null],
    [`h.${b64({ sub: "u1" })}`, null],
    ["h.%%%.s", null],
    [`h.${Buffer.from("[1").toString("base64url")}.s`, null],
  ])("%s → %s", (token, sub) => {
    expect(decodeIdToken(token)?.sub ?? null).toBe(sub);
  });

  it("builds the session record, with empty ids when the token says nothing", () => {
    const s = sessionFromRecord({ accessToken: "a", refreshToken: "", idToken: idToken({ sub: "u1", email: "e@x.test", name: "Ada Öz" }), expiresAt: 1_700_000_000_999 });
    expect(s).toEqual({
      access_token: "a", refresh_token: "", expires_at: 1_700_000_000, token_type: "Bearer",
      user: { id: "u1", email: "e@x.test", user_metadata: { email: "e@x.test", full_name: "Ada Öz", name: "Ada Öz" }, app_metadata: {}, aud: "authenticated", created_at: "" },
    });
    const bare = sessionFromRecord({ accessToken: "a", refreshToken: "r", idToken: "two.parts", expiresAt: 0 }, true);
    expect(bare.user).toMatchObject({ id: "", email: "", user_metadata: { email: "" } });
  });
});

describe("offline session copy", () => {
  const session = (id: string, expiresAtSec: number) =>
    sessionFromRecord({ accessToken: "a", refreshToken: "r", idToken: idToken({ sub: id }), expiresAt: expiresAtSec * 1000 });

  it("keeps the cached session when the session is lost offline, and not online", async () => {
    const now = Date.now();
    await setSession(session("u1", now / 1000 + 3600));
    Connectivity.isOnline = () => false;
    await setSession(null);
    expect(useAuthStore.getState().session?.user.id).toBe("u1");
    Connectivity.isOnline = () => true;
    await setSession(null);
    expect(useAuthStore.getState().session).toBeNull();
  });

  it("does not bring back an offline copy whose session has expired", async () => {
    await setSession(session("u1", Date.now() / 1000 - 1));
    Connectivity.isOnline = () => false;
    await setSession(null);
    expect(useAuthStore.getState().session).toBeNull();
  });

  it("forgetting the session removes every stored copy", async () => {
    await TokenStore.save({ accessToken: "a", refreshToken: "r", expiresAt: Date.now() + 3_600_000 });
    await setSession(session("u1", Date.now() / 1000 + 3600));
    expect([...store.keys()].sort()).toEqual([TOKENS_KEY, LAST_USER_KEY, SESSION_CACHE_PREFIX + "u1"].sort());
    await forgetStoredSession();
    expect([...store.keys()]).toEqual([]);
    Connectivity.isOnline = () => false;
    await setSession(null);
    expect(useAuthStore.getState().session).toBeNull();
  });

  it("drops expired and unreadable cache entries on read", async () => {
    await PersistentCache.set("k", { v: 1 }, 1000, 0);
    expect(await PersistentCache.get("k", 999)).toEqual({ v: 1 });
    expect(await PersistentCache.get("k", 1000)).toBeNull();
    expect(store.has("k")).toBe(false);
    store.set("k2", "garbage");
    expect(await PersistentCache.get("k2")).toBeNull();
    expect(store.has("k2")).toBe(false);
  });
});

describe("last shop", () => {
  it("is kept per person and mirrored in a cookie", async () => {
    const doc = { cookie: "" };
    (globalThis as { document?: unknown }).document = doc;
    try {
      await LastShop.set("u1", "s1");
      expect(doc.cookie).toBe("last_shop_id_u1=s1; path=/; max-age=31536000");
      expect(await LastShop.get("u1")).toBe("s1");
      expect(await LastShop.get("u2")).toBeNull();
      await LastShop.clear("u1");
      expect(doc.cookie).toBe("last_shop_id_u1=; path=/; max-age=0");
      expect(await LastShop.get("u1")).toBeNull();
    } finally {
      delete (globalThis as { document?: unknown }).document;
    }
  });
});
