import { describe, expect, it } from "vitest";
import { lineFromRow } from "../../src/selling/cartLine";
import { benchRow } from "../../src/selling/checkoutAutomation";
import type { CartLine, SelectorItem } from "../../src/selling/cartTypes";
import { Helpers } from "../../src/selling/money";
import { buildSnapshot, LatestLine, type SnapshotInput } from "../../src/displays/customerDisplaySnapshot";
import { endsText } from "../../src/displays/customerDisplayPromos";
import { DEFAULT_CUSTOMER_DISPLAY_PREFS, type DisplayCampaign } from "../../src/displays/customerDisplayTypes";

const NOW = new Date(2026, 2, 3, 14, 0).getTime(); // 3 Mar, local time

const row = (id: string, price: number, extra: Partial<SelectorItem> = {}): SelectorItem => ({ ...benchRow(id, price), ...extra });
const rice = row("rice", 1000, { name: "Rice 5kg", img_path: "p/rice.jpg" });
const soap = row("soap", 500, { name: "Soap", img_path: "p/soap.jpg", hasVariants: true });
const lavender = row("soap-lav", 500, { name: "Lavender", productId: "soap", productName: "Soap" });
const milk = row("milk", 200, { name: "Milk", discountType: "percentage", discountValue: 10 });

function cart(): CartLine[] {
  const m: CartLine = { ...lineFromRow(milk, 3, "SALES"), freeQty: 1 };
  return [lineFromRow(rice, 2, "SALES"), lineFromRow(lavender, 1, "SALES"), m];
}

const cash = { id: "cash", name: "Cash", type_id: "t1", type_code: "cash", is_active: true, is_default: true };
const transfer = { id: "tr", name: "Shop account", type_id: "t2", type_code: "bank_transfer", is_active: true, is_default: false, acct_no: " 0123456789 ", bank_code: " GTB " };

const campaign = (id: string, items: number, extra: Partial<DisplayCampaign> = {}): DisplayCampaign => ({
  id, name: `Deal ${id}`, description: null, discountType: "percentage", discountValue: 12.6, endsAt: new Date(2026, 2, 3, 20).toISOString(), bannerKey: null,
  items: Array.from({ length: items }, (_, n) => ({ id: `${id}-i${n}`, name: `Item ${n}`, imgPath: null, basePrice: 1000, salePrice: 874, hasOptions: n === 1 })),
  ...extra,
});

function input(over: Partial<SnapshotInput> = {}): SnapshotInput {
  return {
    now: NOW, prefs: { ...DEFAULT_CUSTOMER_DISPLAY_PREFS, enabled: true, message: "  Welcome in  " }, shop: { name: "Ada's", logoKey: "shops/ada/logo" },
    cart: cart(), products: { rice, soap, milk }, variants: { "soap-lav": lavender }, discount: null, taxSetting: null,
    payOpen: false, payments: [], method: null, cashText: "", later: false, customer: null, thanks: null,
    promos: [], banners: [], showcase: [], money: (n) => Helpers.currencyFormat(n, "NGN"),
    ...over,
  };
}

const snap = (over: Partial<SnapshotInput> = {}) => buildSnapshot(input(over), new LatestLine());

