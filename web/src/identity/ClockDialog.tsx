import { useEffect, useState } from "react";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { ClockCheckHelpers } from "./clockCheck";
import { ClockCheckActions, useClockCheckStore } from "./clockCheckStore";
import "./clockDialog.css";

/** The steps that set this desktop's clock right (its own settings, not another system's). */
export const CLOCK_FIX_STEPS = [
  "Open Settings, then System, then Date & Time",
  "Turn on Automatic Date & Time, then wait a moment for it to update",
  "Check the time zone is where the shop is",
] as const;

export interface ClockDialogViewProps {
  deviceMs: number;
  skewMs: number;
  /** The real time by the last server sample; null without one. */
  realMs: number | null;
  checking: boolean;
  onCheck: () => void;
}

export function ClockDialogView({ deviceMs, skewMs, realMs, checking, onCheck }: ClockDialogViewProps) {
  const offset = ClockCheckHelpers.describeSkew(skewMs);
  return (
    <Dialog
      title="Your computer's clock is wrong"
      actions={
        <Button busy={checking} onClick={onCheck}>
          {checking ? "Checking" : "Check again"}
        </Button>
      }
    >
      <p>Every sale is saved with this time, so Brenvik is paused until it's right.</p>
      <dl className="clock-times">
        <dt>This computer</dt>
        <dd data-testid="clock-device">
          <span>{ClockCheckHelpers.formatTime(deviceMs)}</span>
          <span className="clock-offset">{realMs === null ? `At least ${offset}` : offset}</span>
        </dd>
        <dt>Actual time</dt>
        <dd data-testid="clock-real">{realMs === null ? "Connect to the internet to see it" : ClockCheckHelpers.formatTime(realMs)}</dd>
      </dl>
      <h3 className="clock-fix-title">To fix it</h3>
      <ol className="clock-fix">
        {CLOCK_FIX_STEPS.map((s) => (
          <li key={s}>{s}</li>
        ))}
      </ol>
    </Dialog>
  );
}

/** Covers the application while the clock is wrong; it has no way out but a right clock. */
export function ClockDialog() {
  const status = useClockCheckStore((s) => s.status);
  const skewMs = useClockCheckStore((s) => s.skewMs);
  const checking = useClockCheckStore((s) => s.checking);
  const [, setBeat] = useState(0);
  const wrong = status === "wrong";
  useEffect(() => {
    if (!wrong) return;
    const id = setInterval(() => {
      setBeat((n) => n + 1);
      void ClockCheckActions.tick();
    }, 1000);
    return () => clearInterval(id);
  }, [wrong]);
  if (!wrong) return null;
  return (
    <ClockDialogView
      deviceMs={ClockCheckActions.deviceNow()}
      skewMs={skewMs}
      realMs={ClockCheckActions.realNow()}
      checking={checking}
      onCheck={() => void ClockCheckActions.check()}
    />
  );
}
