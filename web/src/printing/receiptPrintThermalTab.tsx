// The receipt dialog's Thermal tab (desktop runtime only): the till's printer and a "Print" button,
// or the way to set one up. The dialog closes through `onPrinted` once the receipt is out.
import { useEffect } from "react";
import { Button } from "../ui/Button";
import { savedPrinterProblem } from "./printerPrefs";
import type { ReceiptRecord } from "./receiptPrintDoc";
import { ThermalPrintActions, useThermalPrintStore, type ThermalPrintState } from "./receiptPrintActions";
import { PRINTER_KIND_LABEL } from "./receiptPrintPorts";

export interface ThermalTabViewProps {
  state: ThermalPrintState;
  onPrint(): void;
  /** Opens the printer screen ("Change", "Set up printer"). */
  onSetUp(): void;
}

export function ThermalTabView({ state, onPrint, onSetUp }: ThermalTabViewProps) {
  if (state.loading) return <p className="thermal-tab muted">Finding your printer</p>;
  const { printer } = state;
  if (!printer) {
    return (
      <div className="thermal-tab">
        <p>{savedPrinterProblem() ?? "No receipt printer is set up on this till."}</p>
        <Button variant="secondary" onClick={onSetUp}>
          Set up printer
        </Button>
      </div>
    );
  }
  return (
    <div className="thermal-tab">
      <div className="thermal-printer">
        <div>
          <div className="thermal-label">{printer.label}</div>
          <div className="muted">{`${PRINTER_KIND_LABEL[printer.target.kind]} · ${printer.paperMm}mm`}</div>
        </div>
        <Button variant="quiet" onClick={onSetUp}>
          Change
        </Button>
      </div>
      {state.error ? (
        <p className="thermal-error" role="alert">
          {state.error.message}
        </p>
      ) : null}
      <Button onClick={onPrint} busy={state.printing}>
        Print
      </Button>
    </div>
  );
}

export function ThermalPrintTab({ receipt, onPrinted, onSetUp }: { receipt: ReceiptRecord; onPrinted(): void; onSetUp(): void }) {
  const state = useThermalPrintStore();
  useEffect(() => {
    void ThermalPrintActions.load();
  }, []);
  return <ThermalTabView state={state} onPrint={() => void ThermalPrintActions.print(receipt, onPrinted)} onSetUp={onSetUp} />;
}
