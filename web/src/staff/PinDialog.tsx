// "My PIN" and a manager's "Set PIN" for someone else. Rendered once near the root; anything opens it
// through PinActions.openMine() or PinActions.openFor(person).
import { useMemo } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { useAuthStore } from "../state/auth";
import { PinRules, type PinDialogState, type PinPerson } from "./pinRules";
import { useSellingStore } from "./sellingStore";
import { PINS_COPY, PinWords } from "./pinWords";
import { PinActions, pinUserId, usePinsStore } from "./pinsStore";
import { PinPad } from "./PinPad";
import "./staff.css";

export function PinDialogHost() {
  const d = usePinsStore((s) => s.dialog);
  const status = usePinsStore((s) => s.status);
  const signedIn = useAuthStore((s) => s.session?.user.id ?? null);
  useSellingStore((s) => s.seller);
  return <PinDialogView d={d} me={PinRules.me(status, pinUserId())} signedIn={signedIn} />;
}

/** The dialog for a state; the host above feeds it from the holders. */
export function PinDialogView({ d, me, signedIn }: { d: PinDialogState; me: PinPerson | null; signedIn: string | null }) {
  const shuffle = d.person === null && me?.shuffle === true;
  // A new order for every step, so the positions never repeat between the current and the new PIN.
  const keys = useMemo(() => PinRules.padKeys(shuffle), [shuffle, d.step, d.isOpen]);
  if (!d.isOpen) return null;
  const hint = PinWords.hint(d);
  const title = d.person ? PINS_COPY.set : PINS_COPY.mine;
  return (
    <Dialog
      title={title}
      onDismiss={d.isSaving ? undefined : () => PinActions.close()}
      actions={
        <Button variant="secondary" disabled={d.isSaving} onClick={() => PinActions.close()}>
          Close
        </Button>
      }
    >
      <p className="pin-line" aria-live="polite">
        <strong>{PinWords.prompt(d)}</strong>
      </p>
      {d.step !== "saved" ? (
        <PinPad keys={keys} length={PinRules.length(d)} typed={d.entry.length} disabled={d.isSaving || d.isSending} onKey={PinActions.press} />
      ) : null}
      <p className={d.error ? "pin-line pin-error" : "pin-line"} role={d.error ? "alert" : undefined}>
        {d.error ?? hint ?? ""}
      </p>
      <div className="pin-links">
        {PinRules.canSwitchDigits(d) ? (
          <button type="button" className="pin-link" onClick={() => PinActions.switchDigits()}>
            {PinWords.switchDigits(d)}
          </button>
        ) : null}
        {PinRules.canForget(d, me, signedIn) ? (
          <button type="button" className="pin-link" onClick={() => void PinActions.forgot()}>
            {PINS_COPY.forgot}
          </button>
        ) : null}
      </div>
    </Dialog>
  );
}
