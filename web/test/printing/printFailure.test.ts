import { describe, expect, it } from "vitest";
import { KNOWN_NATIVE_CODES, PrintFailure } from "../../src/printing/printFailure";

// What the native printing commands answer for each code, placeholders filled as they fill them.
const NATIVE: Array<[string, string]> = [
  ["invalid_document", "The receipt could not be prepared (unknown block type \"poem\")."],
  ["net_invalid_address", "\"10.0.0\" is not a valid printer address. Enter it like 192.168.1.50."],
  ["net_unreachable", "Can't reach the printer at 127.0.0.9:9100. Check it is on and connected to the same network as this device."],
  ["net_refused", "127.0.0.9:9100 refused the connection. It may be busy with another till, or it is not a receipt printer."],
  ["interrupted", "Printing stopped partway. Check the printer before printing again."],
  ["paper_out", "The printer is out of paper."],
  ["cover_open", "The printer cover is open."],
  ["printer_error", "The printer reports an error. Turn it off and on, then try again."],
  ["ble_off", "Bluetooth is off. Turn it on and try again."],
  ["ble_permission", "Brenvik is not allowed to use Bluetooth. Allow it in Settings, then try again."],
  ["ble_not_found", "The Bluetooth printer was not found. Make sure it is on, nearby and not connected to another phone or till."],
  ["ble_unsupported", "This printer does not support Bluetooth LE printing, so Brenvik can't use it. Use a network (Wi-Fi or Ethernet) receipt printer instead."],
  ["ble_connect_failed", "Could not connect to the Bluetooth printer. Turn it off and on, keep it close, and try again."],
  ["ble_unavailable", "Bluetooth printing is not available on this device. Use a network (Wi-Fi or Ethernet) receipt printer instead."],
  ["internal", "Something went wrong while printing. Try again."],
  ["usb_failed", "CUPS could not print to this printer. Check it is on and that its driver is installed."],
  ["not_supported", "This device can't use that printer. Use a network (Wi-Fi or Ethernet) receipt printer instead."],
];

const said = (code: string) => NATIVE.find(([c]) => c === code)![1];

describe("PrintFailure.from", () => {
  it("covers every native code", () => {
    expect(NATIVE.map(([c]) => c).sort()).toEqual([...KNOWN_NATIVE_CODES].sort());
  });

  it.each(NATIVE)("%s keeps the native code and text, and offers a network printer only for the unusable Bluetooth cases", (code, message) => {
    const f = PrintFailure.from({ code, message });
    expect(f).toBeInstanceOf(PrintFailure);
    expect([f.name, f.code, f.message, f.detail]).toEqual(["PrintFailure", code, message, undefined]);
    expect(f.suggestNetwork).toBe(code === "ble_unsupported" || code === "ble_unavailable");
  });

  // The native detail is for the log: a person reads the code's sentence, or the cause the detail
  // names where the sentence does not say it.
  it.each<[string, string, string, string]>([
    ["net_refused", said("net_refused"), "Connection refused (os error 111)", said("net_refused")],
    ["usb_failed", "The printer \"Front\" was not found. It may have been removed or renamed.", "OpenPrinter, (null)", "The printer \"Front\" was not found. It may have been removed or renamed."],
    ["usb_failed", said("usb_failed"), "Print-Job, CUPS error 1030 (client-error-not-found)", "This computer no longer has that printer. It may have been removed or renamed. Choose it again in Settings → Printer."],
    ["usb_failed", said("usb_failed"), "WritePrinter, CUPS error 1282 (server-error-busy)", said("usb_failed")],
    ["internal", said("internal"), "std::bad_alloc", "The till ran out of memory while printing. Close other programs, then try again."],
    ["paper_out", "The printer is out of paper.", "Resource temporarily unavailable (os error 11), after 3 tries", "The printer is out of paper."],
  ])("%s with the detail %#: the sentence alone", (code, message, detail, shown) => {
    const f = PrintFailure.from({ code, message, detail });
    expect([f.code, f.message, f.detail]).toEqual([code, shown, detail]);
  });

  // Only the native side's printer failures are worded for people: anything else a print call throws
  // reads as the plain sentence, and its own words stay with the failure (its cause) for the log.
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each<[string, unknown]>([
    ["a script fault while laying a label out", new TypeError("Cannot read properties of undefined (reading 'width')")],
    ["a bad number", new RangeError("toFixed() digits argument must be between 0 and 100")],
    ["text that is not JSON", new SyntaxError("Unexpected token '<', \"<html>\" is not valid JSON")],
    ["a name that does not exist", new ReferenceError("printer is not defined")],
    ["an unrecognised code", { code: "jam", message: "Paper jam" }],
    ["a known code without a text message", { code: "paper_out" }],
    ["a thrown text", "socket closed"],
    ["an empty text", ""],
    ["an Error", new Error("bridge gone")],
    ["an Error without a message", new Error("")],
    ["an empty object", {}],
    ["what JSON cannot write", circular],
    ["nothing", undefined],
  ])("turns %s into internal, its words kept out of the sentence", (_l, thrown) => {
    const f = PrintFailure.from(thrown);
    expect([f.code, f.message, f.detail]).toEqual(["internal", "Something went wrong while printing. Try again.", undefined]);
    expect(f.cause).toBe(thrown);
  });

  // Whatever a print call threw, the sentence a person reads never carries a value written out.
  it("never shows (null), undefined or [object Object], whatever was thrown", () => {
    const thrown: unknown[] = [
      null, undefined, false, true, 0, NaN, "", "  ", "null", "undefined", "[object Object]", {}, [], { message: null }, { message: {} },
      new Error("undefined"), new Error("null"), new Error(String({})), new Error(""), Object.create(null), Symbol("x"),
      { code: "paper_out", message: "The printer is out of paper.", detail: null },
      { code: "paper_out", message: "The printer is out of paper.", detail: "undefined" },
      { code: "paper_out", message: "The printer is out of paper.", detail: " null " },
      { code: "paper_out", message: "The printer is out of paper.", detail: "[object Object]" },
      { code: "paper_out", message: "undefined" }, { code: "paper_out", message: "" }, { code: "paper_out", message: null },
      ...NATIVE.map(([code, message]) => ({ code, message, detail: "" })),
      PrintFailure.noPrinter(), PrintFailure.notOnThisDevice(), PrintFailure.kindNotDriven(),
    ];
    const texts = thrown.map((t) => PrintFailure.from(t).message);
    expect(texts.filter((t) => /\bnull\b|undefined|\[object Object\]|\(\s*\)|^\s*$/.test(t))).toEqual([]);
    expect(PrintFailure.from(null).message).toBe("Something went wrong while printing. Try again.");
    expect(PrintFailure.from({ code: "paper_out", message: "undefined" }).code).toBe("internal");
  });

  it("passes a failure through unchanged, even one no native side makes", () => {
    const f = PrintFailure.noPrinter();
    expect(PrintFailure.from(f)).toBe(f);
    expect([f.code, f.message]).toEqual(["no_printer", "No receipt printer is set up. Add one in Settings → Printer."]);
    expect(PrintFailure.notOnThisDevice().message).toBe("Receipt printers work in the Brenvik desktop and mobile apps, not in the browser.");
  });
});
