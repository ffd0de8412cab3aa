// Re-authentication by e-mailed code before a sensitive screen or action. Page thread only; the
// holder is emptied on sign-out.
import { create } from "zustand";
import { AuthApi } from "../api/endpoints";
import { registerStoreReset } from "../state/resets";
import { TokenStore, decodeIdToken } from "./tokenStore";
import { REAUTH_CODE_LENGTH, RESEND_COOLDOWN_MS, cleanCode, secondsLeft } from "./signInRules";

export type ReauthStep = "idle" | "sending" | "sent" | "verifying" | "done";

export interface ReauthState {
  reauthAt: number | null;
  step: ReauthStep;
  code: string;
  errorMsg: string | null;
  userEmail: string | null;
  resendCooldownUntil: number | null;
  resendSecondsLeft: number;
}

const initial = (): ReauthState => ({
  reauthAt: null, step: "idle", code: "", errorMsg: null, userEmail: null, resendCooldownUntil: null, resendSecondsLeft: 0,
});

export const useReauthStore = create<ReauthState>(() => initial());
registerStoreReset(() => useReauthStore.setState(initial()));

const set = useReauthStore.setState;
const get = useReauthStore.getState;

const messageOf = (e: unknown): string | null => {
  const m = (e as { message?: unknown } | null)?.message;
  return typeof m === "string" && m !== "" ? m : null;
};

/** The address the code goes to: the stored identity token's. */
export async function reauthEmail(): Promise<string | null> {
  const email = decodeIdToken(await TokenStore.getIdToken())?.email;
  return typeof email === "string" && email !== "" ? email : null;
}

export const ReauthFlow = {
  async sendCode(email: string | null, now: () => number = Date.now): Promise<void> {
    if (get().step === "sending") return;
    if (!email) {
      set({ errorMsg: "Could not load your account. Try signing out and back in." });
      return;
    }
    const hadSent = get().step === "sent" || get().resendCooldownUntil !== null;
    set({ step: "sending", errorMsg: null, code: "" });
    try {
      await AuthApi.reauthRequest();
      const until = now() + RESEND_COOLDOWN_MS;
      set({ step: "sent", userEmail: email, resendCooldownUntil: until, resendSecondsLeft: secondsLeft(until, now()) });
    } catch (e) {
      set({ step: hadSent ? "sent" : "idle", errorMsg: messageOf(e) ?? "Failed to send code." });
    }
  },

  setCode(text: string): void {
    set({ code: cleanCode(text), errorMsg: null });
  },

  async verifyCode(now: () => number = Date.now): Promise<boolean> {
    const { userEmail, code, step } = get();
    if (!userEmail || code.length !== REAUTH_CODE_LENGTH || step === "verifying") return false;
    set({ step: "verifying" });
    try {
      await AuthApi.reauthVerify({ code });
      set({ step: "done", reauthAt: now(), code: "" });
      return true;
    } catch (e) {
      set({ step: "sent", errorMsg: messageOf(e) ?? "Invalid code. Try again.", code: "" });
      return false;
    }
  },

  resetStep(): void {
    set({ step: "idle", code: "", errorMsg: null });
  },

  /** One second of the resend countdown. */
  tick(now: () => number = Date.now): void {
    set({ resendSecondsLeft: secondsLeft(get().resendCooldownUntil, now()) });
  },
};