describe("the snapshot of each phase", () => {
  it("cart: lines with variant names, unit prices, notes and images; savings; tiles across campaigns", () => {
    const s = snap({ promos: [campaign("a", 2), campaign("b", 1)] });
    expect(s.phase).toBe("cart");
    expect(s.shop).toEqual({ name: "Ada's", logoKey: "shops/ada/logo", message: "Welcome in" });
    expect(s.lines).toEqual([
      { id: "rice", name: "Rice 5kg", detail: "2 × ₦1,000", total: "₦2,000", note: null, imgPath: "p/rice.jpg" },
      { id: "soap-lav", name: "Soap - Lavender", detail: "1 × ₦500", total: "₦500", note: null, imgPath: "p/soap.jpg" },
      { id: "milk", name: "Milk", detail: "2 × ₦180", total: "₦360", note: "10% off · 1 free", imgPath: null },
    ]);
    expect(s.latestId).toBe("milk");
    expect(s.summary).toEqual({ count: 3, subtotal: "₦2,860", savings: "₦240", tax: null, total: "₦2,860" });
    expect([s.pay, s.thanks, s.slides, s.showcase]).toEqual([null, null, [], []]);
    expect(s.promoTiles.map((t) => t.id)).toEqual(["a:a-i0", "b:b-i0", "a:a-i1"]);
    expect(s.promoTiles[2]).toMatchObject({ offer: "13% off", promoName: "Deal a", item: { was: "From ₦1,000", now: "From ₦874" } });
    expect(Object.keys(s)).toEqual(["phase", "shop", "customerName", "lines", "latestId", "summary", "pay", "thanks", "slides", "showcase", "promoTiles", "slideSeconds", "theme"]);
  });

  it.each([
    ["cash given with change, cart discount and exclusive tax", { method: cash, cashText: "5,000", discount: { type: "fixed", value: 100, source: "typed" } },
      { total: "₦2,760", method: "Cash", paid: null, left: null, given: "₦5,000", change: "₦2,240", transfer: null }, "₦340"],
    ["a part paid, then a transfer to a named account", { method: transfer, payments: [{ methodId: "cash", methodTypeId: "t1", amount: 1000 }] },
      { total: "₦2,860", method: "Shop account", paid: "₦1,000", left: "₦1,860", given: null, change: null, transfer: { bank: "GTB", accountNo: "0123456789", accountName: "Shop account" } }, "₦240"],
    ["paying later gives no cash", { method: cash, cashText: "9000", later: true },
      { total: "₦2,860", method: "Cash", paid: null, left: null, given: null, change: null, transfer: null }, "₦240"],
    ["a transfer method without an account number shows no transfer box", { method: { ...transfer, acct_no: "  " }, cashText: "100" },
      { total: "₦2,860", method: "Shop account", paid: null, left: null, given: "₦100", change: null, transfer: null }, "₦240"],
  ] as const)("pay: %s", (_name, over, pay, savings) => {
    const s = snap({ payOpen: true, promos: [campaign("a", 2)], ...(over as Partial<SnapshotInput>) });
    expect(s.phase).toBe("pay");
    expect(s.pay).toEqual(pay);
    expect(s.summary.savings).toBe(savings);
    expect(s.promoTiles).toEqual([]);
  });

  it("pay: a customer who may buy on credit is greeted, a walk-in is not; the shop's tax shows", () => {
    const taxed = [lineFromRow(row("tv", 1000, { taxRate: 7.5, taxMode: "global" }), 1, "SALES")];
    const named = snap({ payOpen: true, cart: taxed, taxSetting: "exclusive", customer: { id: "c1", name: "Bola" } });
    expect(named.customerName).toBe("Bola");
    expect(named.summary).toMatchObject({ tax: "₦75", total: "₦1,075" });
    expect(snap({ customer: { id: "w", name: "Walk-in", is_default: true } }).customerName).toBeNull();
  });

  it("thanks: only while its time lasts and the cart is empty", () => {
    const thanks = { total: 2760, change: 500, until: NOW + 6000 };
    expect(snap({ cart: [], thanks })).toMatchObject({ phase: "thanks", thanks: { total: "₦2,760", change: "₦500" }, lines: [], latestId: null });
    expect(snap({ cart: [], thanks: { ...thanks, change: 0 } }).thanks).toEqual({ total: "₦2,760", change: null });
    // An item scanned during the thank-you ends it at once; an expired one counts for nothing.
    expect(snap({ thanks }).phase).toBe("cart");
    expect(snap({ cart: [], thanks: { ...thanks, until: NOW } })).toMatchObject({ phase: "idle", thanks: null });
  });

  it("idle: banners and campaigns interleave; best sellers only when there are no slides", () => {
    const banners = [{ id: "b1", key: "k1", label: "Fresh" }, { id: "b2", key: "k2", label: null }];
    const promos = [campaign("c1", 1), campaign("c2", 0), campaign("c3", 0)];
    const showcase = [{ id: "s1", name: "Bread", imgPath: "p/bread.jpg" }];
    const s = snap({ cart: [], banners, promos, showcase });
    expect(s.phase).toBe("idle");
    expect(s.slides.map((x) => `${x.kind}:${x.id}`)).toEqual(["banner:b1", "promo:c1", "banner:b2", "promo:c2", "promo:c3"]);
    expect(s.slides[0]).toEqual({ kind: "banner", id: "b1", imageKey: "k1", label: "Fresh" });
    expect(s.slides[1]).toMatchObject({ kind: "promo", offer: "13% off", ends: "Ends today", items: [{ was: "₦1,000", now: "₦874" }] });
    expect([s.showcase, s.promoTiles, s.summary.count, s.summary.total]).toEqual([[], [], 0, "₦0"]);

    const offPromos = snap({ cart: [], banners, promos, showcase, prefs: { ...input().prefs, showPromos: false, showBanners: false } });
    expect(offPromos.slides).toEqual([]);
    expect(offPromos.showcase).toEqual(showcase);
    const offers = snap({ cart: [], promos: [campaign("f", 0, { discountType: "fixed", discountValue: 250 }), campaign("m", 0, { discountType: "multibuy", discountValue: 0, buyQty: 2, freeQty: 1 })] });
    expect(offers.slides.map((x) => (x.kind === "promo" ? x.offer : ""))).toEqual(["₦250 off", "Buy 2, get 1 free"]);
  });

  it("carries the slide time and colours", () => {
    const s = snap({ cart: [], prefs: { ...input().prefs, slideSeconds: 12, theme: "light" } });
    expect([s.slideSeconds, s.theme]).toEqual([12, "light"]);
  });
});

describe("the line just added", () => {
  it("follows the line whose quantity rose, and falls back to the last line", () => {
    const latest = new LatestLine();
    const [a, b, c] = cart();
    expect(latest.pick([a!, b!])).toBe("soap-lav");
    expect(latest.pick([{ ...a!, selectedQty: 3 }, b!])).toBe("rice"); // scanned again
    expect(latest.pick([{ ...a!, selectedQty: 3 }, b!])).toBe("rice"); // nothing changed
    expect(latest.pick([{ ...a!, selectedQty: 2 }, b!])).toBe("rice"); // a lower quantity is not an addition
    expect(latest.pick([b!, c!])).toBe("milk"); // rice removed: the new line wins
    expect(latest.pick([b!])).toBe("soap-lav"); // the latest removed: the cart's last
    expect(latest.pick([])).toBeNull();
  });
});

describe("when a campaign ends", () => {
  it.each([
    [new Date(2026, 2, 3, 23, 59).toISOString(), "Ends today"],
    [new Date(2026, 2, 4, 0, 0).toISOString(), "Ends tomorrow"],
    [new Date(2026, 2, 10, 9).toISOString(), "Ends 10 Mar"],
    [new Date(2026, 3, 5, 9).toISOString(), "Ends 5 Apr"],
    ["not a date", ""],
    [null, ""],
  ])("%s reads %j", (endsAt, text) => {
    expect(endsText(endsAt, new Date(NOW))).toBe(text);
  });
});
