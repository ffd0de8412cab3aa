// "Receipt": how to give the customer the receipt when no default method could. Page thread. The
// thermal tab's printer comes from the print host through `ReceiptPrinter`.
import { useState } from "react";
import { Button } from "../ui/Button";
import { savedPrinterProblem } from "../printing/printerPrefs";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import type { ReceiptSnapshot } from "./checkoutSale";
import { ReceiptEmail, ReceiptPrefsRepo, type EmailOutcome, type ReceiptMethod, type ReceiptPrinter } from "./checkoutReceipt";
import "./paySheet.css";

export const NO_PRINTER_TEXT = "No receipt printer is set up on this till.";
const TABS: { method: ReceiptMethod; label: string }[] = [
  { method: "email", label: "Email" },
  { method: "pdf", label: "PDF" },
  { method: "thermal", label: "Thermal" },
];

/** The tab the dialog opens on: the default method, else e-mail when the customer has an address, else PDF. */
export function firstReceiptTab(method: ReceiptMethod | null, customerEmail: string | null | undefined): ReceiptMethod {
  return method ?? (customerEmail ? "email" : "pdf");
}

export interface ReceiptDialogProps {
  snapshot: ReceiptSnapshot;
  defaultMethod: ReceiptMethod | null;
  printer: ReceiptPrinter | null;
  printerName: string | null;
  sendEmail(snapshot: ReceiptSnapshot, address: string): Promise<EmailOutcome>;
  pdf(snapshot: ReceiptSnapshot): Promise<unknown>;
  setUpPrinter(): void;
  /** The closing button's text: "Skip" after a sale; a reprint names it otherwise. */
  dismissLabel?: string;
  /** Closed by the closing button, Escape or a success. */
  onClose(): void;
  /** The change still to give for the sale just made: the question covers the note that says it. */
  change?: string | null;
}

export function ReceiptDialog(p: ReceiptDialogProps) {
  const [tab, setTab] = useState<ReceiptMethod>(firstReceiptTab(p.defaultMethod, p.snapshot.customer_email));
  const [address, setAddress] = useState(p.snapshot.customer_email ?? "");
  const [always, setAlways] = useState(false);
  const [busy, setBusy] = useState(false);

  const run = async (method: ReceiptMethod, act: () => Promise<{ ok: boolean; text: string | null }>) => {
    setBusy(true);
    try {
      const out = await act();
      if (out.text) showToast(out.text, out.ok ? "info" : "error");
      if (out.ok) {
        if (always) ReceiptPrefsRepo.setMethod(method);
        p.onClose();
      }
    } finally {
      setBusy(false);
    }
  };
  const failed = (text: string) => ({ ok: false, text });

  return (
    <Dialog
      title="Receipt"
      onDismiss={p.onClose}
      actions={
        <>
          <label>
            <input type="checkbox" checked={always} onChange={(e) => setAlways(e.target.checked)} /> Always do this
          </label>
          <Button variant="quiet" onClick={p.onClose}>{p.dismissLabel ?? "Skip"}</Button>
        </>
      }
    >
      {p.change ? (
        <p className="receipt-change">
          Give change <strong>{p.change}</strong>
        </p>
      ) : null}
      <div className="receipt-tabs" role="tablist">
        {TABS.map((t) => (
          <Button key={t.method} role="tab" aria-selected={tab === t.method} variant={tab === t.method ? "primary" : "quiet"} onClick={() => setTab(t.method)}>
            {t.label}
          </Button>
        ))}
      </div>
      {tab === "email" ? (
        <div>
          <input type="email" aria-label="Email address" value={address} placeholder="customer@example.com" onChange={(e) => setAddress(e.target.value)} />
          <Button busy={busy} disabled={!ReceiptEmail.isValid(address)} onClick={() => run("email", () => p.sendEmail(p.snapshot, address))}>Send</Button>
        </div>
      ) : null}
      {tab === "pdf" ? (
        <Button busy={busy} onClick={() => run("pdf", () => p.pdf(p.snapshot).then(() => ({ ok: true, text: null }), () => failed("Failed to open print dialog.")))}>Print</Button>
      ) : null}
      {tab === "thermal" ? (
        p.printer && p.printerName ? (
          <div>
            <span>{p.printerName}</span>
            <Button variant="quiet" onClick={p.setUpPrinter}>Change</Button>
            <Button busy={busy} onClick={() => run("thermal", () => p.printer!.print(p.snapshot).then(() => ({ ok: true, text: null }), (e) => failed(p.printer!.failureText(e))))}>Print</Button>
          </div>
        ) : (
          <div>
            <p>{savedPrinterProblem() ?? NO_PRINTER_TEXT}</p>
            <Button onClick={p.setUpPrinter}>Set up printer</Button>
          </div>
        )
      ) : null}
    </Dialog>
  );
}
