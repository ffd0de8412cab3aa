// The sign-in flows against the backend double: e-mailed codes, the desktop provider sign-in over a
// stand-in for the loopback server, re-authentication and sign-out.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { AuthApi } from "../../src/api/endpoints";
import { backToEmail, continueToDashboard, continueWithEmail, requestCode, verifyCode, CODE_TEXTS, type SignInUi } from "../../src/identity/codeSignIn";
import { Onboarding, useOnboardingStore } from "../../src/identity/onboardingStore";
import { completeOAuth, desktopOAuthSignIn, finishWebOAuth, WEB_OAUTH_STATE_KEY, WEB_OAUTH_VERIFIER_KEY } from "../../src/identity/providerSignIn";
import { ReauthFlow, reauthEmail, useReauthStore } from "../../src/identity/reauth";
import { Connectivity, OAUTH_CLIENT_ID, accessTokenForRequest, onUnauthorized } from "../../src/identity/session";
import { Auth } from "../../src/app/sessionLifecycle";
import { OAUTH_STATE_MISMATCH_MESSAGE } from "../../src/identity/signInRules";
import { TOKENS_KEY, TokenStore, decodeIdToken } from "../../src/identity/tokenStore";
import { setBridgeForTests, type NativeBridge } from "../../src/native/bridge";
import { useAuthStore } from "../../src/state/auth";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";

let dev: DevServer;
let storage: Map<string, string>;
let ui: SignInUi & { toasts: string[]; went: string[] };

beforeAll(async () => {
  dev = await startBackend();
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  storage = memoryStorage();
  Connectivity.isOnline = () => true;
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/sign-in/reset");
  await control(dev, "POST", "/sign-in/settings", { print: false });
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: accessTokenForRequest, onUnauthorized });
  Onboarding.reset();
  useAuthStore.setState({ session: null, hasSession: false });
  const toasts: string[] = [];
  const went: string[] = [];
  ui = { toasts, went, toast: (t) => void toasts.push(t), navigate: (p) => void went.push(p) };
});
afterEach(() => setBridgeForTests(null));

const mark = () => dev.log.list().at(-1)?.seq ?? 0;
const lastCode = async (email = "owner@shop.test"): Promise<string> =>
  (await control(dev, "GET", `/sign-in/last-code?email=${encodeURIComponent(email)}`)).code;
const typeCode = (code: string) => useOnboardingStore.setState({ otp: code.split("") });
const wrongOf = (code: string) => String((Number(code) + 1) % 1_000_000).padStart(6, "0");
const form = (email: string, first_name = "", last_name = "") => ({ email, first_name, last_name });

