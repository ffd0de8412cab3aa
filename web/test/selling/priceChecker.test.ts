// The price checker's screens as golden tables, the scanner's key collector and the kiosk's key.
import { describe, expect, it, vi } from "vitest";
import { Helpers } from "../../src/selling/money";
import { PriceCheckerMode } from "../../src/selling/priceCheckerMode";
import { PriceCheckRules, type PriceCheckItem, type ScanKey } from "../../src/selling/priceCheckerRules";
import { StockReserveRules } from "../../src/selling/stockReserve";

const money = (n: number) => Helpers.currencyFormat(n, "NGN");
const item = (prices: PriceCheckItem["prices"], offer: PriceCheckItem["offer"] = null): PriceCheckItem => ({ name: "Rice", img_path: "rice.jpg", prices, offer });

describe("what a look-up shows", () => {
  it.each([
    ["one price", item([{ name: "Price", price: 1200, sale_price: null }]), { price: "₦1,200", oldPrice: null, offer: null, hint: null }],
    ["one price on offer", item([{ name: "Price", price: 1200, sale_price: 960 }], { type: "percentage", value: 19.6 }), { price: "₦960", oldPrice: "₦1,200", offer: "20% off" }],
    ["a sale price without an offer", item([{ name: "Price", price: 1200, sale_price: 1000 }]), { price: "₦1,000", oldPrice: null, offer: null }],
    ["no price", item([]), { price: null, hint: "No price yet. Please ask a member of staff." }],
    ["several prices", item([{ name: "Unit", price: 100, sale_price: 90 }, { name: "Pack", price: 550, sale_price: null }], { type: "fixed", value: 10 }), {
      price: null, offer: "₦10 off", lines: [{ name: "Unit", oldPrice: "₦100", price: "₦90" }, { name: "Pack", oldPrice: null, price: "₦550" }],
    }],
  ] as const)("%s", (_what, it_, expected) => {
    expect(PriceCheckRules.view({ kind: "found", item: it_ }, money)).toMatchObject({ tone: "found", holdMs: 8000, title: "Rice", image: "rice.jpg", ...expected });
  });

  it("lists at most ten prices; a miss and a failure hold four seconds with the low tone", () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ name: `P${i}`, price: i, sale_price: null }));
    expect(PriceCheckRules.view({ kind: "found", item: item(many) }, money).lines).toHaveLength(10);
    expect(PriceCheckRules.view({ kind: "not_found" }, money)).toMatchObject({ tone: "miss", holdMs: 4000, title: "We couldn't find that item", hint: "Please ask a member of staff" });
    expect(PriceCheckRules.view({ kind: "failed" }, money)).toMatchObject({ tone: "miss", holdMs: 4000, title: "Can't check prices right now", hint: "Please try again in a moment" });
  });

  it.each([
    ["2026-03-10T20:00:00", "Ends today"],
    ["2026-03-11T08:00:00", "Ends tomorrow"],
    ["2026-04-02T08:00:00", "Ends 2 Apr"],
  ])("a promotion ending %s: %s", (endsAt, text) => {
    expect(PriceCheckRules.promoEnds(endsAt, new Date("2026-03-10T09:00:00"))).toBe(text);
  });
});

describe("the idle screen's promotions", () => {
  it("rotates every 7 seconds and writes an item's prices", () => {
    expect([0, 6999, 7000, 20999, 21000].map((ms) => PriceCheckRules.promoIndex(3, ms))).toEqual([0, 0, 1, 2, 0]);
    expect(PriceCheckRules.promoIndex(0, 5000)).toBeNull();
    expect(PriceCheckRules.promoItemPrices({ price: 900, old_price: 1000, has_variants: true }, money)).toEqual({ price: "From ₦900", oldPrice: "₦1,000" });
    expect(PriceCheckRules.promoItemPrices({ price: 900, old_price: 900, has_variants: false }, money)).toEqual({ price: "₦900", oldPrice: null });
  });
});

