// The session check when the window comes back to the front, against the backend double: an expired
// token is refreshed, a refused one ends the session, and a computer that is merely offline (or a
// paired till) keeps what it has.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { Connectivity, accessTokenForRequest, onUnauthorized, setSession, startSessionFocusCheck } from "../../src/identity/session";
import { TillDevice } from "../../src/identity/tillDevice";
import { TokenStore, sessionFromRecord } from "../../src/identity/tokenStore";
import { useAuthStore } from "../../src/state/auth";
import { control, requestsTo, startBackend, type DevServer } from "../support/backend";
import { idToken, memoryStorage } from "../support/storage";

let dev: DevServer;
let storage: Map<string, string>;
let owner: { id: string; access: string; refresh: string };
let stopFocus: () => void;
const win = new EventTarget();

beforeAll(async () => {
  dev = await startBackend();
});
afterAll(async () => {
  await dev?.close();
});

const mark = () => dev.log.list().at(-1)?.seq ?? 0;

beforeEach(async () => {
  vi.stubGlobal("window", win);
  storage = memoryStorage();
  Connectivity.isOnline = () => true;
  TillDevice.set(false);
  await control(dev, "DELETE", "/faults");
  const s = await control(dev, "POST", "/dev-sign-in", {});
  owner = { id: s.user.id, access: s.access_token, refresh: s.refresh_token };
  // Signed in an hour ago with a token that lasted an hour: it ran out while the window was behind others.
  const record = { accessToken: owner.access, refreshToken: owner.refresh, idToken: idToken({ sub: owner.id, email: s.user.email }), expiresAt: Date.now() - 1000 };
  await TokenStore.save(record);
  await setSession(sessionFromRecord(record));
  useAuthStore.setState({ authLoaded: true });
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: accessTokenForRequest, onUnauthorized });
  stopFocus = startSessionFocusCheck();
});
afterEach(() => {
  stopFocus();
  vi.unstubAllGlobals();
});

/** The window gains focus; resolves once the check has settled (marking the session as read is its last step). */
async function focus(): Promise<void> {
  const settled = new Promise<void>((resolve) => {
    const setAuthLoaded = useAuthStore.getState().setAuthLoaded;
    useAuthStore.setState({
      setAuthLoaded: (loaded) => {
        setAuthLoaded(loaded);
        useAuthStore.setState({ setAuthLoaded });
        resolve();
      },
    });
  });
  win.dispatchEvent(new Event("focus"));
  await settled;
}

describe("the session check on focus", () => {
  it.each([
    ["the connection drops (offline)", () => control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "drop" }), false],
    ["the server fails (503)", () => control(dev, "POST", "/faults", { route: "rest", method: "POST", status: 503 }), true],
  ])("keeps a person signed in when the refresh fails because %s", async (_l, fault, online) => {
    await fault();
    Connectivity.isOnline = () => online;
    const before = await TokenStore.get();
    const since = mark();
    await focus();
    expect(requestsTo(dev, "/v1/auth/refresh", since)).toBe(1);
    expect(useAuthStore.getState().session?.user.id).toBe(owner.id);
    expect(await TokenStore.get()).toEqual(before);
  });

  it("refreshes an expired token, and the session carries the new one", async () => {
    await focus();
    const now = await TokenStore.get();
    expect(now!.accessToken).not.toBe(owner.access);
    expect(now!.expiresAt).toBeGreaterThan(Date.now());
    expect(useAuthStore.getState().session?.access_token).toBe(now!.accessToken);
  });

  it("ends the session when the double refuses the token, removing every stored copy", async () => {
    await control(dev, "POST", "/revoke-token", { token: owner.refresh });
    await focus();
    expect(useAuthStore.getState().session).toBeNull();
    expect([...storage.keys()]).toEqual([]);
  });

  it("asks nothing of the server on a paired till, offline or not, and changes nothing", async () => {
    TillDevice.set(true);
    const session = useAuthStore.getState().session;
    const since = mark();
    win.dispatchEvent(new Event("focus"));
    await new Promise((r) => setTimeout(r, 200));
    expect(requestsTo(dev, "/v1/auth/refresh", since)).toBe(0);
    expect(useAuthStore.getState().session).toBe(session);
  });
});
