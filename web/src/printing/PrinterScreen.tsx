import { useEffect } from "react";
import { useNavigate } from "react-router";
import { Button } from "../ui/Button";
import { PRINT_FAILURE_TEXT } from "./printFailure";
import { PrintHost } from "./printHost";
import { KIND_HINT, KIND_ORDER, bleOptions, isUsableAddress, manualPick, networkOptions, usbOptions, type PrinterOption } from "./printerOptions";
import { PRINTER_KIND_LABEL, printerDetail, type PaperMm, type PrinterKind, type PrinterPref } from "./printerPrefs";
import { PrinterScreenActions, usePrinterScreenStore } from "./printerScreenStore";
import "./printerScreen.css";

type State = ReturnType<typeof usePrinterScreenStore.getState>;

export interface PrinterScreenViewProps {
  state: State;
  kinds: PrinterKind[];
  actions: typeof PrinterScreenActions;
  onBack(): void;
}

function PaperChoice({ value, onChange }: { value: PaperMm; onChange(v: PaperMm): void }) {
  return (
    <div className="printer-paper" role="radiogroup" aria-label="Paper">
      <span>Paper</span>
      {([80, 58] as const).map((mm) => (
        <Button key={mm} variant={value === mm ? "primary" : "secondary"} role="radio" aria-checked={value === mm} onClick={() => onChange(mm)}>
          {mm}mm
        </Button>
      ))}
    </div>
  );
}

function options(s: State): PrinterOption[] {
  const paper = s.saved?.paperMm ?? 80;
  if (s.kind === "network") return networkOptions(s.networkFound, paper);
  if (s.kind === "ble") return bleOptions(s.bleFound, paper);
  return usbOptions(s.usbFound, paper);
}

function PrinterHead({ p }: { p: PrinterPref }) {
  return (
    <>
      <div className="printer-label">{p.label}</div>
      <div className="printer-detail">{printerDetail(p)}</div>
    </>
  );
}

/** The printer screen as it looks for a state; the connected screen below feeds it. */
export function PrinterScreenView({ state: s, kinds, actions: a, onBack }: PrinterScreenViewProps) {
  if (!s.loaded) return null;
  if (kinds.length === 0) {
    return (
      <main className="screen printer-screen" data-page="Printer">
        <h1>Printer</h1>
        <p>{PRINT_FAILURE_TEXT.notOnThisDevice}</p>
      </main>
    );
  }
  const shownKinds = KIND_ORDER.filter((k) => kinds.includes(k));
  const found = options(s);
  return (
    <main className="screen printer-screen" data-page="Printer">
      <h1>Printer</h1>
      <p className="printer-subtitle">Beta. Receipt printing is new; if a receipt doesn't print right, let us know.</p>

      {s.saved ? (
        <section className="printer-card" aria-label="This till's printer">
          <h2>This till's printer</h2>
          <PrinterHead p={s.saved} />
          <PaperChoice value={s.saved.paperMm} onChange={(mm) => a.setSavedPaper(mm)} />
          <div className="printer-actions">
            <Button variant="secondary" busy={s.savedTesting} onClick={() => void a.testSaved()}>
              Test print
            </Button>
            <Button variant="quiet" onClick={() => a.remove()}>
              Remove
            </Button>
          </div>
        </section>
      ) : null}

      <section className="printer-card" aria-label="Finder">
        <h2>{s.saved ? "Change printer" : "Add a printer"}</h2>
        {shownKinds.length > 1 ? (
          <div className="printer-kinds" role="radiogroup" aria-label="Connection">
            <span>Connection</span>
            {shownKinds.map((k) => (
              <Button key={k} variant={s.kind === k ? "primary" : "secondary"} role="radio" aria-checked={s.kind === k} onClick={() => a.setKind(k)}>
                {PRINTER_KIND_LABEL[k]}
              </Button>
            ))}
          </div>
        ) : null}
        <p className="printer-hint">{KIND_HINT[s.kind]}</p>
        <Button busy={s.searching} onClick={() => void a.search()}>
          {s.searching ? "Searching" : "Find printers"}
        </Button>

        {s.searched && !s.candidate ? (
          found.length === 0 ? (
            <p className="printer-empty">No printers found. Check the printer is on and connected, then search again.</p>
          ) : (
            <ul className="printer-options" aria-label="Printers found">
              {found.map((o) => (
                <li key={o.key}>
                  <button type="button" className={o.dimmed ? "printer-option dimmed" : "printer-option"} onClick={() => a.pick(o.pick)}>
                    <span className="printer-option-title">{o.title}</span>
                    <span className="printer-option-note">{o.note}</span>
                  </button>
                </li>
              ))}
            </ul>
          )
        ) : null}

        {s.kind === "network" && !s.candidate ? (
          <div className="printer-manual">
            <label>
              Or enter its IP address
              <input value={s.manualAddress} placeholder="192.168.1.50" onChange={(e) => a.setManualAddress(e.target.value)} />
            </label>
            <Button variant="secondary" disabled={!isUsableAddress(s.manualAddress)} onClick={() => a.pick(manualPick(s.manualAddress, s.saved?.paperMm ?? 80))}>
              Use
            </Button>
          </div>
        ) : null}
      </section>

      {s.candidate ? (
        <section className="printer-card" aria-label="Selected">
          <h2>Selected</h2>
          <PrinterHead p={s.candidate} />
          <PaperChoice value={s.candidate.paperMm} onChange={(mm) => a.setCandidatePaper(mm)} />
          <p>{s.tested ? "Did the test page print, with the dashes reaching both edges?" : "Print a test page to check it works."}</p>
          <div className="printer-actions">
            {s.tested ? <Button onClick={() => a.save()}>Yes, save printer</Button> : null}
            <Button variant={s.tested ? "secondary" : "primary"} busy={s.testing} onClick={() => void a.testCandidate()}>
              {s.tested ? "Print again" : "Test print"}
            </Button>
            <Button variant="quiet" onClick={() => a.cancelCandidate()}>
              Cancel
            </Button>
          </div>
        </section>
      ) : null}

      {s.error ? (
        // Brought into view: the button that failed may be far down the screen.
        <div className="printer-error" role="alert" ref={(el) => el?.scrollIntoView({ block: "nearest" })}>
          <p>{s.error.message}</p>
          {s.error.suggestNetwork ? (
            <Button variant="secondary" onClick={() => a.setKind("network")}>
              Set up a network printer instead
            </Button>
          ) : null}
        </div>
      ) : null}

      <Button variant="quiet" onClick={onBack}>
        Back to settings
      </Button>
    </main>
  );
}

export function PrinterScreen() {
  const state = usePrinterScreenStore();
  const navigate = useNavigate();
  useEffect(() => {
    void PrinterScreenActions.enter();
  }, []);
  return (
    <PrinterScreenView
      state={state}
      kinds={PrintHost.get()?.kinds ?? []}
      actions={PrinterScreenActions}
      onBack={() => navigate("/dashboard", { replace: true })}
    />
  );
}
