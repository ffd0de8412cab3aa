// The removal records and the approval texts a manager reads, as golden tables.
import { describe, expect, it } from "vitest";
import { ApprovalRules } from "../../src/selling/approvalRules";
import { lineFromRow } from "../../src/selling/cartLine";
import { Helpers } from "../../src/selling/money";
import { VoidRules } from "../../src/selling/voidRules";
import type { CartLine, SelectorItem } from "../../src/selling/cartTypes";

const money = (n: number) => Helpers.currencyFormat(n, "NGN");

function line(name: string, price: number, qty: number, variantOf?: string): CartLine {
  const row: SelectorItem = {
    id: name, name, price, cost: 0, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty: 99, taxRate: 0, taxMode: "global",
    img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [], discountType: null,
    discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null,
    ...(variantOf ? { productId: "p", productName: variantOf } : {}),
  };
  return lineFromRow(row, qty, "SALES");
}

describe("removal records", () => {
  const at = new Date("2026-03-01T10:00:00Z");
  const id = () => "v1";
  it.each([
    ["one unit", VoidRules.line(line("Rice", 1200, 1), at, id), 1, "Remove Rice · ₦1,200"],
    ["several units", VoidRules.line(line("Rice", 1200, 3), at, id), 1, "Remove 3 × Rice · ₦3,600"],
    ["a variant named apart from its product", VoidRules.line(line("Large", 500.5, 2, "Milk"), at, id), 1, "Remove 2 × Milk · Large · ₦1,001"],
    ["a variant carrying its product's name", VoidRules.line(line("Milk", 500, 1, "Milk"), at, id), 1, "Remove Milk · ₦500"],
    ["a cart of one line", VoidRules.cart([line("Rice", 1200, 2)], at, id), 1, "Clear the cart (1 item) · ₦2,400"],
    ["a cart of several", VoidRules.cart([line("Rice", 1200, 2), line("Salt", 350.25, 1)], at, id), 2, "Clear the cart (2 items) · ₦2,750.25"],
  ])("%s", (_what, record, count, summary) => {
    expect(VoidRules.summary(record, money, count)).toBe(summary);
    expect(record).toMatchObject({ id: "v1", at: "2026-03-01T10:00:00.000Z" });
  });

  it("a cleared cart names its line count and adds up units and money", () => {
    expect(VoidRules.cart([line("Rice", 1200, 2), line("Salt", 350.25, 1)])).toMatchObject({ kind: "cart_cleared", name: "2 items", qty: 3, amount: 2750.25 });
  });

  it.each([
    [true, 3, true],
    [true, 15, false],
    [true, 8, false],
    [false, 3, false],
  ])("PIN setting %s, sales mask %i: needs a PIN %s", (setting, mask, needs) => {
    expect(VoidRules.needsPin(setting, mask)).toBe(needs);
  });
});

describe("discount approval requests", () => {
  it.each([
    [10000, { type: "percent", value: 10 }, 1000, "10% off · ₦1,000"],
    [999.99, { type: "percent", value: 33.3 }, 333, "33.3% off · ₦333"],
    [500, { type: "fixed", value: 800 }, 500, "₦500 off"],
    [5000, { type: "fixed", value: 250.5 }, 250.5, "₦250.50 off"],
    [0, { type: "percent", value: 50 }, 0, "50% off · ₦0"],
  ] as const)("subtotal %d, %o", (subtotal, d, amount, summary) => {
    expect(ApprovalRules.discountRequest(subtotal, d, money)).toEqual({ kind: "discount", amount, summary });
  });

  it.each([
    [{ type: "percent", value: 100 }, true],
    [{ type: "percent", value: 100.01 }, false],
    [{ type: "fixed", value: 0 }, false],
    [{ type: "fixed", value: Number.NaN }, false],
    [{ type: "fixed", value: -5 }, false],
  ] as const)("valid %o: %s", (d, ok) => {
    expect(ApprovalRules.validDiscount(d)).toBe(ok);
  });

  it("preselects only when exactly one person can be picked; offline only the known ones", () => {
    const p = (id: string, hasPin = true, locked = false) => ({ id, name: `${id} X`, hasPin, locked, digits: 4, isOwner: false });
    expect(ApprovalRules.onlyChoice([p("a"), p("b", false), p("c", true, true)], null)).toBe("a");
    expect(ApprovalRules.onlyChoice([p("a"), p("b")], null)).toBeNull();
    expect(ApprovalRules.onlyChoice([p("a"), p("b")], ["b"])).toBe("b");
    expect(ApprovalRules.padTitle(p("Bola"))).toBe("Bola, approve?");
    expect(ApprovalRules.padTitle(null)).toBe("Enter your PIN to approve");
  });
});
