import { describe, expect, it } from "vitest";
import { Pkce } from "../../src/identity/pkce";
import { authFailureText } from "../../src/identity/providerSignIn";
import {
  OAUTH_STATE_MISMATCH_MESSAGE, OAuthState, authorizeUrl, callbackOutcome, checkForm, cleanCode, codeError, formatCountdown,
  isReauthValid, maskEmail, maskEmailShort, nextPath, pastedCode, returnedErrorText, socialAccountMessage,
} from "../../src/identity/signInRules";

const APPLE = "This email already signs in with Apple. Use Continue with Apple.";
const GOOGLE = "This email already signs in with Google. Use Continue with Google.";

describe("codes and addresses", () => {
  it.each([
    ["123456", "123456", "123456"],
    [" 123456 ", "123456", "123456"],
    ["1 2 3 4 5 6", "123456", null],
    ["12-34-56", "123456", null],
    ["1234567", "123456", null],
    ["12345", "12345", null],
    ["abc", "", null],
  ])("%j cleans to %j; as a paste into the boxes: %j", (text, clean, paste) => {
    expect(cleanCode(text)).toBe(clean);
    expect(pastedCode(text)).toBe(paste);
  });

  it.each([
    ["owner@shop.test", "o***r@shop.test", "o***@shop.test"],
    ["a@x.io", "a***a@x.io", "a***@x.io"],
    ["no-at-sign", "no-at-sign", "no-at-sign"],
    ["", "your email", "your email"],
    [null, "your email", "your email"],
  ])("%j masks as %j and, short, %j", (email, long, short) => {
    expect(maskEmail(email)).toBe(long);
    expect(maskEmailShort(email)).toBe(short);
  });

  it.each([[60, "01:00"], [59, "00:59"], [0, "00:00"], [-3, "00:00"], [3599, "59:59"]])("%d s reads %s", (s, text) => {
    expect(formatCountdown(s)).toBe(text);
  });

  it.each([
    ["12345", "Enter 6 digits"],
    ["1234567", "Enter 6 digits"],
    ["12a456", "Digits only"],
    ["123456", null],
  ])("code %j: %j", (code, error) => expect(codeError(code)).toBe(error));
});

describe("where a sign-in leads", () => {
  it.each([
    ["//evil.example/x", "/dashboard"],
    ["/\\evil.example", "/dashboard"],
    ["https://evil.example", "/dashboard"],
    ["dashboard", "/dashboard"],
    ["", "/dashboard"],
    [null, "/dashboard"],
    ["/dashboard/products", "/dashboard/products"],
    ["/dashboard?tab=2", "/dashboard?tab=2"],
  ])("next %j → %s", (next, path) => expect(nextPath(next)).toBe(path));
});

