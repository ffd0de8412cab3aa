import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../src/native/bridge";
import { DEFAULT_POLE_DISPLAY_CONFIG, POLE_DISPLAY_CONFIG_KEY, setPoleDisplayStorageForTests } from "../../src/displays/poleDisplayConfig";
import { NOT_ON_DESKTOP_TEXT, PoleDisplayInvoker } from "../../src/displays/poleDisplayInvoker";
import { PoleDisplaySectionView, portOptions } from "../../src/displays/PoleDisplaySection";
import { buildInitialPoleDisplayStore, PoleDisplayHandler, PoleDisplaySettingsActions, usePoleDisplaySettingsStore } from "../../src/displays/poleDisplaySettings";
import { usePoleDisplayStore } from "../../src/displays/poleDisplayStore";
import { poleTestFailure } from "../../src/displays/poleDisplayTestFailure";
import { useToastStore } from "../../src/ui/toast";
import { memoryStorage, poleShell } from "./poleFakes";

const S = () => usePoleDisplaySettingsStore.getState();
const toasts = () => useToastStore.getState().toasts.map((t) => [t.text, t.tone]);

beforeEach(() => {
  usePoleDisplaySettingsStore.setState(buildInitialPoleDisplayStore());
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  setBridgeForTests(null);
  setPoleDisplayStorageForTests(null);
  vi.useRealTimers();
});

describe("the test's failure message", () => {
  const busy = " is being used by another app. Close other POS or serial apps, then try again.";
  it.each<[string, unknown, string, string]>([
    ["a missing device", "Cannot open /dev/ttyUSB0: No such file or directory", "/dev/ttyUSB0", "/dev/ttyUSB0 isn't connected. Plug the display in, press refresh and pick its port again."],
    ["a port held by another program", "Cannot open /dev/ttyUSB0: Device or resource busy", "/dev/ttyUSB0", "/dev/ttyUSB0" + busy],
    ["access denied, in any case", new Error("Cannot open COM7: ACCESS IS DENIED."), "COM7", "COM7" + busy],
    [
      "a port this user may not open",
      "Cannot open /dev/ttyS0: Permission denied",
      "/dev/ttyS0",
      '/dev/ttyS0 can\'t be opened by this user. Ask whoever looks after this computer to add you to the group that may use serial ports ("dialout" on Debian), then sign out of the computer and back in.',
    ],
    ["a display that takes nothing", "Write line 0 failed: Connection timed out", "/dev/ttyUSB0", "The display on /dev/ttyUSB0 didn't take the data. Check its cable and power."],
    ["no port in the form", "Cannot open : No such file or directory", "", "This port isn't connected. Plug the display in, press refresh and pick its port again."],
    ["anything else", "Display task failed: boom", "/dev/ttyUSB0", "The display test failed."],
  ])("%s", (_, error, port, message) => {
    const failure = poleTestFailure(error, port);
    expect(failure.message).toBe(message);
    expect(failure.description).toBe(error instanceof Error ? error.message : error);
  });

  it("describes an empty error and an object error by their text", () => {
    expect(poleTestFailure("", "COM3")).toEqual({ message: "The display test failed.", description: "No error text came back." });
    expect(poleTestFailure({ code: 5 }, "COM3").description).toBe('{"code":5}');
  });
});

describe("the port list", () => {
  it("offers a saved port that is no longer listed, marked as saved", () => {
    const ports = [{ name: "/dev/ttyUSB0", label: "/dev/ttyUSB0 (USB Serial)" }];
    expect(portOptions(ports, "/dev/ttyUSB1").map((o) => o.label)).toEqual(["Select a port", "/dev/ttyUSB0 (USB Serial)", "/dev/ttyUSB1 (saved)"]);
    expect(portOptions(ports, "/dev/ttyUSB0")).toHaveLength(2);
  });

  it("lists a device once under its call-out name, and nothing when the listing fails or off the desktop", async () => {
    poleShell(() => [
      { name: "/dev/tty.usbserial-1", label: "a" },
      { name: "/dev/cu.usbserial-1", label: "b" },
      { name: "/dev/tty.solo", label: "c" },
      { name: "/dev/ttyUSB0", label: "d" },
    ]);
    expect((await PoleDisplayInvoker.listPorts()).map((p) => p.label)).toEqual(["b", "c", "d"]);
    poleShell(() => {
      throw "enumeration failed";
    });
    expect(await PoleDisplayInvoker.listPorts()).toEqual([]);
    setBridgeForTests(null);
    expect(await PoleDisplayInvoker.listPorts()).toEqual([]);
  });
});

