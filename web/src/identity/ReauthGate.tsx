import { useEffect, useState, type ReactNode } from "react";
import { Button } from "../ui/Button";
import { CodeBoxes } from "./CodeBoxes";
import { ReauthFlow, reauthEmail, useReauthStore } from "./reauth";
import { REAUTH_CODE_LENGTH, cleanCode, isReauthValid, maskEmailShort } from "./signInRules";
import "./signIn.css";

const boxesOf = (code: string) => Array.from({ length: REAUTH_CODE_LENGTH }, (_, i) => code[i] ?? "");

/** Shows `children` only after a fresh e-mailed code check (honoured for ten minutes). */
export function ReauthGate({ children }: { children: ReactNode }) {
  const s = useReauthStore();
  const open = isReauthValid(s.reauthAt) || s.step === "done";
  const [email, setEmail] = useState<string | null>(null);
  useEffect(() => {
    if (open) return;
    ReauthFlow.resetStep();
    void reauthEmail().then(setEmail);
    // Only on arrival: the steps below move on from here.
  }, []);
  const counting = s.resendCooldownUntil !== null && s.resendSecondsLeft > 0;
  useEffect(() => {
    if (!counting) return;
    const t = setInterval(() => ReauthFlow.tick(), 1000);
    return () => clearInterval(t);
  }, [counting]);
  if (open) return <>{children}</>;

  const setCode = (code: string) => {
    ReauthFlow.setCode(code);
    if (cleanCode(code).length === REAUTH_CODE_LENGTH) void ReauthFlow.verifyCode();
  };
  const sent = s.step === "sent" || s.step === "verifying";
  return (
    <div className="reauth-gate">
      <div className="auth-card">
        <h1>Verify it's you</h1>
        <p className="auth-lead">For your security, we need to confirm your identity before continuing.</p>
        {sent ? (
          <>
            <p>
              Code sent to <strong>{maskEmailShort(s.userEmail)}</strong>
            </p>
            <CodeBoxes
              label="Verification digit"
              digits={boxesOf(s.code)}
              disabled={s.step === "verifying"}
              onChange={(d) => setCode(d.join(""))}
              onPaste={(text) => cleanCode(text)}
            />
            {s.step === "verifying" ? <p className="auth-lead">Verifying…</p> : null}
            <p className="auth-resend">
              Didn't receive it?{" "}
              {s.resendSecondsLeft > 0 ? (
                <span>Resend in {s.resendSecondsLeft}s</span>
              ) : (
                <Button variant="quiet" onClick={() => void ReauthFlow.sendCode(email)}>
                  Resend code
                </Button>
              )}
            </p>
          </>
        ) : (
          <>
            <p>A 6-digit code will be sent to your registered email address.</p>
            <Button busy={s.step === "sending"} onClick={() => void ReauthFlow.sendCode(email)}>
              {s.step === "sending" ? "Sending…" : "Send verification code"}
            </Button>
          </>
        )}
        {s.errorMsg ? (
          <p className="auth-field-error" role="alert">
            {s.errorMsg}
          </p>
        ) : null}
      </div>
    </div>
  );
}
