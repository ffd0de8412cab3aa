// The slot through which the web application reaches this device's printers. Empty until the
// signed-in dashboard configures it; without a host every print fails as not on this device.
// The host keeps no queue: each print is one native call, and calls from two screens run side by side.

import { bridge } from "../native/bridge";
import type { PrinterKind, PrinterTarget } from "./printerPrefs";

export interface FoundNetworkPrinter {
  address: string;
  ip: string;
  receiptPrinter: boolean;
}

export interface FoundBlePrinter {
  id: string;
  name: string;
  rssi: number | null;
}

export interface SpoolerPrinter {
  name: string;
  vendor_id: number | null;
  product_id: number | null;
  port: string | null;
  offline: boolean;
}

export type NetworkStatus = "ready" | "unknown" | "paperOut" | "coverOpen" | "fault";

export interface PrintHostOps {
  kinds: PrinterKind[];
  print(target: PrinterTarget, doc: string): Promise<void>;
  findNetwork(): Promise<FoundNetworkPrinter[]>;
  checkNetwork(address: string): Promise<NetworkStatus>;
  findBle(): Promise<FoundBlePrinter[]>;
  listUsb(): Promise<SpoolerPrinter[]>;
}

let current: PrintHostOps | null = null;

export const PrintHost = {
  configure(host: PrintHostOps | null): void {
    current = host;
  },
  get(): PrintHostOps | null {
    return current;
  },
};

/** The desktop's host: the native printing commands, or null outside the desktop shell. */
export function desktopPrintHost(): PrintHostOps | null {
  if (!bridge()) return null;
  // Looked up per call, so a shell replaced in tests is the one asked.
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) => {
    const b = bridge();
    if (!b) return Promise.reject(new Error(`native command ${cmd} needs the desktop shell`));
    return b.invoke(cmd, args) as Promise<T>;
  };
  return {
    kinds: ["network", "ble", "usb"],
    print: async (target, doc) => {
      await call<null>("printer_print", { target, doc });
    },
    findNetwork: () => call<FoundNetworkPrinter[]>("printer_find_network"),
    checkNetwork: (address) => call<NetworkStatus>("printer_check_network", { address }),
    findBle: () => call<FoundBlePrinter[]>("printer_find_ble"),
    listUsb: () => call<SpoolerPrinter[]>("list_printers"),
  };
}

/** Configures the desktop host once; later calls leave it alone. */
export function configureDesktopPrintHost(): void {
  if (!current) current = desktopPrintHost();
}
