// The sign-in page's state: which step, the e-mail form, the code boxes and the busy flags.
import { create } from "zustand";
import type { TokenAnswer } from "../api/endpoints";
import { registerStoreReset } from "../state/resets";
import { CODE_LENGTH, RESEND_SECONDS, type AuthType, type FormData } from "./signInRules";

export interface OnboardingState {
  /** "verified": a new account's code was right; the session starts when the person carries on. */
  onboardingStep: "auth" | "verify" | "verified";
  authType: AuthType;
  formData: FormData;
  /** The error under the e-mail field (no account, or an account already). */
  emailError: string | null;
  isGoogleLoading: boolean;
  isAppleLoading: boolean;
  isCheckingEmail: boolean;
  isAuthenticating: boolean;
  isSubmittingOtpForm: boolean;
  isRequestingCode: boolean;
  isResending: boolean;
  otpMode: "code" | null;
  /** The backend's opaque code session. */
  otpSession: string;
  otp: string[];
  otpError: boolean;
  canResend: boolean;
  countdown: number;
  /**
   * The tokens of a just-verified new account, held until "Continue to dashboard": starting the session
   * at once would switch the desktop's database and reload the page past the verified step.
   */
  verifiedAnswer: { answer: TokenAnswer; at: number } | null;
}

export const emptyOtp = (): string[] => Array<string>(CODE_LENGTH).fill("");

const initial = (): OnboardingState => ({
  onboardingStep: "auth",
  authType: "signin",
  formData: { first_name: "", last_name: "", email: "" },
  emailError: null,
  isGoogleLoading: false,
  isAppleLoading: false,
  isCheckingEmail: false,
  isAuthenticating: false,
  isSubmittingOtpForm: false,
  isRequestingCode: false,
  isResending: false,
  otpMode: null,
  otpSession: "",
  otp: emptyOtp(),
  otpError: false,
  canResend: false,
  countdown: RESEND_SECONDS,
  verifiedAnswer: null,
});

export const useOnboardingStore = create<OnboardingState>(() => initial());

export const Onboarding = {
  reset: () => useOnboardingStore.setState(initial()),
  /** Clears every busy flag (a provider sign-in abandoned in the browser unlocks the buttons). */
  clearLoading: () =>
    useOnboardingStore.setState({
      isGoogleLoading: false, isAppleLoading: false, isCheckingEmail: false, isAuthenticating: false,
      isSubmittingOtpForm: false, isRequestingCode: false, isResending: false,
    }),
  /** One second of the resend countdown; at zero resending is allowed. */
  tick(): void {
    const { countdown } = useOnboardingStore.getState();
    if (countdown <= 0) return;
    useOnboardingStore.setState({ countdown: countdown - 1, canResend: countdown - 1 <= 0 });
  },
};

registerStoreReset(Onboarding.reset);
