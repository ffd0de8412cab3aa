// "Manager approval": the request's summary, the managers who may approve, and the PIN pad for the
// one picked. The view is pure; the host reads the approval store.
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { PinPad } from "../staff/PinPad";
import { PIN_PAD_KEYS } from "../staff/pinRules";
import { APPROVAL_TEXTS, ApprovalRules } from "./approvalRules";
import { ApprovalActions, useApprovalStore, type ApprovalState } from "./approvalStore";

export interface ApprovalDialogViewProps {
  state: ApprovalState;
  onPick(id: string): void;
  onUnpick(): void;
  onKey(key: string): void;
  onCancel(): void;
}

export function ApprovalDialogView({ state, onPick, onUnpick, onKey, onCancel }: ApprovalDialogViewProps) {
  if (!state.request) return null;
  const known = state.offline ? state.people.map((p) => p.id) : null;
  const pickable = state.people.filter((p) => ApprovalRules.pickable(p, known));
  const person = state.people.find((p) => p.id === state.picker.person) ?? null;
  let body;
  if (state.isLoading) body = <p aria-busy="true">…</p>;
  else if (state.loadError) body = <p role="alert">{state.loadError}</p>;
  else if (pickable.length === 0) body = <p>{APPROVAL_TEXTS.noPins}</p>;
  else if (!person) {
    body = (
      <ul className="approval-people">
        {pickable.map((p) => (
          <li key={p.id}>
            <Button variant="secondary" onClick={() => onPick(p.id)}>
              {p.name}
            </Button>
          </li>
        ))}
      </ul>
    );
  } else {
    body = (
      <>
        <h3>{ApprovalRules.padTitle(person)}</h3>
        <PinPad keys={PIN_PAD_KEYS} length={person.digits} typed={state.picker.entry.length} disabled={state.picker.isChecking} onKey={onKey} label="Manager PIN pad" />
        {state.picker.error ? <p role="alert">{state.picker.error}</p> : null}
        {pickable.length > 1 ? (
          <Button variant="quiet" disabled={state.picker.isChecking} onClick={onUnpick}>
            {APPROVAL_TEXTS.another}
          </Button>
        ) : null}
      </>
    );
  }
  return (
    <Dialog
      title={APPROVAL_TEXTS.title}
      onDismiss={state.picker.isChecking ? undefined : onCancel}
      actions={
        <Button variant="secondary" disabled={state.picker.isChecking} onClick={onCancel}>
          {APPROVAL_TEXTS.cancel}
        </Button>
      }
    >
      <p>{state.request.summary}</p>
      {body}
    </Dialog>
  );
}

/** Mounted once by the application; shows whenever a request is open. */
export function ApprovalHost() {
  const state = useApprovalStore();
  return (
    <ApprovalDialogView
      state={state}
      onPick={ApprovalActions.pick}
      onUnpick={ApprovalActions.unpick}
      onKey={(k) => (k === "back" ? ApprovalActions.back() : ApprovalActions.press(k))}
      onCancel={ApprovalActions.cancel}
    />
  );
}