describe("the section", () => {
  const html = () => renderToStaticMarkup(createElement(PoleDisplaySectionView, { state: S(), actions: PoleDisplaySettingsActions, handler: PoleDisplayHandler }));
  const disabled = (label: string) =>
    [...html().matchAll(/<button([^>]*)>(.*?)<\/button>/g)].find((m) => m[2]!.replace(/<[^>]+>/g, "") === label)?.[1]!.includes('disabled=""');

  it("disables Test until a port is chosen, and shows the default speed", () => {
    expect(disabled("Test")).toBe(true);
    PoleDisplaySettingsActions.setFormField("port_name", "/dev/ttyUSB0");
    expect(disabled("Test")).toBe(false);
    expect(html()).toContain(">9600 (default)</option>");
    expect(html()).not.toContain("Clear (hex, default 0C)");
    PoleDisplaySettingsActions.toggleAdvanced();
    expect(html()).toContain("Clear (hex, default 0C)");
  });

  // The size boxes keep what was typed; a size the display cannot have is refused beside its box and
  // holds Test and Save back, where an emptied box once read as 0 and letters as nothing.
  it.each([
    ["line_width", "24", 24, null],
    ["line_width", "", 20, "Use a whole number from 10 to 40"],
    ["line_width", "2O", 20, "Use a whole number from 10 to 40"],
    ["line_width", "99", 20, "Use a whole number from 10 to 40"],
    ["line_count", "4", 4, null],
    ["line_count", "0", 2, "Use a whole number from 1 to 4"],
  ] as const)("%s typed %j: the form holds %d, said %j", (key, text, held, said) => {
    PoleDisplaySettingsActions.setFormField("port_name", "/dev/ttyUSB0");
    PoleDisplaySettingsActions.typeSize(key, text);
    expect(S().form[key]).toBe(held);
    expect(html()).toContain(`value="${text}"`);
    expect([...html().matchAll(/class="pole-refusal"[^>]*>([^<]+)</g)].map((m) => m[1])).toEqual(said ? [said] : []);
    expect([disabled("Test"), disabled("Save")]).toEqual([said !== null, said !== null]);
  });

  it("tests the form as it stands and says the display responded", async () => {
    const shell = poleShell();
    PoleDisplaySettingsActions.setFormField("port_name", "/dev/pts/4");
    PoleDisplaySettingsActions.setFormField("line_break_command", "0A");
    await PoleDisplayHandler.testDisplay();
    expect(shell.calls).toEqual([{ cmd: "test_pole_display", profile: expect.objectContaining({ port_name: "/dev/pts/4", line_break_command: [10] }) }]);
    expect(toasts()).toEqual([["Display responded — test pattern sent", "info"]]);
    expect(S().isTesting).toBe(false);
  });

  it("shows a failed test's message and text for fifteen seconds", async () => {
    vi.useFakeTimers();
    poleShell(() => Promise.reject("Cannot open COM7: Access is denied."));
    PoleDisplaySettingsActions.setFormField("port_name", "COM7");
    await PoleDisplayHandler.testDisplay();
    expect(html()).toContain("COM7 is being used by another app. Close other POS or serial apps, then try again.");
    expect(html()).toContain("Cannot open COM7: Access is denied.");
    vi.advanceTimersByTime(14999);
    expect(S().testFailure).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(S().testFailure).toBeNull();
  });

  it("fails the test outside the desktop window", async () => {
    PoleDisplaySettingsActions.setFormField("port_name", "/dev/ttyUSB0");
    await PoleDisplayHandler.testDisplay();
    expect(S().testFailure).toEqual({ message: "The display test failed.", description: NOT_ON_DESKTOP_TEXT });
  });

  it("saves the form for the cart feed, or says it could not", () => {
    const storage = memoryStorage();
    setPoleDisplayStorageForTests(storage);
    const form = { ...DEFAULT_POLE_DISPLAY_CONFIG, enabled: true, port_name: "/dev/ttyUSB0", line_width: 16 };
    PoleDisplayHandler.saveConfig(form);
    expect(JSON.parse(storage.data.get(POLE_DISPLAY_CONFIG_KEY)!)).toEqual(form);
    expect(usePoleDisplayStore.getState().config).toEqual(form);

    setPoleDisplayStorageForTests({ ...storage, setItem: () => { throw new Error("QuotaExceededError"); } });
    PoleDisplayHandler.saveConfig({ ...form, line_width: 40 });
    expect(usePoleDisplayStore.getState().config.line_width).toBe(16);
    expect(toasts()).toEqual([["Customer display settings saved", "info"], ["Failed to save display settings", "error"]]);
    expect(S().isSaving).toBe(false);
  });
});
