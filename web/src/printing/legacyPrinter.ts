// Older versions kept only a spooler printer's name and a width under two keys of their own. The first
// read that finds no preference turns them into one, once.

import { log } from "../log";
import { PrintHost } from "./printHost";
import { PrinterPrefs, printerStorage, type PrinterPref } from "./printerPrefs";

export const LEGACY_NAME_KEY = "brenvik_thermal_printer_name";
export const LEGACY_WIDTH_KEY = "brenvik_thermal_paper_width";

export async function migrateLegacyPrinter(): Promise<PrinterPref | null> {
  try {
    const host = PrintHost.get();
    const storage = printerStorage();
    const name = storage?.getItem(LEGACY_NAME_KEY) ?? null;
    if (!host || !storage || name === null) return null;
    const match = (await host.listUsb()).find((p) => p.name === name);
    if (!match) return null;
    const pref: PrinterPref = {
      target: { kind: "usb", name: match.name, vendorId: match.vendor_id, productId: match.product_id },
      label: match.name,
      paperMm: storage.getItem(LEGACY_WIDTH_KEY) === "58" ? 58 : 80,
    };
    PrinterPrefs.set(pref);
    storage.removeItem(LEGACY_NAME_KEY);
    storage.removeItem(LEGACY_WIDTH_KEY);
    return pref;
  } catch (error) {
    log.error("LegacyPrinter.migrate", error);
    return null;
  }
}

/** The till's printer: the saved preference, else what the legacy keys become. */
export async function savedPrinter(): Promise<PrinterPref | null> {
  return PrinterPrefs.get() ?? (await migrateLegacyPrinter());
}
