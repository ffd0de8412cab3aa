// The one error of printing in the web application: whatever a print operation threw becomes a
// PrintFailure whose `message` is what the person reads (with the native detail in parentheses).
// Only the native side's printer failures are worded for people; anything else a print call throws
// (a script fault, an unknown code) reads as the plain "internal" sentence, its words kept as the
// failure's cause and written to the log.
import { log } from "../log";

export const KNOWN_NATIVE_CODES = [
  "invalid_document",
  "net_invalid_address",
  "net_unreachable",
  "net_refused",
  "interrupted",
  "paper_out",
  "cover_open",
  "printer_error",
  "ble_off",
  "ble_permission",
  "ble_not_found",
  "ble_unsupported",
  "ble_connect_failed",
  "ble_unavailable",
  "internal",
  "usb_failed",
  "not_supported",
] as const;

export type PrintFailureCode = (typeof KNOWN_NATIVE_CODES)[number] | "no_printer" | "paper_too_wide";

export const PRINT_FAILURE_TEXT = {
  noPrinter: "No receipt printer is set up. Add one in Settings → Printer.",
  notOnThisDevice: "Receipt printers work in the Brenvik desktop and mobile apps, not in the browser.",
  kindNotDriven: "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead.",
  internal: "Something went wrong while printing. Try again.",
} as const;

const KNOWN = new Set<string>(KNOWN_NATIVE_CODES);
const SUGGEST_NETWORK = new Set<string>(["ble_unsupported", "ble_unavailable"]);

export class PrintFailure extends Error {
  override readonly name = "PrintFailure";
  readonly code: PrintFailureCode;
  readonly detail: string | undefined;
  readonly suggestNetwork: boolean;

  constructor(code: PrintFailureCode, text: string, detail?: string, cause?: unknown) {
    const shown = readable(detail);
    super(shown === undefined ? text : `${text} (${shown})`, cause === undefined ? undefined : { cause });
    this.code = code;
    this.detail = shown;
    this.suggestNetwork = SUGGEST_NETWORK.has(code);
  }

  /** Never throws: a failure stays as it is, a native error keeps its code, anything else is "internal". */
  static from(error: unknown): PrintFailure {
    if (error instanceof PrintFailure) return error;
    if (typeof error === "object" && error !== null) {
      const { code, message, detail } = error as { code?: unknown; message?: unknown; detail?: unknown };
      const text = readable(message);
      if (typeof code === "string" && text !== undefined && KNOWN.has(code)) {
        return new PrintFailure(code as PrintFailureCode, text, typeof detail === "string" ? detail : undefined);
      }
    }
    log.warn("[PrintFailure] not a printer's own failure:", error);
    return new PrintFailure("internal", PRINT_FAILURE_TEXT.internal, undefined, error);
  }

  static noPrinter(): PrintFailure {
    return new PrintFailure("no_printer", PRINT_FAILURE_TEXT.noPrinter);
  }

  static notOnThisDevice(): PrintFailure {
    return new PrintFailure("not_supported", PRINT_FAILURE_TEXT.notOnThisDevice);
  }

  static kindNotDriven(): PrintFailure {
    return new PrintFailure("not_supported", PRINT_FAILURE_TEXT.kindNotDriven);
  }
}

// What a text that stands for no value reads as once it has been through String() or JSON: a person
// would read "Try again. (null)".
const NO_VALUE = new Set(["", "null", "undefined", "{}", "[]", "true", "false", "NaN", "[object Object]"]);

/** A text worth showing a person, or undefined for blank text, anything not a text, and written-out emptiness. */
function readable(text: unknown): string | undefined {
  if (typeof text !== "string") return undefined;
  const trimmed = text.trim();
  return NO_VALUE.has(trimmed) ? undefined : trimmed;
}
