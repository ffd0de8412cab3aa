// When the setup checklist shows, which steps are done, and when the first sale is celebrated.
import { describe, expect, it } from "vitest";
import { isFirstSale, showsChecklist, stepsOf, type SetupCounts } from "../../src/shopSetup/setupChecklistRules";

const NOW = Date.parse("2026-12-14T10:00:00Z");
const daysAgo = (n: number) => new Date(NOW - n * 86_400_000).toISOString();
const ready: SetupCounts = { products: 4, paymentMethods: 2, members: 1, printer: false };
const shows = (shop: Record<string, unknown>, counts: SetupCounts | null = ready, more: Partial<Parameters<typeof showsChecklist>[0]> = {}) =>
  showsChecklist({ isOwner: true, sameShop: true, counts, hiddenLoaded: true, hidden: false, shop, now: NOW, ...more });

describe("whether the checklist shows", () => {
  it.each<[string, Record<string, unknown>, SetupCounts, boolean]>([
    ["29 days old with products, two methods and a phone: only optional steps left", { created_at: daysAgo(29), phone: "0803" }, ready, false],
    ["29 days old with neither phone nor address", { created_at: daysAgo(29), phone: "  ", address: "" }, ready, true],
    ["31 days old with everything missing", { created_at: daysAgo(31) }, { products: 0, paymentMethods: 1, members: 1, printer: false }, false],
    ["30 days old to the millisecond", { created_at: daysAgo(30) }, { products: 0, paymentMethods: 1, members: 1, printer: false }, false],
    ["no valid creation time counts as new", { created_at: "soon", address: "1 Broad St" }, { ...ready, products: 0 }, true],
    ["only the Cash method", { created_at: daysAgo(2), address: "1 Broad St" }, { ...ready, paymentMethods: 1 }, true],
    ["an unknown product count is left out", { created_at: daysAgo(2), address: "1 Broad St" }, { ...ready, products: null }, false],
  ])("%s", (_n, shop, counts, want) => {
    expect(shows(shop, counts)).toBe(want);
  });

  it("never shows to anyone but the owner, before the counts and the hidden flag are read, or once hidden", () => {
    const shop = { created_at: daysAgo(1) };
    expect(shows(shop)).toBe(true);
    expect(shows(shop, ready, { isOwner: false })).toBe(false);
    expect(shows(shop, null)).toBe(false);
    expect(shows(shop, ready, { hiddenLoaded: false })).toBe(false);
    expect(shows(shop, ready, { hidden: true })).toBe(false);
    expect(shows(shop, ready, { sameShop: false })).toBe(false);
  });
});

it("lists the known steps in order with their state", () => {
  expect(stepsOf({ products: 0, paymentMethods: 2, members: 3, printer: null }, { phone: "0803" })).toEqual([
    { step: "products", done: false },
    { step: "payments", done: true },
    { step: "team", done: true },
    { step: "details", done: true },
  ]);
});

it("celebrates exactly one sale as the first", () => {
  expect([0, 1, 2].map(isFirstSale)).toEqual([false, true, false]);
});
