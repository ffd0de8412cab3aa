import { useEffect, useMemo, useState, type FormEvent } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { isDesktop } from "../native/bridge";
import { APP_BRAND } from "../shops/brand";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { AuthFrame } from "./AuthFrame";
import { CodeBoxes } from "./CodeBoxes";
import { openLegalDocument, LEGAL_LINK_TEXTS, type LegalLinkKind } from "../accounts/legalLinks";
import { backToEmail, continueToDashboard, continueWithEmail, requestCode, verifyCode, type SignInUi } from "./codeSignIn";
import { Onboarding, useOnboardingStore } from "./onboardingStore";
import { desktopOAuthSignIn, webOAuthSignIn } from "./providerSignIn";
import {
  checkForm, formatCountdown, maskEmail, pastedCode, returnedErrorText, type AuthType, type FieldErrors, type ProviderKey,
} from "./signInRules";

function useSignInUi(): SignInUi {
  const navigate = useNavigate();
  return useMemo(() => ({ toast: showToast, navigate: (path: string) => navigate(path, { replace: true }) }), [navigate]);
}

/** An `error` handed back in the address (query or fragment) is shown once, then taken out. */
function useReturnedError() {
  const location = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    const query = new URLSearchParams(location.search);
    const hash = new URLSearchParams(location.hash.replace(/^#/, ""));
    const from = query.has("error") ? query : hash.has("error") ? hash : null;
    if (!from) return;
    showToast(returnedErrorText(from.get("error") ?? "", from.get("error_description")), "error");
    for (const p of [query, hash]) {
      p.delete("error");
      p.delete("error_description");
    }
    const search = query.toString();
    const rest = hash.toString();
    navigate({ pathname: location.pathname, search: search ? `?${search}` : "", hash: rest ? `#${rest}` : "" }, { replace: true });
  }, [location, navigate]);
}

