// Sign-in through a provider's hosted page. On the desktop the provider returns to the native
// one-shot loopback server, whose `oauth-callback` event carries the result; in a browser it returns
// to /signin/oauth. Each attempt keeps its own state and PKCE verifier, and a result whose state is
// not the attempt's never has its code exchanged.
import { AuthApi } from "../api/endpoints";
import { bridge, invoke, listen, apiBase } from "../native/bridge";
import { log } from "../log";
import { Onboarding, useOnboardingStore } from "./onboardingStore";
import { Pkce } from "./pkce";
import { OAUTH_CLIENT_ID, startSession } from "./session";
import { authorizeUrl, callbackOutcome, OAuthState, OAUTH_STATE_MISMATCH, type ProviderKey } from "./signInRules";
import type { SignInUi } from "./codeSignIn";

export const WEB_OAUTH_PROVIDER_KEY = "brenvik.oauth-provider";
export const WEB_OAUTH_STATE_KEY = "brenvik.oauth-state";
/** The attempt's PKCE verifier, kept beside its state for the return page. */
export const WEB_OAUTH_VERIFIER_KEY = "brenvik.oauth-verifier";

/** The hosted authorization page's base address: the shell's setting, else the API's host. */
export function authPageBase(): string {
  const fromShell = bridge()?.config?.authBase;
  return typeof fromShell === "string" && fromShell !== "" ? fromShell : apiBase();
}

/** Opens an address in the system's browser. */
async function openInBrowser(url: string): Promise<void> {
  const b = bridge();
  if (b) await b.invoke("plugin:opener|open_url", { url });
  else window.open(url, "_blank", "noopener");
}

/** The failure toasts the sign-in page shares. */
export function authFailureText(error: unknown): { text: string; tone: "info" | "error" } | null {
  const generic = "Something went wrong. Please try again later.";
  if (typeof error === "string" || error === null || typeof error !== "object") return { text: generic, tone: "error" };
  const { code, message } = error as { code?: unknown; message?: unknown };
  const m = typeof message === "string" && message !== "" ? message : generic;
  if (typeof code !== "string" || code === "") return { text: m, tone: "error" };
  if (code === "ERROR_IN_CHECKING_EMAIL_EXISTS") return { text: `${m}. Try again later.`, tone: "error" };
  if (code === "SIGN_IN_REQUIRED" || code === "SHOP_NOT_FOUND") return { text: m, tone: "info" };
  if (code === "CONFIRMATION_REQUIRED") return null;
  return { text: m, tone: "error" };
}

function showFailure(ui: SignInUi, error: unknown): void {
  const t = authFailureText(error);
  if (t) ui.toast(t.text, t.tone);
}

/** Exchanges a provider's code, starts the session and opens the dashboard. */
export async function completeOAuth(ui: SignInUi, code: string | null, redirectUri: string, provider: string, verifier: string): Promise<boolean> {
  if (!code) {
    ui.toast("No auth code received", "error");
    return false;
  }
  try {
    const answer = await AuthApi.oauthToken({ code, redirect_uri: redirectUri, client_id: OAUTH_CLIENT_ID, code_verifier: verifier });
    await startSession(answer);
    ui.toast("Signed in successfully");
    ui.navigate("/dashboard");
    return true;
  } catch (e) {
    log.warn(`${provider} sign-in failed`, e);
    ui.toast("Authentication failed", "error");
    return false;
  }
}

const loadingFlag = (provider: ProviderKey) => (provider === "google" ? "isGoogleLoading" : "isAppleLoading");

/** The desktop's provider sign-in over the loopback server. */
export async function desktopOAuthSignIn(ui: SignInUi, provider: ProviderKey): Promise<void> {
  useOnboardingStore.setState({ [loadingFlag(provider)]: true, isAuthenticating: true });
  try {
    const port = await invoke("start_oauth_server", {});
    const redirectUri = `http://localhost:${port}/callback`;
    const state = OAuthState.create();
    const verifier = Pkce.verifier();
    const challenge = await Pkce.challenge(verifier);
    // Only the first callback counts; one for a later attempt shows this one's state mismatch.
    let heard = false;
    let stop: (() => void) | null = null;
    stop = await listen<string>("oauth-callback", (payload) => {
      if (heard) return;
      heard = true;
      stop?.();
      const outcome = callbackOutcome(typeof payload === "string" ? payload : "", state);
      if (outcome.kind === "refused") ui.toast(outcome.message, "error");
      else void completeOAuth(ui, outcome.code, redirectUri, provider, verifier);
    });
    if (heard) stop();
    await openInBrowser(authorizeUrl(authPageBase(), { clientId: OAUTH_CLIENT_ID, redirectUri, provider, state, challenge }));
  } catch (e) {
    log.warn("provider sign-in did not start", e);
    showFailure(ui, e);
  } finally {
    // The listener stays until the callback comes; the buttons are free again now.
    Onboarding.clearLoading();
  }
}

/** A browser's provider sign-in: state and verifier kept in this tab until /signin/oauth. */
export async function webOAuthSignIn(provider: ProviderKey): Promise<void> {
  const redirectUri = `${window.location.origin}/signin/oauth`;
  const state = OAuthState.create();
  const verifier = Pkce.verifier();
  sessionStorage.setItem(WEB_OAUTH_PROVIDER_KEY, provider);
  sessionStorage.setItem(WEB_OAUTH_STATE_KEY, state);
  sessionStorage.setItem(WEB_OAUTH_VERIFIER_KEY, verifier);
  window.location.assign(
    authorizeUrl(authPageBase(), { clientId: OAUTH_CLIENT_ID, redirectUri, provider, state, challenge: await Pkce.challenge(verifier) }),
  );
}

/** Where the page /signin/oauth goes with its own address's query; completes the sign-in when it may. */
export async function finishWebOAuth(ui: SignInUi, pageUrl: string, stored: Storage = sessionStorage): Promise<void> {
  const provider = stored.getItem(WEB_OAUTH_PROVIDER_KEY) ?? "oauth";
  const state = stored.getItem(WEB_OAUTH_STATE_KEY);
  const verifier = stored.getItem(WEB_OAUTH_VERIFIER_KEY) ?? "";
  for (const k of [WEB_OAUTH_PROVIDER_KEY, WEB_OAUTH_STATE_KEY, WEB_OAUTH_VERIFIER_KEY]) stored.removeItem(k);
  const url = new URL(pageUrl);
  const q = url.searchParams;
  const error = q.get("error");
  if (error) {
    const back = new URLSearchParams({ error });
    const description = q.get("error_description");
    if (description) back.set("error_description", description);
    return ui.navigate(`/signin?${back}`);
  }
  if (!OAuthState.matches(q.get("state"), state)) return ui.navigate(`/signin?error=${OAUTH_STATE_MISMATCH}`);
  const ok = await completeOAuth(ui, q.get("code"), url.origin + url.pathname, provider, verifier);
  if (!ok) ui.navigate("/signin");
}
