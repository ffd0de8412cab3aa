// The e-mailed code that every destructive ownership step needs: ask for it, then type it.
import { Button } from "../ui/Button";
import { OwnershipCodeActions, useOwnershipStore } from "./ownershipStore";

export function OwnershipCodeForm({ disabled = false }: { disabled?: boolean }) {
  const s = useOwnershipStore();
  const waiting = s.resendAfter !== null;
  if (s.codeStep !== "sent") {
    return (
      <div className="ownership-code">
        <p className="ownership-muted">We'll email you a 6-digit code to confirm it's you.</p>
        <Button variant="secondary" disabled={disabled} busy={s.codeStep === "sending"} onClick={() => void OwnershipCodeActions.sendCode()}>
          Send code
        </Button>
      </div>
    );
  }
  return (
    <div className="ownership-code">
      <label className="ownership-field">
        <span>Code from your email</span>
        <input
          inputMode="numeric"
          data-digits="code"
          autoComplete="one-time-code"
          data-testid="ownership-code"
          value={s.code}
          disabled={disabled || s.isSubmitting}
          onChange={(e) => OwnershipCodeActions.setCode(e.target.value)}
        />
      </label>
      <Button variant="quiet" disabled={disabled || waiting} onClick={() => void OwnershipCodeActions.sendCode()}>
        {waiting ? "New code in a minute" : "Send a new code"}
      </Button>
    </div>
  );
}

export function OwnershipError() {
  const error = useOwnershipStore((s) => s.error);
  return error ? (
    <p className="ownership-error" role="alert">
      {error}
    </p>
  ) : null;
}

export function BlockerList({ blockers }: { blockers: { code: string; message: string }[] }) {
  if (blockers.length === 0) return null;
  return (
    <ul className="ownership-blockers" aria-label="Still to sort out">
      {blockers.map((b, i) => (
        <li key={`${b.code}-${i}`}>{b.message}</li>
      ))}
    </ul>
  );
}
