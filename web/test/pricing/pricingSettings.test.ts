// Pricing settings kept on the device: what survives sanitising, adding and tying markups, and what a
// load answers for missing or foreign stored values.
import { beforeEach, describe, expect, it } from "vitest";
import { costGuessRefusal, DEFAULT_PRICING_SETTINGS, pricingStorageKey, sanitisePricingSettings } from "../../src/pricing/pricingSettings";
import { PricingSettingsActions as Actions, usePricingSettingsStore } from "../../src/pricing/pricingSettingsStore";
import type { KeyValue } from "../../src/staff/webStorage";

let kv: Map<string, string>;
const storage = (): KeyValue => ({ getItem: (k) => kv.get(k) ?? null, setItem: (k, v) => void kv.set(k, v), removeItem: (k) => void kv.delete(k) });
const settings = () => usePricingSettingsStore.getState().settings;
const stored = (shop: string) => JSON.parse(kv.get(pricingStorageKey(shop))!);

beforeEach(() => {
  kv = new Map();
  Actions.useStorage(storage());
  Actions.load("shop-1");
});

describe("sanitising", () => {
  it("keeps markups in range, once each, with ids, at most eight; falls back on bad steps, percents and last markups", () => {
    const s = sanitisePricingSettings({
      markups: [{ value: 1.5 }, { id: "a", value: 1.5 }, { value: 1 }, { value: 11 }, { value: "1.3" }, null, ...[2, 3, 4, 5, 6, 7, 8, 9].map((value) => ({ value }))],
      roundStep: "25",
      costGuessPercent: 100,
      lastMarkup: 0.5,
    });
    expect(s.markups.map((m) => m.value)).toEqual([1.5, 2, 3, 4, 5, 6, 7, 8]);
    expect(s.markups[0]).toEqual({ id: "m-1.5", value: 1.5, supplierId: null, supplierName: null });
    expect([s.roundStep, s.costGuessPercent, s.lastMarkup]).toEqual(["auto", 65, null]);
  });
});

describe("changes", () => {
  it("adding a markup parses it and answers each outcome; each change is stored at once", () => {
    expect(Actions.addMarkup("35%", 1700000000000)).toBe("added");
    expect(settings().markups.at(-1)).toMatchObject({ id: "m-1.35-1700000000000", value: 1.35 });
    expect(stored("shop-1")).toMatchObject({ v: 1, markups: expect.arrayContaining([expect.objectContaining({ value: 1.35 })]) });
    expect(Actions.addMarkup("x1.35")).toBe("duplicate");
    expect(Actions.addMarkup("1")).toBe("invalid");
    for (const v of ["2", "3", "4"]) expect(Actions.addMarkup(v)).toBe("added");
    expect(Actions.addMarkup("5")).toBe("full");
    expect(settings().markups).toHaveLength(8);
  });

  it("a supplier has one markup: tying another unties the first", () => {
    const [a, b] = settings().markups;
    Actions.tieMarkup(a!.id, { id: "sup-1", name: "Dangote" });
    Actions.tieMarkup(b!.id, { id: "sup-1", name: "Dangote" });
    expect(settings().markups.filter((m) => m.supplierId === "sup-1").map((m) => m.id)).toEqual([b!.id]);
    Actions.tieMarkup(b!.id, null);
    expect(settings().markups.every((m) => m.supplierId === null)).toBe(true);
  });

  it("the cost-guess percent takes whole numbers 1 to 99 only", () => {
    expect([Actions.setCostGuessPercent(70), Actions.setCostGuessPercent(70.5), Actions.setCostGuessPercent(0), Actions.setCostGuessPercent(100)]).toEqual([true, false, false, false]);
    expect(settings().costGuessPercent).toBe(70);
  });

  // The box keeps what was typed and says why a percent is refused, where a refused one was once left
  // on screen unsaved without a word.
  it.each([
    ["65", null],
    [" 1 ", null],
    ["99", null],
    ["", "Use a whole number from 1 to 99"],
    ["0", "Use a whole number from 1 to 99"],
    ["150", "Use a whole number from 1 to 99"],
    ["6.5", "Use a whole number from 1 to 99"],
    ["65%", "Use a whole number from 1 to 99"],
  ])("a cost-guess percent typed %j is refused with %j", (text, said) => {
    expect(costGuessRefusal(text)).toBe(said);
  });
});

describe("loading", () => {
  it("answers what this shop stored, and the defaults for nothing, another version or unreadable text", () => {
    Actions.setRoundStep("50");
    Actions.rememberMarkup(1.3);
    expect(Actions.load("shop-1")).toMatchObject({ roundStep: "50", lastMarkup: 1.3 });
    expect(Actions.load("shop-2")).toEqual(DEFAULT_PRICING_SETTINGS);
    kv.set(pricingStorageKey("shop-3"), JSON.stringify({ ...DEFAULT_PRICING_SETTINGS, roundStep: "10", v: 2 }));
    expect(Actions.load("shop-3").roundStep).toBe("auto");
    kv.set(pricingStorageKey("shop-4"), "{not json");
    expect(Actions.load("shop-4")).toEqual(DEFAULT_PRICING_SETTINGS);
    expect(usePricingSettingsStore.getState()).toMatchObject({ shopId: "shop-4", loaded: true });
  });
});
