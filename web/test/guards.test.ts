import { describe, expect, it } from "vitest";
import { createScanTyping } from "../src/app/scanTyping";
import { CHUNK_RELOAD_KEY, createChunkReload, isChunkError } from "../src/app/chunkReload";

function typed(keys: [string, number][]): boolean[] {
  const s = createScanTyping();
  return keys.map(([k, t]) => s.isStray(k, t));
}

describe("scanner keystroke guard", () => {
  it.each([
    ["four fast digits then a point", [["1", 0], ["2", 20], ["3", 40], ["4", 60], [".", 100]], true],
    ["four fast digits then a comma", [["1", 0], ["2", 20], ["3", 40], ["4", 60], [",", 120]], true],
    ["two fast digits then a point", [["1", 0], ["2", 20], [".", 60]], false],
    ["four slow digits then a point", [["1", 0], ["2", 100], ["3", 200], ["4", 300], [".", 340]], false],
    ["point too late after the run", [["1", 0], ["2", 20], ["3", 40], ["4", 60], [".", 121]], false],
    ["another key breaks the run", [["1", 0], ["2", 20], ["a", 30], ["3", 40], ["4", 60], [".", 70]], false],
  ] as [string, [string, number][], boolean][])("%s", (_name, keys, stray) => {
    expect(typed(keys).at(-1)).toBe(stray);
  });

  // What reaches the field: each key through the guard as the page runs it, a held separator put back
  // in front of the digit that follows it.
  function reaches(keys: [string, number][]): string {
    const s = createScanTyping();
    let out = "";
    for (const [k, t] of keys) {
      out += s.takeHeld(k, t) ?? "";
      if (!s.isStray(k, t)) out += k.length === 1 ? k : "";
    }
    return out;
  }
  const burst = (text: string, gap = 5, from = 0): [string, number][] => [...text].map((k, i) => [k, from + i * gap]);

  it.each([
    ["a price sent in one burst keeps its point", burst("1234.56"), "1234.56"],
    ["a comma as the decimal separator", burst("98765,4"), "98765,4"],
    ["two decimal points in one burst", burst("1234.5678.9"), "1234.5678.9"],
    ["a scanner's separator before Enter is dropped", [...burst("6154000110223."), ["Enter", 80]], "6154000110223"],
    ["a scanner's separator at the end is dropped", burst("6154000110223."), "6154000110223"],
    ["a separator then a letter is dropped", burst("1234.a"), "1234a"],
    ["a digit long after the held separator starts anew", [...burst("1234."), ["5", 25 + 1001]], "12345"],
    ["a held separator waits only for the very next key", [...burst("1234."), ["Shift", 30], ["5", 35]], "12345"],
    ["slow typing is never held", burst("1234.56", 120), "1234.56"],
  ] as [string, [string, number][], string][])("%s", (_name, keys, want) => {
    expect(reaches(keys)).toBe(want);
  });
});

describe("chunk reload guard", () => {
  it.each([
    [{ name: "ChunkLoadError", message: "x" }, true],
    [new TypeError("Failed to fetch dynamically imported module: /assets/a.js"), true],
    ["Importing a module script failed.", true],
    [new Error("Loading chunk 42-abc failed."), true],
    [new Error("Loading CSS chunk main_x failed"), true],
    [new Error("Cannot read properties of undefined"), false],
    [null, false],
  ])("%s is a failed script load: %s", (error, want) => {
    expect(isChunkError(error)).toBe(want);
  });

  it("reloads once per 30 s, and always when session storage is unreadable", () => {
    const store = new Map<string, string>();
    let now = 1_000_000;
    let reloads = 0;
    const guard = createChunkReload({
      now: () => now,
      session: () => ({ getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) }),
      reload: () => void reloads++,
    });
    expect(guard.reloadOnce()).toBe(true);
    now += 29_999;
    expect(guard.reloadOnce()).toBe(false);
    now += 1;
    expect(guard.reloadOnce()).toBe(true);
    expect([reloads, store.get(CHUNK_RELOAD_KEY)]).toEqual([2, String(now)]);

    const broken = createChunkReload({
      now: () => now,
      session: () => {
        throw new Error("denied");
      },
      reload: () => void reloads++,
    });
    expect([broken.reloadOnce(), broken.reloadOnce()]).toEqual([true, true]);
  });
});
