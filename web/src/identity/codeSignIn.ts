// Sign-in by e-mailed code: the e-mail check, the first code and resends, and the code's check.
// Page thread only; state in useOnboardingStore. None of these calls retries on its own.
import { AuthApi } from "../api/endpoints";
import { ApiError } from "../api/errors";
import { log } from "../log";
import { Onboarding, emptyOtp, useOnboardingStore } from "./onboardingStore";
import { OAUTH_CLIENT_ID, startSession } from "./session";
import { RESEND_SECONDS, cleanName, nextPath, type AuthType, type FormData } from "./signInRules";

/** How the flows speak to the screen; tests pass their own. */
export interface SignInUi {
  toast(text: string, tone?: "info" | "error"): void;
  /** Replaces the current location. */
  navigate(path: string): void;
}

const set = useOnboardingStore.setState;
const get = useOnboardingStore.getState;

export const CODE_TEXTS = {
  noAccount: "No account found with this email. Try signing up instead.",
  hasAccount: "Looks like you already have an account. Try signing in.",
  tooMany: "Too many tries. Wait a minute, then send a new code.",
  sendFailed: "Couldn't send the code. Try again.",
  sent: "New code sent",
  wrongRetry: "That code is wrong. Check it and try again.",
  spent: "That code has expired or was wrong too often. Send a new one.",
  noToken: "That code is wrong. Send a new one and try again.",
  failed: "Couldn't sign you in. Try again.",
  signedIn: "Signed in",
} as const;

/** "sign_in" when the address has an account; a failed check assumes what the page is for. */
export async function checkEmailExists(form: FormData, authType: AuthType): Promise<"sign_in" | "sign_up"> {
  try {
    const { exists } = await AuthApi.checkEmailExists(form.email.trim());
    return exists ? "sign_in" : "sign_up";
  } catch (e) {
    log.warn("e-mail check failed", e);
    return authType === "signin" ? "sign_in" : "sign_up";
  }
}

function codeRequestBody(form: FormData, withNames: boolean) {
  const body: { email: string; client_id: string; given_name?: string; last_name?: string } = {
    email: form.email.trim(),
    client_id: OAUTH_CLIENT_ID,
  };
  if (withNames) {
    body.given_name = cleanName(form.first_name);
    body.last_name = cleanName(form.last_name);
  }
  return body;
}

/** Requests a code; the first request moves to the code step, a resend stays there. */
export async function requestCode(ui: SignInUi, resend: boolean): Promise<boolean> {
  const { formData, authType } = get();
  const withNames = authType === "signup";
  set(resend ? { isResending: true } : { isRequestingCode: true });
  try {
    let answer: unknown;
    try {
      answer = await AuthApi.otpRequest(codeRequestBody(formData, withNames));
    } catch (e) {
      // An account that exists already refuses names; the code is still wanted.
      if (!(withNames && ApiError.hasStatus(e, 400) && (e as ApiError).code === "bad_request")) throw e;
      answer = await AuthApi.otpRequest(codeRequestBody(formData, false));
    }
    const session = (answer as { session?: unknown } | null)?.session;
    if (typeof session !== "string" || session === "") throw new Error("The code request gave no session");
    set({ otpMode: "code", otpSession: session, otp: emptyOtp(), otpError: false, countdown: RESEND_SECONDS, canResend: false });
    if (resend) ui.toast(CODE_TEXTS.sent);
    else set({ onboardingStep: "verify" });
    return true;
  } catch (e) {
    const code = (e as { code?: unknown } | null)?.code;
    ui.toast(code === "too_many_attempts" ? CODE_TEXTS.tooMany : CODE_TEXTS.sendFailed, "error");
    return false;
  } finally {
    set(resend ? { isResending: false } : { isRequestingCode: false });
  }
}

/** "Continue": copies the form in, checks the address against the page, then sends the first code. */
export async function continueWithEmail(ui: SignInUi, form: FormData): Promise<void> {
  const old = get().formData;
  const keep = (v: string, was: string) => (v.trim() === "" ? was : v.trim());
  const formData = { first_name: keep(form.first_name, old.first_name), last_name: keep(form.last_name, old.last_name), email: keep(form.email, old.email) };
  set({ isAuthenticating: true, isCheckingEmail: true, formData });
  try {
    const { authType } = get();
    const kind = await checkEmailExists(formData, authType);
    if (authType === "signin" && kind === "sign_up") return set({ emailError: CODE_TEXTS.noAccount });
    if (authType === "signup" && kind === "sign_in") return set({ emailError: CODE_TEXTS.hasAccount });
    set({ emailError: null });
    await requestCode(ui, false);
  } finally {
    set({ isAuthenticating: false, isCheckingEmail: false });
  }
}

function refuse(ui: SignInUi, text: string): void {
  set({ otpError: true, canResend: true, countdown: 0 });
  ui.toast(text, "error");
}

/**
 * Checks the six digits. On sign-in the session starts and the page goes on to `next`; a new account
 * stops on the verified step instead, holding its tokens until `continueToDashboard`.
 */
export async function verifyCode(ui: SignInUi, next: string | null, now: () => number = Date.now): Promise<boolean> {
  const { formData, otp, otpSession, authType } = get();
  set({ isSubmittingOtpForm: true });
  try {
    let answer: Awaited<ReturnType<typeof AuthApi.otpVerify>>;
    try {
      answer = await AuthApi.otpVerify({ email: formData.email.trim(), code: otp.join(""), session: otpSession, client_id: OAUTH_CLIENT_ID });
    } catch (e) {
      const retry = AuthApi.otpRetrySession(e);
      const code = (e as { code?: unknown } | null)?.code;
      if (retry) {
        set({ otpSession: retry });
        refuse(ui, CODE_TEXTS.wrongRetry);
      } else if (code === "expired_code" || code === "invalid_code" || code === "invalid_credentials") refuse(ui, CODE_TEXTS.spent);
      else ui.toast(CODE_TEXTS.failed, "error");
      return false;
    }
    if (typeof answer?.access_token !== "string" || answer.access_token === "") {
      refuse(ui, CODE_TEXTS.noToken);
      return false;
    }
    if (authType === "signup") {
      set({ onboardingStep: "verified", verifiedAnswer: { answer, at: now() }, otp: emptyOtp() });
      return true;
    }
    await startSession(answer);
    ui.toast(CODE_TEXTS.signedIn);
    ui.navigate(nextPath(next));
    return true;
  } finally {
    set({ isSubmittingOtpForm: false });
  }
}

/**
 * "Continue to dashboard" on the verified step: the held tokens become the session (their lifetime
 * counted from when they were issued) and the page goes to the dashboard. False when nothing is held.
 */
export async function continueToDashboard(ui: SignInUi, now: () => number = Date.now): Promise<boolean> {
  const held = get().verifiedAnswer;
  if (!held) return false;
  set({ verifiedAnswer: null });
  const { answer, at } = held;
  const waited = Math.max(0, Math.floor((now() - at) / 1000));
  await startSession({ ...answer, expires_in: Math.max(0, answer.expires_in - waited) });
  ui.navigate("/dashboard");
  return true;
}

/** "Use another email": back to the first step. */
export function backToEmail(): void {
  set({ onboardingStep: "auth", otp: emptyOtp(), otpError: false });
}

export { Onboarding };
