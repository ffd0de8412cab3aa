import { vi } from "vitest";
import type { PrintHostOps } from "../../src/printing/printHost";
import type { KeyValueStore } from "../../src/printing/printerPrefs";

export function memoryStorage(seed: Record<string, string> = {}): KeyValueStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(seed));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

export function fakeHost(over: Partial<PrintHostOps> = {}): PrintHostOps {
  return {
    kinds: ["network", "ble", "usb"],
    print: vi.fn(async () => {}),
    findNetwork: vi.fn(async () => []),
    checkNetwork: vi.fn(async () => "ready" as const),
    findBle: vi.fn(async () => []),
    listUsb: vi.fn(async () => []),
    ...over,
  };
}
