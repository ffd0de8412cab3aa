// The pole display's settings as this till keeps them, in the web view's local storage (they belong
// to the device, not to a shop), and the profile the native writer is sent with every call.
import type { KeyValue } from "../staff/webStorage";

export interface PoleDisplayConfig {
  /** As `list_serial_ports` names it; empty for no port. */
  port_name: string;
  baud_rate: number;
  line_width: number;
  line_count: number;
  /** Hexadecimal bytes, comma-separated ("1B,40"). */
  clear_command: string;
  line_break_command: string;
  enabled: boolean;
}

export const DEFAULT_POLE_DISPLAY_CONFIG: Readonly<PoleDisplayConfig> = Object.freeze({
  port_name: "",
  baud_rate: 9600,
  line_width: 20,
  line_count: 2,
  clear_command: "0C",
  line_break_command: "0D",
  enabled: false,
});

export const POLE_DISPLAY_CONFIG_KEY = "brenvik_pole_display_config";

/** What `write_pole_display` and `test_pole_display` take as `profile`. */
export interface PoleDisplayProfile {
  port_name: string;
  baud_rate: number;
  line_width: number;
  line_count: number;
  clear_command: number[];
  line_break_command: number[];
  enabled: boolean;
}

/** The part of the Web Storage interface the settings use; tests give a map-backed one. */
export type PoleDisplayStorage = KeyValue;

let storageOverride: PoleDisplayStorage | null = null;

export function setPoleDisplayStorageForTests(storage: PoleDisplayStorage | null): void {
  storageOverride = storage;
}

function storage(): PoleDisplayStorage {
  if (storageOverride) return storageOverride;
  if (typeof localStorage === "undefined") throw new Error("local storage is not available");
  return localStorage;
}

export const PoleDisplayPrefs = {
  /** The stored settings over the defaults; the defaults when nothing readable is stored. */
  load(): PoleDisplayConfig {
    try {
      const text = storage().getItem(POLE_DISPLAY_CONFIG_KEY);
      const stored: unknown = text === null ? null : JSON.parse(text);
      if (typeof stored === "object" && stored !== null && !Array.isArray(stored)) {
        return { ...DEFAULT_POLE_DISPLAY_CONFIG, ...(stored as Partial<PoleDisplayConfig>) };
      }
    } catch {
      // Unreadable settings read as none.
    }
    return { ...DEFAULT_POLE_DISPLAY_CONFIG };
  },

  /** Throws when the storage refuses the write: the settings page says it was not saved. */
  save(config: PoleDisplayConfig): void {
    storage().setItem(POLE_DISPLAY_CONFIG_KEY, JSON.stringify(config));
  },

  clear(): void {
    storage().removeItem(POLE_DISPLAY_CONFIG_KEY);
  },
};

/** "1B,40" as [27, 64]: each comma-separated piece read from its leading hexadecimal digits; pieces without any are dropped. */
export function commandBytes(text: string): number[] {
  const bytes: number[] = [];
  for (const piece of text.split(",")) {
    const digits = /^[0-9a-f]+/i.exec(piece.trim());
    if (digits) bytes.push(parseInt(digits[0], 16));
  }
  return bytes;
}

export function profileOf(config: PoleDisplayConfig): PoleDisplayProfile {
  return {
    port_name: config.port_name.startsWith("/dev/tty.") ? "/dev/cu." + config.port_name.slice("/dev/tty.".length) : config.port_name,
    baud_rate: config.baud_rate,
    line_width: config.line_width,
    line_count: config.line_count,
    clear_command: commandBytes(config.clear_command),
    line_break_command: commandBytes(config.line_break_command),
    enabled: config.enabled,
  };
}