export function SignInPage({ authType }: { authType: AuthType }) {
  const step = useOnboardingStore((s) => s.onboardingStep);
  useEffect(() => {
    useOnboardingStore.setState({ authType, onboardingStep: "auth", emailError: null });
  }, [authType]);
  useEffect(() => {
    // A provider sign-in abandoned in the browser must not leave the buttons locked.
    const onFocus = () => {
      if (!useOnboardingStore.getState().isCheckingEmail) Onboarding.clearLoading();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);
  useReturnedError();
  return (
    <AuthFrame>
      {step === "verified" ? <VerifiedStep /> : step === "verify" ? <CodeStep /> : <EmailStep authType={authType} />}
    </AuthFrame>
  );
}

function EmailStep({ authType }: { authType: AuthType }) {
  const ui = useSignInUi();
  const s = useOnboardingStore();
  const [form, setForm] = useState(s.formData);
  const [errors, setErrors] = useState<FieldErrors>({});
  const signUp = authType === "signup";

  const provider = (key: ProviderKey) => {
    if (isDesktop()) void desktopOAuthSignIn(ui, key);
    else void webOAuthSignIn(key);
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const found = checkForm(form, authType);
    setErrors(found);
    if (Object.keys(found).length === 0) void continueWithEmail(ui, form);
  };

  const field = (key: "first_name" | "last_name" | "email", label: string, type = "text") => {
    const error = key === "email" ? (errors.email ?? s.emailError) : errors[key];
    return (
      <label className="auth-field">
        <span>{label}</span>
        <input
          type={type}
          name={key}
          value={form[key]}
          autoComplete={key === "email" ? "email" : key === "first_name" ? "given-name" : "family-name"}
          aria-invalid={error ? true : undefined}
          onChange={(e) => {
            setForm({ ...form, [key]: e.target.value });
            if (key === "email" && s.emailError) useOnboardingStore.setState({ emailError: null });
          }}
        />
        {error ? <span className="auth-field-error">{error}</span> : null}
      </label>
    );
  };

  const busy = s.isAuthenticating || s.isGoogleLoading || s.isAppleLoading;
  return (
    <div className="auth-card">
      <h1>{signUp ? `Welcome to ${APP_BRAND.fullName}` : "Welcome back"}</h1>
      <p className="auth-lead">{APP_BRAND.authSubtitle}</p>
      <div className="auth-providers">
        <Button variant="secondary" busy={s.isGoogleLoading} disabled={busy} onClick={() => provider("google")}>
          {s.isGoogleLoading ? "Signing with Google..." : "Continue with Google"}
        </Button>
        <Button variant="secondary" busy={s.isAppleLoading} disabled={busy} onClick={() => provider("apple")}>
          {s.isAppleLoading ? "Signing with Apple..." : "Continue with Apple"}
        </Button>
      </div>
      <div className="auth-divider">or</div>
      <form className="auth-form" onSubmit={submit} noValidate>
        {signUp ? (
          <div className="auth-names">
            {field("first_name", "First name")}
            {field("last_name", "Last name")}
          </div>
        ) : null}
        {field("email", "Email", "email")}
        <Button type="submit" busy={s.isAuthenticating || s.isRequestingCode} disabled={busy}>
          Continue
        </Button>
      </form>
      {signUp ? (
        <p className="auth-switch">
          Already have an account? <Link to="/signin">Sign in</Link>
        </p>
      ) : (
        <p className="auth-switch">
          Don't have an account? <Link to="/signup">Sign up</Link>
        </p>
      )}
      {signUp ? (
        <p className="auth-legal">
          You'll be asked to agree to Brenvik’s <LegalLink kind="terms">Terms of Service</LegalLink> and{" "}
          <LegalLink kind="privacy">Privacy Policy</LegalLink> before you start.
        </p>
      ) : (
        <p className="auth-legal">
          <LegalLink kind="terms">Terms of Service</LegalLink> · <LegalLink kind="privacy">Privacy Policy</LegalLink>
        </p>
      )}
      {signUp ? null : (
        <p className="auth-till-link">
          <Link to="/till-setup">Set up this computer as a shop till</Link>
        </p>
      )}
    </div>
  );
}

function CodeStep() {
  const ui = useSignInUi();
  const location = useLocation();
  const s = useOnboardingStore();
  const ticking = s.countdown > 0;
  useEffect(() => {
    if (!ticking) return;
    const t = setInterval(Onboarding.tick, 1000);
    return () => clearInterval(t);
  }, [ticking]);

  const filled = s.otp.every((d) => d !== "");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!filled || s.isSubmittingOtpForm) return;
    void verifyCode(ui, new URLSearchParams(location.search).get("next"));
  };

  return (
    <div className="auth-card">
      <h1>Check your email</h1>
      <p className="auth-lead">
        We sent a 6-digit code to <strong>{maskEmail(s.formData.email)}</strong>
      </p>
      <form className="auth-form" onSubmit={submit}>
        <CodeBoxes
          digits={s.otp}
          invalid={s.otpError}
          onChange={(otp) => useOnboardingStore.setState({ otp, otpError: false })}
          onPaste={pastedCode}
        />
        {s.otpError ? (
          <p className="auth-code-error" role="alert">
            That code is wrong or has expired.
          </p>
        ) : null}
        <Button type="submit" disabled={!filled} busy={s.isSubmittingOtpForm}>
          {s.isSubmittingOtpForm ? "Signing in..." : "Sign in"}
        </Button>
      </form>
      <div className="auth-resend">
        {s.countdown > 0 && !s.canResend ? (
          <span>
            Resend code in <span aria-live="off">{formatCountdown(s.countdown)}</span>
          </span>
        ) : (
          <Button variant="quiet" busy={s.isResending} onClick={() => void requestCode(ui, true)}>
            {s.isResending ? "Sending..." : "Resend code"}
          </Button>
        )}
      </div>
      <button type="button" className="auth-link" onClick={backToEmail}>
        Use another email
      </button>
    </div>
  );
}

/** A legal document's link: its published address in the system browser (no page here holds it). */
function LegalLink({ kind, children }: { kind: LegalLinkKind; children: string }) {
  const [busy, setBusy] = useState(false);
  const open = () => {
    if (busy) return;
    setBusy(true);
    openLegalDocument(kind)
      .then((opened) => {
        if (!opened) showToast(LEGAL_LINK_TEXTS.failed, "error");
      })
      .finally(() => setBusy(false));
  };
  return (
    <button type="button" className="auth-link" aria-busy={busy || undefined} onClick={open}>
      {children}
    </button>
  );
}

/** A new account's code was right: the edition's "verified" texts, then on to the dashboard. */
function VerifiedStep() {
  const ui = useSignInUi();
  const { title, lines, button, autoMs } = APP_BRAND.verified;
  const [busy, setBusy] = useState(false);
  const go = useMemo(
    () => () => {
      setBusy(true);
      void continueToDashboard(ui).finally(() => setBusy(false));
    },
    [ui],
  );
  useEffect(() => {
    if (autoMs === null) return;
    const t = setTimeout(go, autoMs);
    return () => clearTimeout(t);
  }, [autoMs, go]);
  return (
    <div className="auth-card auth-verified">
      <h1>{title}</h1>
      {lines.map((line) => (
        <p key={line} className="auth-lead">
          {line}
        </p>
      ))}
      <Button autoFocus busy={busy} onClick={go}>
        {button}
      </Button>
    </div>
  );
}