describe("the scanner's keys", () => {
  // Keys with their stamps; each is handled `late` ms after the one before (the page's clock jumps).
  const feed = (keys: Array<[Omit<ScanKey, "timeStamp"> | string, number]>, late = 0) => {
    const take = PriceCheckRules.collector();
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => clock);
    try {
      return keys
        .map(([k, timeStamp]) => ((clock += late), take({ ...(typeof k === "string" ? { key: k } : k), timeStamp })))
        .filter((c) => c !== null);
    } finally {
      now.mockRestore();
    }
  };
  it.each([
    ["a quick burst", [["1", 0], ["2", 50], ["3", 100], ["4", 150], ["Enter", 200]], ["1234"]],
    ["a gap over 300 ms starts again", [["9", 0], ["1", 400], ["2", 450], ["3", 500], ["Enter", 550]], ["123"]],
    ["too short", [["1", 0], ["2", 10], ["Enter", 20]], []],
    ["modifier combinations ignored", [["1", 0], [{ key: "c", ctrlKey: true }, 10], ["2", 20], ["3", 30], ["Enter", 40]], ["123"]],
    // Two products may hold one code in two spellings: the server is asked for the one read.
    ["the code as spelt", [..."hxp-31"].map((k, i) => [k, i * 10]).concat([["Enter", 60]]), ["hxp-31"]],
    ["judged long enough by its compared form, sent as read", [[" ", 0], ["4", 10], ["5", 20], ["6", 30], ["\u200b", 40], ["Enter", 50]], ["456\u200b"]],
    ["too short once compared", [["-", 0], ["1", 10], ["-", 20], ["2", 30], ["Enter", 40]], []],
  ] as const)("%s", (_what, keys, codes) => {
    expect(feed(keys as unknown as Array<[ScanKey | string, number]>)).toEqual(codes);
  });

  it("tells a burst by the keys' stamps when a busy computer hands them over late, or all at once", () => {
    const code = [..."40063813"].map((k, i): [string, number] => [k, i * 15]);
    expect(feed([...code, ["Enter", 120]], 400)).toEqual(["40063813"]);
    // A stray key long before the scan stays out of it, though both are handled at the same moment.
    expect(feed([["7", -2000], ...code, ["Enter", 120]], 0)).toEqual(["40063813"]);
  });
});

describe("entering the kiosk", () => {
  it("stores the shop under the user's key, resumes it, and leaves when the role no longer allows it", () => {
    const m = new Map<string, string>();
    PriceCheckerMode.configure({ getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) });
    const shop = PriceCheckerMode.fromInitialData([{ id: "s0", name: "Other", role: "cashier" }, { id: "s1", name: "Corner Shop", role: "price_checker" }]);
    expect(shop).toEqual({ id: "s1", name: "Corner Shop", logoKey: null, currency: "NGN" });
    PriceCheckerMode.enter("u1", shop!);
    expect(JSON.parse(m.get("brenvik_price_checker_u1")!)).toEqual(shop);
    expect(PriceCheckerMode.resume("u1")).toEqual(shop);
    let reloads = 0;
    expect(PriceCheckerMode.confirm("u1", "price_checker", () => reloads++)).toBe(true);
    expect(PriceCheckerMode.confirm("u1", "cashier", () => reloads++)).toBe(false);
    expect([PriceCheckerMode.isKnown("u1"), reloads]).toEqual([false, 1]);
  });
});

describe("the stock reserve's texts", () => {
  it.each([
    [0, "Off", "Buyers online can order every unit you have."],
    [1, "Last 1 unit", "Items selling 3 or more a day keep their last unit off your online store, so a count that is behind can't oversell. The till still sells them."],
    [5, "Last 5 units", "Items selling 3 or more a day keep their last 5 units off your online store, so a count that is behind can't oversell. The till still sells them."],
  ])("%i", (n, option, note) => {
    expect([StockReserveRules.option(n), StockReserveRules.note(n)]).toEqual([option, note]);
  });
});
