// The staff picker that covers the till while the shared-device mode is on and nobody is signed in,
// the PIN pad for the picked person, and the time-left notices of a till. Rendered once near the root;
// it also counts the screen's use for the idle lock while a seller is signed in.
import { useEffect, useMemo } from "react";
import { TillDevice } from "../identity/tillDevice";
import { blockingOverlayRef } from "../ui/blockingOverlay";
import { STAYS, dismissToast, showToast } from "../ui/toast";
import { PinRules, type PinStatus } from "./pinRules";
import { usePinsStore } from "./pinsStore";
import { PinPad } from "./PinPad";
import { SELLING_COPY, SELLING_TOUCH_EVENTS, SellingRules } from "./sellingRules";
import { SellingActions, useSellingStore, type SellingState } from "./sellingStore";
import "./staff.css";

export const SOON_SHOWN_MS = 15_000;

/**
 * The till's time-left notices as toasts, so that they stand where toasts do, over no control, and take
 * turns with the others rather than lie under or over them: "soon" for its 15 s, "up" staying until the
 * time is up no more (the next person's turn, more time, the watch stopped).
 */
export function tellTimeLeft(now: SellingState["timeUp"], before: SellingState["timeUp"]): void {
  if (now === before) return;
  if (before === "soon") dismissToast(SELLING_COPY.timeSoon);
  if (before === "up") dismissToast(SELLING_COPY.timeUp);
  if (now === "soon") showToast(SELLING_COPY.timeSoon, "info", SOON_SHOWN_MS, SELLING_COPY.timeSoonWhy);
  if (now === "up") showToast(SELLING_COPY.timeUp, "info", STAYS, SELLING_COPY.timeUpWhy);
}

export function SellingGate() {
  const s = useSellingStore();
  const status = usePinsStore((p) => p.status);
  const ready = usePinsStore((p) => p.offlineReady);

  useEffect(() => {
    tellTimeLeft(useSellingStore.getState().timeUp, null);
    return useSellingStore.subscribe((now, before) => tellTimeLeft(now.timeUp, before.timeUp));
  }, []);

  useEffect(() => {
    if (!s.seller) return;
    const touch = () => SellingActions.touch();
    for (const ev of SELLING_TOUCH_EVENTS) window.addEventListener(ev, touch, { passive: true });
    return () => {
      for (const ev of SELLING_TOUCH_EVENTS) window.removeEventListener(ev, touch);
    };
  }, [s.seller]);

  return <SellingGateView s={s} status={status} ready={ready} till={TillDevice.isTill()} />;
}

interface GateProps {
  s: SellingState;
  status: PinStatus | null;
  ready: string[] | null;
  till: boolean;
}

/** The picker for a state; the gate above feeds it from the holders. */
export function SellingGateView({ s, status, ready, till }: GateProps) {
  const person = s.picker.person;
  const keys = useMemo(() => PinRules.padKeys(person?.shuffle === true), [person]);
  if (!s.isOn || s.seller) return null;
  const people = SellingRules.onTill(status?.people ?? [], till, Date.now());
  const ended = SellingRules.endedLine(s.endedShift);
  return (
    <div className="picker" ref={blockingOverlayRef} role="dialog" aria-modal="true" aria-label={SELLING_COPY.title}>
      <h1>{SellingRules.padTitle(person)}</h1>
      {person ? (
        <>
          <PinPad
            keys={keys}
            length={PinRules.digits(person)}
            typed={s.picker.entry.length}
            disabled={s.picker.isChecking}
            onKey={(k) => (k === "back" ? SellingActions.back() : SellingActions.press(k))}
          />
          <p className={s.picker.error && !s.picker.isChecking ? "pin-line pin-error" : "pin-line"} aria-live="polite">
            {SellingRules.padLine(s.picker.isChecking, s.picker.error)}
          </p>
          <button type="button" className="pin-link" disabled={s.picker.isChecking} onClick={() => SellingActions.unpick()}>
            Back
          </button>
        </>
      ) : !people.some((p) => p.hasPin) ? (
        till ? (
          <>
            <p>{SELLING_COPY.nobodyHere}</p>
            <p className="pin-line">{SELLING_COPY.nobodyHereHow}</p>
          </>
        ) : (
          <p>{SELLING_COPY.nobody}</p>
        )
      ) : (
        <>
          <div className="picker-tiles">
            {people.map((p) => (
              <button key={p.id} type="button" className="picker-tile" disabled={!SellingRules.canPick(p, ready)} onClick={() => SellingActions.pick(p)}>
                <span className="picker-initials" aria-hidden="true">
                  {SellingRules.initials(p.name)}
                </span>
                <span>{p.name}</span>
                <span className="picker-note">{SellingRules.tileNote(p, ready)}</span>
              </button>
            ))}
          </div>
        </>
      )}
      {ended ? <p className="pin-line">{ended}</p> : null}
      <button type="button" className="pin-link" onClick={() => SellingActions.cycleIdle()}>
        {SellingRules.idleLabel(s.idleMinutes)}
      </button>
    </div>
  );
}
