// This till's receipt printer, kept in the web view's local storage. It belongs to the device, not
// to a shop or a person, so every shop used on the till prints to the same printer.

export type PrinterKind = "network" | "ble" | "usb";

export type PrinterTarget =
  | { kind: "network"; address: string }
  | { kind: "ble"; id: string }
  | { kind: "usb"; name: string; vendorId: number | null; productId: number | null };

export type PaperMm = 58 | 80;

export interface PrinterPref {
  target: PrinterTarget;
  label: string;
  paperMm: PaperMm;
  labelOffsetMm?: number;
}

export const PRINTER_PREF_KEY = "brenvik_receipt_printer_v1";
export const PRINTER_KIND_LABEL: Record<PrinterKind, string> = { network: "Network", ble: "Bluetooth", usb: "USB" };

/** The part of the Web Storage interface the preference uses; tests give a map-backed one. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

let storeOverride: KeyValueStore | null = null;

export function setPrinterStorageForTests(store: KeyValueStore | null): void {
  storeOverride = store;
}

export function printerStorage(): KeyValueStore | null {
  if (storeOverride) return storeOverride;
  return typeof localStorage === "undefined" ? null : localStorage;
}

function validTarget(t: unknown): t is PrinterTarget {
  if (typeof t !== "object" || t === null) return false;
  const o = t as Record<string, unknown>;
  switch (o.kind) {
    case "network":
      return typeof o.address === "string" && o.address !== "";
    case "ble":
      return typeof o.id === "string" && o.id !== "";
    case "usb":
      return typeof o.name === "string";
    default:
      return false;
  }
}

function validPref(v: unknown): v is PrinterPref {
  if (typeof v !== "object" || v === null) return false;
  const o = v as Record<string, unknown>;
  return typeof o.label === "string" && (o.paperMm === 58 || o.paperMm === 80) && validTarget(o.target);
}

/** "Network · 80mm": the detail line under a printer's label. */
export function printerDetail(p: PrinterPref): string {
  return `${PRINTER_KIND_LABEL[p.target.kind]} · ${p.paperMm}mm`;
}

/**
 * What a person reads of a saved printer this till cannot print to although one is saved: its paper
 * width is not 58 or 80 mm (an older version's or a hand-edited record). Null when the saved printer
 * is usable or none is saved.
 */
export function savedPrinterProblem(): string | null {
  try {
    const text = printerStorage()?.getItem(PRINTER_PREF_KEY);
    if (!text) return null;
    const value: unknown = JSON.parse(text);
    if (validPref(value) || typeof value !== "object" || value === null || !validTarget((value as { target?: unknown }).target)) return null;
    const label = (value as { label?: unknown }).label;
    const named = typeof label === "string" && label.trim() !== "" ? `"${label.trim()}"` : "this till's printer";
    return `The paper width saved for ${named} is not one this till prints on (58 or 80 mm). Set the printer up again in Settings → Printer.`;
  } catch {
    return null;
  }
}

export const PrinterPrefs = {
  /** The stored preference when it is valid; any read or parse failure reads as no printer. */
  get(): PrinterPref | null {
    try {
      const text = printerStorage()?.getItem(PRINTER_PREF_KEY);
      if (!text) return null;
      const value: unknown = JSON.parse(text);
      return validPref(value) ? value : null;
    } catch {
      return null;
    }
  },

  set(pref: PrinterPref): void {
    printerStorage()?.setItem(PRINTER_PREF_KEY, JSON.stringify(pref));
  },

  setPaper(paperMm: PaperMm): void {
    const pref = PrinterPrefs.get();
    if (pref) PrinterPrefs.set({ ...pref, paperMm });
  },

  setLabelOffset(value: number | null | undefined): void {
    const pref = PrinterPrefs.get();
    if (!pref) return;
    if (value === null || value === undefined) {
      const { labelOffsetMm: _dropped, ...rest } = pref;
      PrinterPrefs.set(rest);
      return;
    }
    PrinterPrefs.set({ ...pref, labelOffsetMm: PrinterPrefs.labelOffset(value) ?? 0 });
  },

  /** A finite number rounded and clamped to 0..60; anything else is undefined. */
  labelOffset(value: unknown): number | undefined {
    if (typeof value !== "number" || !Number.isFinite(value)) return undefined;
    return Math.min(60, Math.max(0, Math.round(value)));
  },

  clear(): void {
    printerStorage()?.removeItem(PRINTER_PREF_KEY);
  },
};
