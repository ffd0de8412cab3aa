// The "Pole display" section of the customer display settings: the switch, port, speed and size,
// the command bytes behind a fold, "Test" with the form as it stands and "Save".
import { useEffect } from "react";
import { Button } from "../ui/Button";
import type { PoleDisplayConfig } from "./poleDisplayConfig";
import type { PortListEntry } from "./poleDisplayInvoker";
import {
  PORT_POLL_MS, PoleDisplayHandler, PoleDisplaySettingsActions, poleSizeRefusal, usePoleDisplaySettingsStore, type PoleDisplaySettingsState, type PoleSizeKey,
} from "./poleDisplaySettings";
import "./poleDisplay.css";

export const BAUD_RATES = [2400, 4800, 9600, 19200, 38400] as const;
const SIZE_BOXES: ReadonlyArray<[PoleSizeKey, string]> = [["line_width", "Characters per line"], ["line_count", "Lines"]];

/** The port choice: none, every listed port, and the saved port when it is not listed (unplugged). */
export function portOptions(ports: readonly PortListEntry[], saved: string): Array<{ value: string; label: string }> {
  const options = [{ value: "", label: "Select a port" }, ...ports.map((p) => ({ value: p.name, label: p.label }))];
  if (saved !== "" && !ports.some((p) => p.name === saved)) options.push({ value: saved, label: `${saved} (saved)` });
  return options;
}

export interface PoleDisplaySectionViewProps {
  state: PoleDisplaySettingsState;
  actions: typeof PoleDisplaySettingsActions;
  handler: Pick<typeof PoleDisplayHandler, "loadPorts" | "testDisplay" | "saveConfig">;
}

/** The section as it looks for a state; `PoleDisplaySection` below feeds it. */
export function PoleDisplaySectionView({ state: s, actions: a, handler: h }: PoleDisplaySectionViewProps) {
  const form = s.form;
  const field = <K extends keyof PoleDisplayConfig>(key: K) => (value: PoleDisplayConfig[K]) => a.setFormField(key, value);
  // A size box holding what the display cannot be set to: Test and Save wait, its sentence beside it.
  const sizeHeld = (Object.keys(s.sizeText) as PoleSizeKey[]).some((k) => poleSizeRefusal(k, s.sizeText[k]!) !== null);
  return (
    <section className="pole-section" aria-label="Pole display">
      <h2>Pole display</h2>
      <label className="pole-switch">
        <input type="checkbox" role="switch" checked={form.enabled} onChange={(e) => field("enabled")(e.target.checked)} />
        <span>
          <span className="pole-switch-title">Use a pole display</span>
          <span className="pole-hint">Last item and running total on a serial (VFD) display</span>
        </span>
      </label>

      <div className="pole-row">
        <label>
          Port
          <select value={form.port_name} onChange={(e) => field("port_name")(e.target.value)}>
            {portOptions(s.availablePorts, form.port_name).map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
        <Button variant="secondary" title="Refresh ports" aria-label="Refresh ports" disabled={s.isLoadingPorts} onClick={() => void h.loadPorts()}>
          ↻
        </Button>
      </div>

      <div className="pole-row">
        <label>
          Baud rate
          <select value={String(form.baud_rate)} onChange={(e) => field("baud_rate")(Number(e.target.value))}>
            {BAUD_RATES.map((b) => (
              <option key={b} value={String(b)}>
                {b === 9600 ? "9600 (default)" : String(b)}
              </option>
            ))}
          </select>
        </label>
        {SIZE_BOXES.map(([key, label]) => {
          const said = s.sizeText[key] === undefined ? null : poleSizeRefusal(key, s.sizeText[key]!);
          return (
            <label key={key}>
              {label}
              <input inputMode="numeric" aria-invalid={said ? true : undefined} value={s.sizeText[key] ?? String(form[key])} onChange={(e) => a.typeSize(key, e.target.value)} />
              {said ? <small className="pole-refusal" role="alert">{said}</small> : null}
            </label>
          );
        })}
      </div>

      <button type="button" className="pole-fold" aria-expanded={s.advancedOpen} onClick={() => a.toggleAdvanced()}>
        Command bytes
      </button>
      {s.advancedOpen ? (
        <div className="pole-row">
          <label>
            Clear (hex, default 0C)
            <input value={form.clear_command} placeholder="0C" onChange={(e) => field("clear_command")(e.target.value)} />
          </label>
          <label>
            Line break (hex, default 0D)
            <input value={form.line_break_command} placeholder="0D" onChange={(e) => field("line_break_command")(e.target.value)} />
          </label>
        </div>
      ) : null}

      {s.testFailure ? (
        <div className="pole-error" role="alert">
          <p className="pole-error-message">{s.testFailure.message}</p>
          <p className="pole-error-description">{s.testFailure.description}</p>
        </div>
      ) : null}

      <div className="pole-actions">
        <Button variant="secondary" busy={s.isTesting} disabled={form.port_name === "" || sizeHeld} onClick={() => void h.testDisplay()}>
          Test
        </Button>
        <Button disabled={s.isSaving || sizeHeld} onClick={() => h.saveConfig(form)}>
          Save
        </Button>
      </div>
    </section>
  );
}

/** While shown: the form as saved, the ports listed at once and again every few seconds. */
export function PoleDisplaySection() {
  const state = usePoleDisplaySettingsStore();
  useEffect(() => {
    PoleDisplayHandler.enter();
    void PoleDisplayHandler.loadPorts();
    const poll = setInterval(() => void PoleDisplayHandler.pollPorts(), PORT_POLL_MS);
    return () => clearInterval(poll);
  }, []);
  return <PoleDisplaySectionView state={state} actions={PoleDisplaySettingsActions} handler={PoleDisplayHandler} />;
}