describe("sign-in by e-mailed code", () => {
  it("the right code signs in, keeps the tokens in the web view's storage and goes on to next", async () => {
    await continueWithEmail(ui, form("  owner@shop.test "));
    const s = useOnboardingStore.getState();
    expect([s.onboardingStep, s.otpMode, s.countdown, s.canResend]).toEqual(["verify", "code", 60, false]);
    expect(s.otpSession).not.toBe("");

    typeCode(await lastCode());
    expect(await verifyCode(ui, "/dashboard/products")).toBe(true);
    expect(ui.went).toEqual(["/dashboard/products"]);
    expect(ui.toasts).toEqual([CODE_TEXTS.signedIn]);
    const record = JSON.parse(storage.get(TOKENS_KEY)!);
    expect(decodeIdToken(record.idToken)?.sub).toBe(await seedId("user:owner"));
    expect(record.refreshToken).not.toBe("");
    expect(useAuthStore.getState().session?.user.email).toBe("owner@shop.test");
    // The stored tokens are good for the refresh route.
    expect((await AuthApi.refresh({ refresh_token: record.refreshToken, client_id: OAUTH_CLIENT_ID })).access_token).toBeTruthy();
  });

  it("an address without an account stops on sign-in, one with an account on sign-up; neither sends a code", async () => {
    const since = mark();
    await continueWithEmail(ui, form("nobody@shop.test"));
    expect(useOnboardingStore.getState().emailError).toBe(CODE_TEXTS.noAccount);
    useOnboardingStore.setState({ authType: "signup" });
    await continueWithEmail(ui, form("owner@shop.test", "Ada", "Obi"));
    expect(useOnboardingStore.getState().emailError).toBe(CODE_TEXTS.hasAccount);
    expect(requestsTo(dev, "/v1/auth/otp/request", since)).toBe(0);
    expect(useOnboardingStore.getState().onboardingStep).toBe("auth");
  });

  it("a wrong code keeps the new session the double names, so the right one then signs in", async () => {
    await continueWithEmail(ui, form("owner@shop.test"));
    const first = useOnboardingStore.getState().otpSession;
    const code = await lastCode();
    typeCode(wrongOf(code));
    expect(await verifyCode(ui, null)).toBe(false);
    const s = useOnboardingStore.getState();
    expect(ui.toasts).toEqual([CODE_TEXTS.wrongRetry]);
    expect([s.otpError, s.canResend, s.countdown]).toEqual([true, true, 0]);
    expect(s.otpSession).not.toBe(first);
    typeCode(code);
    expect(await verifyCode(ui, null)).toBe(true);
    expect(ui.went).toEqual(["/dashboard"]);
  });

  it.each([
    ["an expired code", async () => void (await control(dev, "POST", "/sign-in/expire-codes")), 1],
    ["the third wrong code", async () => {}, 3],
  ])("%s asks for a new one", async (_l, arrange, tries) => {
    await continueWithEmail(ui, form("owner@shop.test"));
    const code = await lastCode();
    await arrange();
    for (let i = 0; i < tries; i++) {
      typeCode(tries === 1 ? code : wrongOf(code));
      expect(await verifyCode(ui, null)).toBe(false);
    }
    expect(ui.toasts.at(-1)).toBe(CODE_TEXTS.spent);
    typeCode(code);
    expect(await verifyCode(ui, null)).toBe(false);
    expect(await TokenStore.get()).toBeNull();
  });

  it("too many codes a minute: the resend says to wait; a later resend works and says so", async () => {
    await control(dev, "POST", "/sign-in/settings", { per_minute: 1 });
    await continueWithEmail(ui, form("owner@shop.test"));
    expect(await requestCode(ui, true)).toBe(false);
    expect(ui.toasts).toEqual([CODE_TEXTS.tooMany]);
    await control(dev, "POST", "/sign-in/settings", { per_minute: 5 });
    expect(await requestCode(ui, true)).toBe(true);
    expect(ui.toasts.at(-1)).toBe(CODE_TEXTS.sent);
    expect(useOnboardingStore.getState().onboardingStep).toBe("verify");
    backToEmail();
    expect(useOnboardingStore.getState().onboardingStep).toBe("auth");
  });

  it("sign-up makes the account and stops on the verified step; the session starts with Continue to dashboard", async () => {
    useOnboardingStore.setState({ authType: "signup" });
    await continueWithEmail(ui, form("new@shop.test", "  Ada ", "Obi "));
    typeCode(await lastCode("new@shop.test"));
    let clock = 1_000_000;
    expect(await verifyCode(ui, "/dashboard/products", () => clock)).toBe(true);
    // Nothing signed in yet: a session now would switch the database and reload the page past this step.
    expect(useOnboardingStore.getState().onboardingStep).toBe("verified");
    expect([ui.went, ui.toasts, useAuthStore.getState().session, await TokenStore.get()]).toEqual([[], [], null, null]);

    clock += 90_000;
    const before = Date.now();
    expect(await continueToDashboard(ui, () => clock)).toBe(true);
    expect(ui.went).toEqual(["/dashboard"]);
    expect(useAuthStore.getState().session?.user.user_metadata.name).toBe("Ada Obi");
    // The tokens' lifetime counts from when they were issued, not from the click.
    const record = (await TokenStore.get())!;
    expect(record.expiresAt - before).toBeLessThanOrEqual(3600_000 - 90_000 + 1000);
    expect(record.expiresAt - before).toBeGreaterThan(3600_000 - 90_000 - 5000);
    // Held tokens are used once.
    expect(await continueToDashboard(ui)).toBe(false);
  });

  it("names refused for a known address are dropped once and the code still goes", async () => {

    useOnboardingStore.setState({ authType: "signup", formData: form("cashier@shop.test", "Ada", "Obi") });
    const since = mark();
    expect(await requestCode(ui, false)).toBe(true);
    expect(requestsTo(dev, "/v1/auth/otp/request", since)).toBe(2);
  });
});

