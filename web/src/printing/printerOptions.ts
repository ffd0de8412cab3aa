// What the printer screen lists after a search, and the typed address it accepts.

import type { FoundBlePrinter, FoundNetworkPrinter, SpoolerPrinter } from "./printHost";
import type { PaperMm, PrinterKind, PrinterPref } from "./printerPrefs";

export interface PrinterOption {
  key: string;
  title: string;
  note: string;
  dimmed: boolean;
  pick: PrinterPref;
}

export const KIND_ORDER: PrinterKind[] = ["network", "ble", "usb"];
export const KIND_HINT: Record<PrinterKind, string> = {
  network: "Best choice. Connect the printer to the same Wi-Fi or router as this till.",
  ble: "Only if you have no network printer. Some Bluetooth printers can't be used.",
  usb: "Plug the printer into this computer.",
};

const ADDRESS = /^\d{1,3}(\.\d{1,3}){3}(:\d{1,5})?$/;

/** Four dotted groups of one to three digits, with an optional port. */
export function isUsableAddress(text: string): boolean {
  return ADDRESS.test(text.trim());
}

export function manualPick(text: string, paperMm: PaperMm): PrinterPref {
  const address = text.trim();
  return { target: { kind: "network", address }, label: address, paperMm };
}

/** Printers that answered the status probe first, the order otherwise kept. */
export function networkOptions(found: FoundNetworkPrinter[], paperMm: PaperMm): PrinterOption[] {
  const sorted = [...found.filter((p) => p.receiptPrinter), ...found.filter((p) => !p.receiptPrinter)];
  return sorted.map((p) => ({
    key: p.address,
    title: p.ip,
    note: p.receiptPrinter ? "Receipt printer" : "May not be a receipt printer",
    dimmed: !p.receiptPrinter,
    pick: { target: { kind: "network", address: p.address }, label: p.ip, paperMm },
  }));
}

export function bleOptions(found: FoundBlePrinter[], paperMm: PaperMm): PrinterOption[] {
  return found.map((p) => ({
    key: p.id,
    title: p.name || "Unnamed printer",
    note: p.rssi !== null && p.rssi < -80 ? "Weak signal, move closer" : "Bluetooth",
    dimmed: false,
    pick: { target: { kind: "ble", id: p.id }, label: p.name || "Bluetooth printer", paperMm },
  }));
}

export function usbOptions(found: SpoolerPrinter[], paperMm: PaperMm): PrinterOption[] {
  return found.map((p) => ({
    key: p.name,
    title: p.name,
    note: [p.port || "USB", ...(p.offline ? ["Offline"] : [])].join(" · "),
    dimmed: p.offline,
    pick: {
      target: { kind: "usb", name: p.name, vendorId: p.vendor_id, productId: p.product_id },
      label: p.name,
      paperMm,
    },
  }));
}
