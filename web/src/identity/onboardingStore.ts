// The sign-in page's state: which step, the e-mail form, the code boxes and the busy flags.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { CODE_LENGTH, RESEND_SECONDS, type AuthType, type FormData } from "./signInRules";

export interface OnboardingState {
  onboardingStep: "auth" | "verify";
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