/** The shell as far as the provider sign-in uses it: the loopback server's port, its event, the browser. */
function shellStandIn() {
  const listeners: Array<(m: { event: string; id: number; payload: unknown }) => void> = [];
  const opened: string[] = [];
  const bridge: NativeBridge = {
    label: "main",
    config: { apiBase: dev.url },
    invoke: async (cmd: string, args?: unknown) => {
      if (cmd === "start_oauth_server") return 47821;
      if (cmd === "plugin:opener|open_url") return void opened.push((args as { url: string }).url);
      throw new Error(`unexpected ${cmd}`);
    },
    listen: async (_e: string, cb) => {
      listeners.push(cb);
      return () => void listeners.splice(listeners.indexOf(cb), 1);
    },
    emit: async () => null,
    emitTo: async () => null,
  };
  setBridgeForTests(bridge);
  return {
    opened,
    listeners,
    callback: (payload: string) => [...listeners].forEach((l) => l({ event: "oauth-callback", id: 1, payload })),
  };
}

/** The person chooses who they are on the double's authorization page; gives where it sends them. */
async function choose(authorizeUrl: string, email: string): Promise<URL> {
  const q = new URL(authorizeUrl).searchParams;
  q.set("email", email);
  const res = await fetch(`${dev.url}/oauth2/authorize`, {
    method: "POST", body: q.toString(), redirect: "manual", headers: { "Content-Type": "application/x-www-form-urlencoded" },
  });
  expect(res.status).toBe(302);
  return new URL(res.headers.get("location")!);
}

/** Waits for the sign-in's word: the exchange with the double takes as long as a loaded machine makes it. */
const toastShown = () => vi.waitFor(() => expect(ui.toasts).not.toHaveLength(0), { timeout: 15_000, interval: 5 });

describe("provider sign-in on the desktop", () => {
  it("the callback with the attempt's state signs in; a second callback is not listened to", async () => {
    const shell = shellStandIn();
    await desktopOAuthSignIn(ui, "google");
    expect(useOnboardingStore.getState().isGoogleLoading).toBe(false);
    const [url] = shell.opened;
    expect(url).toMatch(/identity_provider=Google&state=[0-9a-f]{32}&code_challenge=[\w-]{43}&code_challenge_method=S256$/);
    const back = await choose(url!, "manager@shop.test");
    expect(back.origin + back.pathname).toBe("http://localhost:47821/callback");
    shell.callback(back.search.slice(1));
    await toastShown();
    expect(ui.toasts).toEqual(["Signed in successfully"]);
    expect(ui.went).toEqual(["/dashboard"]);
    expect(useAuthStore.getState().session?.user.email).toBe("manager@shop.test");
    expect(shell.listeners).toHaveLength(0);
  });

  it("a callback whose state is not the attempt's never has its code exchanged", async () => {
    const shell = shellStandIn();
    await desktopOAuthSignIn(ui, "apple");
    const back = await choose(shell.opened[0]!, "owner@shop.test");
    back.searchParams.set("state", "f".repeat(32));
    // An exchange would start as the callback is heard, so the call is looked for at once.
    const exchange = vi.spyOn(AuthApi, "oauthToken");
    const since = mark();
    shell.callback(back.search.slice(1));
    expect(exchange).not.toHaveBeenCalled();
    exchange.mockRestore();
    expect(ui.toasts).toEqual([OAUTH_STATE_MISMATCH_MESSAGE]);
    expect(requestsTo(dev, "/v1/auth/oauth/token", since)).toBe(0);
    expect(await TokenStore.get()).toBeNull();
  });

  it("a cancelled sign-in says so; a shell without a free port gets the page's general failure", async () => {
    const shell = shellStandIn();
    await desktopOAuthSignIn(ui, "google");
    shell.callback("error=access_denied&state=x");
    await toastShown();
    expect(ui.toasts).toEqual(["Sign-in was cancelled."]);

    setBridgeForTests({ ...(await import("../../src/native/bridge")).bridge()!, invoke: () => Promise.reject("no free sign-in port") });
    await desktopOAuthSignIn(ui, "google");
    expect(ui.toasts.at(-1)).toBe("Something went wrong. Please try again later.");
    expect(useOnboardingStore.getState().isAuthenticating).toBe(false);
  });

  it("the double refuses a code exchanged with another verifier", async () => {
    const shell = shellStandIn();
    await desktopOAuthSignIn(ui, "google");
    const back = await choose(shell.opened[0]!, "owner@shop.test");
    const code = back.searchParams.get("code");
    expect(await completeOAuth(ui, code, "http://localhost:47821/callback", "google", "A".repeat(43))).toBe(false);
    expect(ui.toasts).toEqual(["Authentication failed"]);
    expect(await TokenStore.get()).toBeNull();
  });
});

