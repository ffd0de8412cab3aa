// The one error of printing in the web application: whatever a print operation threw becomes a
// PrintFailure whose `message` is what the person reads; the native detail (a system error, the
// spooler's status) stays in `detail` and goes to the log, never into the sentence.
// Only the native side's printer failures are worded for people; anything else a print call throws
// (a script fault, an unknown code) reads as the plain "internal" sentence, its words kept as the
// failure's cause and written to the log.
import { log } from "../log";
import { savedPrinterProblem } from "./printerPrefs";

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

export type PrintFailureCode = (typeof KNOWN_NATIVE_CODES)[number] | "no_printer" | "paper_width" | "paper_too_wide";

export const PRINT_FAILURE_TEXT = {
  noPrinter: "No receipt printer is set up. Add one in Settings → Printer.",
  notOnThisDevice: "Receipt printers work in the Brenvik desktop and mobile apps, not in the browser.",
  kindNotDriven: "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead.",
  internal: "Something went wrong while printing. Try again.",
  outOfMemory: "The till ran out of memory while printing. Close other programs, then try again.",
  notOnSpooler: "This computer no longer has that printer. It may have been removed or renamed. Choose it again in Settings → Printer.",
} as const;

// Causes only the native detail names, whatever the code's own sentence says: a person reads these.
const KNOWN_DETAILS: readonly (readonly [RegExp, string])[] = [
  [/bad_alloc|out of memory|cannot allocate memory/i, PRINT_FAILURE_TEXT.outOfMemory],
  [/CUPS error \d+ \(client-error-not-found\)/i, PRINT_FAILURE_TEXT.notOnSpooler],
];

const KNOWN = new Set<string>(KNOWN_NATIVE_CODES);
const SUGGEST_NETWORK = new Set<string>(["ble_unsupported", "ble_unavailable"]);

export class PrintFailure extends Error {
  override readonly name = "PrintFailure";
  readonly code: PrintFailureCode;
  readonly detail: string | undefined;
  readonly suggestNetwork: boolean;

  constructor(code: PrintFailureCode, text: string, detail?: string, cause?: unknown) {
    super(text, cause === undefined ? undefined : { cause });
    this.code = code;
    this.detail = readable(detail);
    this.suggestNetwork = SUGGEST_NETWORK.has(code);
  }

  /** Never throws: a failure stays as it is, a native error keeps its code, anything else is "internal". */
  static from(error: unknown): PrintFailure {
    if (error instanceof PrintFailure) return error;
    if (typeof error === "object" && error !== null) {
      const { code, message, detail } = error as { code?: unknown; message?: unknown; detail?: unknown };
      const text = readable(message);
      if (typeof code === "string" && text !== undefined && KNOWN.has(code)) {
        const told = readable(detail);
        if (told !== undefined) log.warn("[PrintFailure]", code, told);
        const known = told === undefined ? undefined : KNOWN_DETAILS.find(([words]) => words.test(told));
        return new PrintFailure(code as PrintFailureCode, known ? known[1] : text, told);
      }
    }
    log.warn("[PrintFailure] not a printer's own failure:", error);
    return new PrintFailure("internal", PRINT_FAILURE_TEXT.internal, undefined, error);
  }

  /** No usable printer is saved; one saved with a paper width this till cannot print on says so. */
  static noPrinter(): PrintFailure {
    const problem = savedPrinterProblem();
    if (problem !== null) return new PrintFailure("paper_width", problem);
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
