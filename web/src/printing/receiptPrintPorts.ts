// Where receipt printing meets the rest of the till: the print host and the saved printer (printer
// preferences), the failure type, the shop's settings and logo, and the media cache. The shop's
// settings and logo key are read from the till's loaded shop; the dashboard wires the rest in once
// with `ReceiptPrintPorts.configure`. Until then there is no print host, so every print fails as
// "not on this device". Thread rule: the web view's one thread; the ports object lives as long as
// the page.
import { useStartupStore } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import { TillShop } from "../identity/tillShop";
import type { PrintDoc } from "./documentPrintBlocks";
import type { PrinterPref, PrinterTarget } from "./printerPrefs";

export type { PrinterKind, PrinterTarget } from "./printerPrefs";
export type PrinterPreference = PrinterPref;

export interface PrintHostPort {
  kinds: readonly string[];
  /** printer_print on the desktop: the target and the document as JSON text. */
  print(target: PrinterTarget, doc: string): Promise<unknown>;
}

/** What the user reads of a failed print; `from` never throws and passes a failure through unchanged. */
export interface PrintFailureLike extends Error {
  code: string;
  suggestNetwork?: boolean;
}

export interface PrintFailurePort {
  from(e: unknown): PrintFailureLike;
  noPrinter(): PrintFailureLike;
  notOnThisDevice(): PrintFailureLike;
  /** A printer of a kind this device's host cannot drive. */
  kindNotDriven(): PrintFailureLike;
}

export interface ReceiptPrintPortSet {
  host(): PrintHostPort | null;
  /** The saved preference, else the one migrated from the old keys; null when neither. */
  savedPrinter(): Promise<PrinterPreference | null>;
  failure: PrintFailurePort;
  /** The shop settings' raw `receipt_config` and `receipt_footer`; null when none are loaded. */
  shopSettings(): { receipt_config?: unknown; receipt_footer?: string | null } | null;
  shopLogoKey(): string | null;
  /** The logo's remote address for a media variant. */
  logoUrl(key: string, variant: "thumb" | "small"): string;
  /** The media cache's answer for the shop logo: its local address when cached. */
  resolveLogo(key: string, variant: "thumb" | "small", remoteUrl: string): Promise<{ localPath: string | null }>;
  /** printer_load_image: the picture's bytes as Base64. */
  loadImage(url: string): Promise<string>;
  /** The test page for a printer. */
  testPage(printer: PrinterPreference): PrintDoc;
}

function fixedFailure(code: string, message: string): PrintFailureLike {
  return Object.assign(new Error(message), { name: "PrintFailure", code, suggestNetwork: false });
}

const UNWIRED: ReceiptPrintPortSet = {
  host: () => null,
  savedPrinter: async () => null,
  failure: {
    from: (e) =>
      e instanceof Error && typeof (e as PrintFailureLike).code === "string"
        ? (e as PrintFailureLike)
        : fixedFailure("internal", "Something went wrong while printing. Try again."),
    noPrinter: () => fixedFailure("no_printer", "No receipt printer is set up. Add one in Settings → Printer."),
    notOnThisDevice: () =>
      fixedFailure("not_supported", "Receipt printers work in the Brenvik desktop and mobile apps, not in the browser."),
    kindNotDriven: () => fixedFailure("not_supported", NOT_SUPPORTED_KIND),
  },
  // The shop's settings row as the paired till or the signed-in dashboard loaded it, and the selected
  // shop's logo.
  shopSettings: () => {
    const row = TillShop.data()?.settings ?? useStartupStore.getState().data?.settings;
    if (!row) return null;
    return { receipt_config: row.receipt_config, receipt_footer: typeof row.receipt_footer === "string" ? row.receipt_footer : null };
  },
  shopLogoKey: () => {
    const key = useShopStore.getState().shop?.logo_key;
    return typeof key === "string" && key !== "" ? key : null;
  },
  logoUrl: () => "",
  resolveLogo: async () => ({ localPath: null }),
  loadImage: async () => {
    throw new Error("no image loader");
  },
  testPage: (p) => ({ paperMm: p.paperMm, blocks: [] }),
};

let ports: ReceiptPrintPortSet = UNWIRED;

export const ReceiptPrintPorts = {
  get: (): ReceiptPrintPortSet => ports,
  /** Replaces the given ports; the rest stay as they are. */
  configure(p: Partial<ReceiptPrintPortSet>): void {
    ports = { ...ports, ...p };
  },
  reset(): void {
    ports = UNWIRED;
  },
};

export { PRINTER_KIND_LABEL } from "./printerPrefs";

export const NOT_SUPPORTED_KIND = "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead.";