describe("provider sign-in in a browser tab", () => {
  function tab(state: string, verifier: string): Storage {
    const m = new Map([[WEB_OAUTH_STATE_KEY, state], [WEB_OAUTH_VERIFIER_KEY, verifier]]);
    return { getItem: (k: string) => m.get(k) ?? null, removeItem: (k: string) => void m.delete(k) } as Storage;
  }

  it.each([
    ["?error=access_denied&error_description=gone", "/signin?error=access_denied&error_description=gone"],
    ["?code=abc&state=" + "b".repeat(32), "/signin?error=oauth_state_mismatch"],
    ["?code=abc&state=" + "a".repeat(32), "/signin"],
  ])("the return page with %s goes to %s", async (query, to) => {
    await finishWebOAuth(ui, `http://localhost:5173/signin/oauth${query}`, tab("a".repeat(32), "v".repeat(43)));
    expect(ui.went).toEqual([to]);
  });
});

describe("re-authentication", () => {
  async function signedInOwner(): Promise<string> {
    await continueWithEmail(ui, form("owner@shop.test"));
    typeCode(await lastCode());
    await verifyCode(ui, null);
    return (await reauthEmail())!;
  }

  it("the code sent to the person's address verifies; a wrong one asks again; the holder empties on sign-out", async () => {
    const email = await signedInOwner();
    expect(email).toBe("owner@shop.test");
    let t = 1_000_000;
    await ReauthFlow.sendCode(email, () => t);
    expect(useReauthStore.getState()).toMatchObject({ step: "sent", userEmail: email, resendCooldownUntil: t + 60_000, resendSecondsLeft: 60 });
    t += 59_500;
    ReauthFlow.tick(() => t);
    expect(useReauthStore.getState().resendSecondsLeft).toBe(1);

    const code = await lastCode();
    ReauthFlow.setCode(wrongOf(code));
    expect(await ReauthFlow.verifyCode(() => t)).toBe(false);
    expect(useReauthStore.getState()).toMatchObject({ step: "sent", code: "", errorMsg: "That code is wrong. Try again." });
    ReauthFlow.setCode(code.split("").join(" "));
    expect(useReauthStore.getState().code).toBe(code);
    expect(await ReauthFlow.verifyCode(() => t)).toBe(true);
    expect(useReauthStore.getState()).toMatchObject({ step: "done", reauthAt: t });

    expect(await Auth.signout()).toBe(true);
    expect(useReauthStore.getState()).toMatchObject({ step: "idle", reauthAt: null });
  });

  it("no address: the account message, and nothing sent", async () => {
    const since = mark();
    await ReauthFlow.sendCode(null);
    expect(useReauthStore.getState().errorMsg).toBe("Could not load your account. Try signing out and back in.");
    expect(requestsTo(dev, "/v1/auth/reauth/request", since)).toBe(0);
  });
});

describe("sign-out", () => {
  it("tells the double, removes every stored copy and the refresh token stops working", async () => {
    await continueWithEmail(ui, form("owner@shop.test"));
    typeCode(await lastCode());
    await verifyCode(ui, null);
    const refresh = (await TokenStore.getRefreshToken())!;
    const went: string[] = [];
    expect(await Auth.signout((p) => void went.push(p))).toBe(true);
    expect(went).toEqual(["/"]);
    expect([...storage.keys()].filter((k) => k.includes("auth") || k.startsWith("session_data_") || k === "last_user_id_key")).toEqual([]);
    expect(useAuthStore.getState().hasSession).toBe(false);
    await expect(AuthApi.refresh({ refresh_token: refresh, client_id: OAUTH_CLIENT_ID })).rejects.toMatchObject({ status: 401 });
  });
});