describe("provider results", () => {
  const state = "0123456789abcdef0123456789abcdef";

  it("a state is 32 lowercase hex characters, fresh each time", () => {
    const a = OAuthState.create();
    expect(a).toMatch(/^[0-9a-f]{32}$/);
    expect(OAuthState.create()).not.toBe(a);
  });

  it.each([
    [state, state, true],
    ["x".repeat(15), "x".repeat(15), false],
    ["x".repeat(16), "x".repeat(16), true],
    [state.toUpperCase(), state, false],
    [undefined, state, false],
    [state, "", false],
    [state, null, false],
  ])("received %j, expected %j: %j", (received, expected, ok) => expect(OAuthState.matches(received, expected)).toBe(ok));

  it.each([
    ["SOCIAL_ACCOUNT:SignInWithApple", APPLE],
    ["User exists. SOCIAL_ACCOUNT:Google.", GOOGLE],
    ["SOCIAL_ACCOUNT:Facebook", GOOGLE],
    ["SOCIAL_ACCOUNT:", null],
    ["nothing here", null],
    [null, null],
  ])("description %j: %j", (d, text) => expect(socialAccountMessage(d)).toBe(text));

  it.each([
    [`code=abc&state=${state}`, { kind: "code", code: "abc" }],
    [`?code=abc&state=${state}`, { kind: "code", code: "abc" }],
    ["code=abc&state=someone-elses-state-000", { kind: "refused", message: OAUTH_STATE_MISMATCH_MESSAGE }],
    ["code=abc", { kind: "refused", message: OAUTH_STATE_MISMATCH_MESSAGE }],
    ["error=access_denied", { kind: "refused", message: "Sign-in was cancelled." }],
    ["error=invalid_request&error_description=SOCIAL_ACCOUNT%3ASignInWithApple", { kind: "refused", message: APPLE }],
    ["error=server_error", { kind: "refused", message: "Sign-in didn't complete. Please try again." }],
    ["", { kind: "refused", message: "Sign-in didn't complete. Please try again." }],
  ])("callback %j", (payload, outcome) => expect(callbackOutcome(payload, state)).toEqual(outcome));

  it.each([
    ["oauth_state_mismatch", null, OAUTH_STATE_MISMATCH_MESSAGE],
    ["access_denied", null, "Sign-in was cancelled."],
    ["server_error", null, "Apple sign-in failed. Please try again or use email instead."],
    ["unexpected_failure", "whatever", "Apple sign-in failed. Please try again or use email instead."],
    ["other", "The provider is down", "Sign-in failed: The provider is down"],
    ["other", null, "Sign-in failed. Please try again."],
    ["access_denied", "SOCIAL_ACCOUNT:SignInWithApple", APPLE],
  ])("an address error %j (%j) reads %j", (error, description, text) => expect(returnedErrorText(error, description)).toBe(text));

  it("the authorization address carries the keys in order, then the PKCE challenge", () => {
    const url = authorizeUrl("http://127.0.0.1:8787/", {
      clientId: "c1", redirectUri: "http://localhost:47821/callback", provider: "apple", state, challenge: "ch",
    });
    expect(url).toBe(
      "http://127.0.0.1:8787/oauth2/authorize?response_type=code&client_id=c1&redirect_uri=http%3A%2F%2Flocalhost%3A47821%2Fcallback" +
        `&identity_provider=SignInWithApple&state=${state}&code_challenge=ch&code_challenge_method=S256`,
    );
  });

  it("PKCE: a 43-character verifier; the S256 challenge of the published example", async () => {
    expect(Pkce.verifier()).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(await Pkce.challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });
});

describe("the e-mail step's fields", () => {
  const form = (first_name: string, last_name: string, email = "a@b.co") => ({ first_name, last_name, email });
  it.each([
    [form("Ada", "Obi"), {}],
    [form("  Mary   Jane ", "O'Neil-Smith"), {}],
    [form("Zoë", "Ngozi"), {}],
    [form("", "Obi"), { first_name: "First name is required" }],
    [form("Ada", "   "), { last_name: "Last name is required" }],
    [form("A".repeat(101), "Obi"), { first_name: "First name is too long" }],
    [form("Ada2", "Obi"), { first_name: "Use letters; hyphen or apostrophe allowed" }],
    [form("Ada", "O--Bi"), { last_name: "Use letters; hyphen or apostrophe allowed" }],
    [form("Ada", "Obi-"), { last_name: "Use letters; hyphen or apostrophe allowed" }],
    [form("Ada", "Obi", "not-an-address"), { email: "Enter a valid email" }],
    [form("Ada", "Obi", "a@b"), { email: "Enter a valid email" }],
  ])("sign-up %j → %j", (f, errors) => expect(checkForm(f, "signup")).toEqual(errors));

  it("sign-in checks only the address", () => {
    expect(checkForm(form("", "", "owner@shop.test"), "signin")).toEqual({});
    expect(checkForm(form("", "", "owner"), "signin")).toEqual({ email: "Enter a valid email" });
  });
});

describe("re-authentication window", () => {
  it.each([
    [0, true],
    [599_999, true],
    [600_000, false],
  ])("%d ms after: %j", (after, valid) => expect(isReauthValid(1_000_000, 1_000_000 + after)).toBe(valid));
  it("no time is never valid", () => expect(isReauthValid(null, 0)).toBe(false));
});

describe("the page's shared failure toasts", () => {
  const generic = "Something went wrong. Please try again later.";
  it.each([
    ["no free sign-in port", { text: generic, tone: "error" }],
    [new Error("Command failed"), { text: "Command failed", tone: "error" }],
    [{ code: "ERROR_IN_CHECKING_EMAIL_EXISTS", message: "Lookup failed" }, { text: "Lookup failed. Try again later.", tone: "error" }],
    [{ code: "SIGN_IN_REQUIRED", message: "Sign in first" }, { text: "Sign in first", tone: "info" }],
    [{ code: "SHOP_NOT_FOUND", message: "No shop yet" }, { text: "No shop yet", tone: "info" }],
    [{ code: "CONFIRMATION_REQUIRED", message: "Confirm" }, null],
    [{ code: "other", message: "" }, { text: generic, tone: "error" }],
  ])("%j → %j", (error, toast) => expect(authFailureText(error)).toEqual(toast));
});
