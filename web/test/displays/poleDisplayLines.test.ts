import { afterEach, describe, expect, it } from "vitest";
import { commandBytes, DEFAULT_POLE_DISPLAY_CONFIG, PoleDisplayPrefs, POLE_DISPLAY_CONFIG_KEY, profileOf, setPoleDisplayStorageForTests } from "../../src/displays/poleDisplayConfig";
import { PoleDisplayFormatters as F, THANK_YOU_PAIRS } from "../../src/displays/poleDisplayFormatters";
import { memoryStorage } from "./poleFakes";

afterEach(() => setPoleDisplayStorageForTests(null));

describe("pole lines", () => {
  it.each([
    ["a 14-character name pads to the name field", F.line1("Chocolate bars", 3, 20), "Chocolate bars    x3"],
    ["a long name is cut so the quantity still fits", F.line1("Sparkling mineral water 1.5L", 12, 20), "Sparkling minera x12"],
    ["a fractional quantity in plain form", F.line1("Rice", 1.5, 20), "Rice            x1.5"],
    ["quantity 1000 at width 5 keeps one name character", F.line1("Soap", 1000, 5), "S x1000"],
    ["the total as a plain number", F.line2("1250.5", 20), "Total: 1250.5       "],
    ["a total too long for the line is cut", F.line2("123456789012.75", 20), "Total: 123456789012."],
    ["the welcome's first line", F.welcomeLines("Corner Shop", 20)[0], "Welcome to          "],
    ["a shop name longer than the line", F.welcomeLines("The Very Long Corner Shop", 20)[1], "The Very Long Corner"],
  ])("%s", (_, line, expected) => {
    expect(line).toBe(expected);
  });

  it("picks each thank-you pair by the random draw, fitted to the width", () => {
    expect(F.thankYouLines(20, () => 0)).toEqual(["Thank you!          ", "Have a great day!   "]);
    expect(F.thankYouLines(20, () => 0.999999)).toEqual(["Much love!          ", "Till we meet again  "]);
    expect(F.thankYouLines(12, () => 0.75)).toEqual(["You rock!   ", "See you next"]);
    const seen = new Set(Array.from({ length: 10 }, (_, i) => F.thankYouLines(20, () => i / 10)[0]));
    expect(seen.size).toBe(THANK_YOU_PAIRS.length);
  });
});

describe("the profile sent to the writer", () => {
  it.each([
    ["0C", [12]],
    ["1B,40", [27, 64]],
    ["1B 40", [27]],
    ["", []],
    [" 1b , zz, 40 ", [27, 64]],
    ["-1,0D", [13]],
  ])("command text %j gives %j", (text, bytes) => {
    expect(commandBytes(text)).toEqual(bytes);
  });

  it("sends a dial-in device under its call-out name and everything else as it is", () => {
    const base = { ...DEFAULT_POLE_DISPLAY_CONFIG, enabled: true };
    expect(profileOf({ ...base, port_name: "/dev/tty.usbserial-10" }).port_name).toBe("/dev/cu.usbserial-10");
    expect(profileOf({ ...base, port_name: "/dev/ttyUSB0" })).toEqual({
      port_name: "/dev/ttyUSB0",
      baud_rate: 9600,
      line_width: 20,
      line_count: 2,
      clear_command: [12],
      line_break_command: [13],
      enabled: true,
    });
  });
});

describe("stored settings", () => {
  it.each([
    ["nothing stored", undefined, DEFAULT_POLE_DISPLAY_CONFIG],
    ["unreadable text", "{not json", DEFAULT_POLE_DISPLAY_CONFIG],
    ["not an object", "[1,2]", DEFAULT_POLE_DISPLAY_CONFIG],
    ["some keys", JSON.stringify({ port_name: "/dev/ttyUSB0", enabled: true }), { ...DEFAULT_POLE_DISPLAY_CONFIG, port_name: "/dev/ttyUSB0", enabled: true }],
  ])("%s loads over the defaults", (_, stored, expected) => {
    setPoleDisplayStorageForTests(memoryStorage(stored === undefined ? {} : { [POLE_DISPLAY_CONFIG_KEY]: stored }));
    expect(PoleDisplayPrefs.load()).toEqual(expected);
  });

  it("saves the whole config and clears it", () => {
    const s = memoryStorage();
    setPoleDisplayStorageForTests(s);
    const config = { ...DEFAULT_POLE_DISPLAY_CONFIG, baud_rate: 19200 };
    PoleDisplayPrefs.save(config);
    expect(JSON.parse(s.data.get(POLE_DISPLAY_CONFIG_KEY)!)).toEqual(config);
    PoleDisplayPrefs.clear();
    expect(s.data.has(POLE_DISPLAY_CONFIG_KEY)).toBe(false);
  });
});
