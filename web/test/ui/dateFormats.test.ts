import { describe, expect, test } from "vitest";
import { dateFormat, dateText } from "../../src/ui/dateFormats";

// The list rows' styles: each kept formatter writes what the call it replaced wrote.
const STYLES: [string | undefined, Intl.DateTimeFormatOptions, (d: Date) => string][] = [
  [undefined, { dateStyle: "medium" }, (d) => d.toLocaleDateString(undefined, { dateStyle: "medium" })],
  [undefined, { timeStyle: "short" }, (d) => d.toLocaleTimeString(undefined, { timeStyle: "short" })],
  ["en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" }, (d) => d.toLocaleString("en-NG", { day: "numeric", month: "short", hour: "numeric", minute: "2-digit" })],
  ["en-GB", { day: "numeric", month: "short", year: "numeric" }, (d) => d.toLocaleDateString("en-GB", { day: "numeric", month: "short", year: "numeric" })],
];

describe("list date formats", () => {
  test.each(STYLES)("%s %o writes what the per-call form writes", (locale, options, perCall) => {
    // The last is a date that cannot be read: "Invalid Date" as before, where a formatter throws.
    for (const iso of ["2026-03-10T23:30:00.000Z", "2026-12-31T00:05:00.000Z", "2024-02-29T12:00:00.000Z", "not a date"]) {
      expect(dateText(new Date(iso), locale, options)).toBe(perCall(new Date(iso)));
    }
  });

  test("one formatter per locale and style", () => {
    expect(dateFormat("en-NG", { month: "short" })).toBe(dateFormat("en-NG", { month: "short" }));
    expect(dateFormat("en-NG", { month: "short" })).not.toBe(dateFormat("en-GB", { month: "short" }));
  });
});
