// Golden tables: order steps (allowed and refused), the texts of money in kobo, missing items,
// replacement orders, refunds, history filters, reviews and insights.
import { describe, expect, it } from "vitest";
import { activeFilterCount, clampFrom, defaultHistoryFilters, historyQuery, nextSort, presetDays, changeText } from "../../src/onlineOrders/orderHistory";
import {
  MissingText,
  ReplacementCopy,
  allowsMissing,
  missingRange,
  offersOutOfStock,
  refundedItems,
  stillToSend,
  type OrderItem,
  type ReplacementInfo,
} from "../../src/onlineOrders/orderItemsText";
import { OrderMoneyText, OrderMoneyTrailText, feeLabel, koboText, payoutStateText, toKobo, type OrderMoney } from "../../src/onlineOrders/orderMoneyText";
import { OrderStatusRules, orderNoText, pendingAfter, stampsFor, timeline } from "../../src/onlineOrders/orderStatus";
import { durationText, funnelChange, ordersLine, speedLine, tipText } from "../../src/onlineOrders/onlineInsights";
import { ReviewText, checkReply, summaryAfterReply } from "../../src/onlineOrders/reviewRules";

describe("order steps", () => {
  it.each([
    // status, next, action label, tab
    ["pending", "preparing", "Accept order", "new"],
    ["confirmed", "preparing", "Start preparing", "in_progress"],
    ["preparing", "ready_for_pickup", "Mark ready for pickup", "in_progress"],
    ["ready_for_pickup", null, "Next step", "ready"],
    ["picked_up", null, "Next step", "all"],
    ["out_for_delivery", null, "Next step", "all"],
    ["delivered", null, "Next step", "all"],
    ["cancelled", null, "Next step", "all"],
    ["lost_in_space", null, "Next step", null],
  ])("%s → %s (%s)", (status, next, label, tab) => {
    expect(OrderStatusRules.next(status)).toBe(next);
    expect(OrderStatusRules.actionLabel(status)).toBe(label);
    expect(OrderStatusRules.onTab(status, "all")).toBe(true);
    for (const t of ["new", "in_progress", "ready"] as const) expect(OrderStatusRules.onTab(status, t)).toBe(t === tab);
  });

  it("a step stamps its times: accepting keeps an earlier acceptance, and lowers the pending count but never below 0", () => {
    const now = "2026-12-14T09:00:00.000Z";
    expect(stampsFor({ confirmed_at: null }, "preparing", now)).toEqual({ status: "preparing", confirmed_at: now, preparing_at: now });
    expect(stampsFor({ confirmed_at: "2026-12-14T08:00:00.000Z" }, "preparing", now)).toMatchObject({ confirmed_at: "2026-12-14T08:00:00.000Z" });
    expect(stampsFor({ confirmed_at: null }, "ready_for_pickup", now)).toEqual({ status: "ready_for_pickup", ready_for_pickup_at: now });
    expect([pendingAfter(3, "pending", "preparing"), pendingAfter(0, "pending", "preparing"), pendingAfter(3, "confirmed", "preparing")]).toEqual([2, 0, 3]);
    expect([OrderStatusRules.failureText("preparing"), OrderStatusRules.failureText("ready_for_pickup")]).toEqual(["Failed to confirm order", "Failed to mark order ready"]);
  });

  it("order numbers pad to three digits; the time line falls back to the acceptance for preparing", () => {
    expect([orderNoText(7), orderNoText(42), orderNoText(1234)]).toEqual(["#007", "#042", "#1234"]);
    const t = timeline({ placedAt: "a", confirmedAt: "b", preparingAt: null, readyAt: null, pickedUpAt: null });
    expect(t.map((s) => [s.label, s.at])).toEqual([["Order placed", "a"], ["Preparing", "b"], ["Ready for pickup", null], ["Picked up", null]]);
  });
});

const money = (over: Partial<OrderMoney> = {}): OrderMoney => ({
  sale: 0, brenvik_pays: 0, offer_discount: 0, refunded: 0, fee: 0, fee_rate: null, delivery_offer: 0, you_get: 0, payout: null, ...over,
});

describe("money in kobo", () => {
  it.each([
    [0.1, 10],
    [0.3, 30],
    [1.005, 101],
    [2500, 250000],
    ["1250.50", 125050],
    [null, 0],
    [Number.NaN, 0],
    ["", 0],
  ])("%s naira is %s kobo", (naira, kobo) => expect(toKobo(naira)).toBe(kobo));

  it.each([
    [250000, "₦2,500"],
    [125050, "₦1,250.50"],
    [30, "₦0.30"],
    [0, "₦0"],
  ])("%s kobo reads %s", (kobo, text) => expect(koboText(kobo)).toBe(text));

  it("lines of a plain order: sale, fee with its rate, you get", () => {
    expect(OrderMoneyText.lines(money({ sale: 5000, fee: 250, fee_rate: 0.05, you_get: 4750 }))).toEqual([
      { label: "Sale", text: "₦5,000" },
      { label: "Brenvik fee (5%)", text: "₦250" },
      { label: "You get", text: "₦4,750", total: true },
    ]);
  });

  it("an offer, the marketplace's share, a refund and delivery add their lines; sums stay exact in kobo", () => {
    const lines = OrderMoneyText.lines(
      money({ sale: 0.1, brenvik_pays: 0.2, offer_discount: 1000.05, refunded: 150.25, fee: 12.34, fee_rate: 0.07456, delivery_offer: 500, you_get: 0 }),
    );
    expect(lines.map((l) => [l.label, l.text])).toEqual([
      ["Items", "₦1,000.35"],
      ["Your offer", "−₦1,000.05"],
      ["Sale", "₦0.30"],
      ["Paid by Brenvik (offer)", "₦0.20"],
      ["Refunded", "−₦150.25"],
      ["Brenvik fee (7.46%)", "₦12.34"],
      ["Delivery you paid (offer)", "−₦500"],
      ["You get", "₦0"],
    ]);
    expect([feeLabel(null), feeLabel(0), feeLabel(0.1)]).toEqual(["Brenvik fee", "Brenvik fee", "Brenvik fee (10%)"]);
  });

  it.each([
    [{ state: "held", at: null, note: null }, "Held for now"],
    [{ state: "held", at: null, note: "Buyer opened a dispute" }, "Buyer opened a dispute"],
    [{ state: "releasing", at: null, note: null }, "Released soon"],
    [{ state: "releasing", at: "2026-12-14T15:30:00Z", note: null }, "Released Mon, 14 Dec, 4:30 pm"],
    [{ state: "ready", at: "2026-12-18", note: null }, "In your payout on Fri, 18 Dec"],
    [{ state: "ready", at: null, note: null }, "In your next payout"],
    [{ state: "on_its_way", at: null, note: null }, "Payout on its way to your bank"],
    [{ state: "paid", at: "2026-12-14T23:30:00Z", note: null }, "Paid out Tue, 15 Dec"],
    [{ state: "paid", at: null, note: null }, "Paid out"],
  ] as const)("payout %o reads %s (Lagos time; a date alone is its noon)", (payout, text) => {
    expect(payoutStateText({ ...payout })?.replace(/\u202f/g, " ")).toBe(text);
  });

  it("the money trail: headline by where the money is, the steps and the footnote", () => {
    const trail = (m: Partial<OrderMoney>) => OrderMoneyTrailText.build(money({ sale: 1000, fee: 50, fee_rate: 0.05, you_get: 950, ...m }));
    expect(trail({ you_get: 0 }).headline).toBe("No money is due to you on this order.");
    expect(trail({}).headline).toBe("This money comes to your wallet when the order is done.");
    expect(trail({ inAt: "2026-12-14T10:00:00Z" }).headline).toBe("This money is safe in your wallet.");
    expect(trail({ payout: { state: "on_its_way", at: null, note: null } }).headline).toBe("This money is on its way to your bank.");
    const paid = trail({ payout: { state: "paid", at: "2026-12-15", note: null }, inAt: "2026-12-14T10:00:00Z", payoutNo: 12, payoutBank: "GTBank", payoutAmount: 20450.5 });
    expect(paid.headline).toBe("This money is in your bank.");
    expect(paid.steps.map((s) => [s.label, s.sub, s.done])).toEqual([
      ["Customer paid", "Through Brenvik, when they ordered", true],
      ["Brenvik fee (5%)", "Taken before it reaches you", true],
      ["Came into your wallet", expect.stringMatching(/^Mon, 14 Dec, 11:00\s?am$/), true],
      ["Sent to your bank", "Payout 12 to GTBank · ₦20,450.50 in all · Paid out Tue, 15 Dec", true],
    ]);
    expect(paid.footnote).toBe("Nothing for you to do. It moves on its own.");
    const held = trail({ payout: { state: "held", at: null, note: null } });
    expect(held.footnote).toBe("It's held for now and released on its own. Nothing is lost.");
    expect(trail({}).steps[3]!.sub).toBe("On your next payout day");
  });
});

const item = (over: Partial<OrderItem> = {}): OrderItem => ({
  id: "i1", item_name: "Rice", option_name: null, quantity: 3, unit_price: 1500, cancelled_qty: 0, replaced_qty: 0, image_url: null, ...over,
});

describe("missing items", () => {
  it("what is left to send, the quantity the dialog asks, and when 'Out of stock' is offered", () => {
    expect([stillToSend(item()), stillToSend(item({ cancelled_qty: 1, replaced_qty: 1 })), stillToSend(item({ cancelled_qty: 5 }))]).toEqual([3, 1, 0]);
    expect(missingRange(item({ cancelled_qty: 1 }))).toEqual({ min: 1, max: 2, start: 2 });
    const asked = [{ id: "s", order_item_id: "i1", qty: 1, status: "asked", replacement_name: "Beans" }];
    expect([offersOutOfStock(item(), []), offersOutOfStock(item(), asked), offersOutOfStock(item({ cancelled_qty: 3 }), [])]).toEqual([true, false, false]);
    expect([
      allowsMissing({ subs_enabled: true, status: "pending" }),
      allowsMissing({ subs_enabled: true, status: "preparing" }),
      allowsMissing({ subs_enabled: true, status: "confirmed" }),
      allowsMissing({ subs_enabled: false, status: "pending" }),
    ]).toEqual([true, true, false, false]);
    expect(MissingText.linePrice(item({ unit_price: 1500.5, cancelled_qty: 1 }))).toBe("₦3,001");
  });

  it.each([
    [[{ qty: 1, status: "asked", replacement_name: "Beans" }], "Asking buyer: Beans"],
    [[{ qty: 2, status: "refunded", replacement_name: null }], "2 refunded"],
    [[{ qty: 1, status: "replaced", replacement_name: "Beans" }, { qty: 1, status: "refunded", replacement_name: null }], "1 swapped for Beans · 1 refunded"],
    [[], null],
  ])("a line with %o reads %s", (subs, text) => {
    expect(MissingText.status(subs.map((s, i) => ({ id: String(i), order_item_id: "i1", ...s })))).toBe(text);
  });

  it("the buyer's choice and a failed decision", () => {
    expect(["call", "refund", "similar", null].map(MissingText.buyerChoice)).toEqual([
      "Call the buyer first", "Buyer wants a refund", "Buyer accepts a similar item", "Buyer accepts a similar item",
    ]);
    expect([MissingText.failure(null), MissingText.failure("Too late")]).toEqual(["Couldn't save that", "Too late"]);
  });

  it("refunded items: lines, the refund and what is left, never below 0", () => {
    const r = refundedItems(4500, 1500, [{ item_name: "Rice", option_name: "5 kg", quantity: 1, unit_price: 1500, amount: 1500, reason: "Out of stock" }]);
    expect(r).toEqual({ lines: [{ name: "Rice · 5 kg", detail: "1 × ₦1,500 · Out of stock", amount: "−₦1,500" }], refunded: "−₦1,500", after: "₦3,000" });
    expect(refundedItems(1000, 1200, [{ item_name: "A", option_name: null, quantity: 1, unit_price: 1200, amount: 1200, reason: null }])?.after).toBe("₦0");
    expect(refundedItems(1000, 0, [])).toBeNull();
  });
});

describe("replacement orders", () => {
  const rep = (over: Partial<ReplacementInfo> = {}): ReplacementInfo => ({
    replaces_order_no: 7,
    items: [
      { quantity: 2, item_name: "Milk", option_name: "1 L", reason: "quality" },
      { quantity: 1, item_name: "Bread", option_name: null, reason: "wrong" },
      { quantity: 1, item_name: "Eggs", option_name: null, reason: "cracked" },
    ],
    waived: false, charge: 1200, returned_at: null, return_confirmed_at: null, ...over,
  });
  it("reads its items, charge and return state", () => {
    expect(ReplacementCopy.title(rep())).toBe("Replacement for order #007");
    expect(rep().items.map(ReplacementCopy.itemLine)).toEqual(["2 × Milk (1 L): poor quality", "1 × Bread: wrong item", "1 × Eggs: cracked"]);
    expect(ReplacementCopy.charge(rep())).toBe("You pay the delivery fee, ₦1,200, once you confirm the faulty items are back with you.");
    expect(ReplacementCopy.charge(rep({ waived: true }))).toBe("Free: your first replacement. Brenvik covers the delivery.");
    expect(ReplacementCopy.returnState(rep())).toBe("Faulty items not back yet");
    expect(ReplacementCopy.returnState(rep({ returned_at: "2026-12-14T09:00:00Z" }))).toMatch(/^Rider says the faulty items are back · Mon, 14 Dec, 10:00/);
    expect(ReplacementCopy.confirmBody(rep())).toBe("Confirm only once they're in your hands. The delivery fee, ₦1,200, then comes out of your wallet.");
    expect([ReplacementCopy.awaitsConfirm("delivered", rep()), ReplacementCopy.awaitsConfirm("delivered", rep({ return_confirmed_at: "x" })), ReplacementCopy.awaitsConfirm("preparing", rep())]).toEqual([true, false, false]);
  });
});

describe("order history filters", () => {
  const today = "2026-12-14";
  it("presets, the 90-day reach, sort flips and active filters", () => {
    expect(defaultHistoryFilters(today)).toMatchObject({ dateFrom: "2026-11-14", dateTo: null, sortCol: "created_at", sortDir: "desc" });
    expect(presetDays("yesterday", today)).toEqual({ dateFrom: "2026-12-13", dateTo: "2026-12-13" });
    expect(presetDays("week", today)).toEqual({ dateFrom: "2026-12-07", dateTo: null });
    expect(presetDays("month", today)).toEqual({ dateFrom: "2026-12-01", dateTo: null });
    expect(clampFrom("2026-01-01", null, today)).toBe("2026-09-15");
    expect(nextSort({ sortCol: "created_at", sortDir: "desc" }, "created_at")).toEqual({ sortCol: "created_at", sortDir: "asc" });
    expect(nextSort({ sortCol: "created_at", sortDir: "asc" }, "total_amount")).toEqual({ sortCol: "total_amount", sortDir: "desc" });
    expect(activeFilterCount({ ...defaultHistoryFilters(today), dateTo: today, searchOrderNo: " 12 " })).toBe(2);
  });

  it("the query: local midnights, yesterday to its last millisecond, the comparison by the reports' rule (one day: the same weekday a week before)", () => {
    const q = historyQuery({ ...defaultHistoryFilters(today), ...presetDays("yesterday", today), searchOrderNo: "#012" }, 2, today, "Africa/Lagos");
    expect(q).toMatchObject({
      page: "2", limit: "25", date_from: "2026-12-12T23:00:00.000Z", date_to: "2026-12-13T22:59:59.999Z",
      compare_from: "2026-12-05T23:00:00.000Z", compare_to: "2026-12-06T23:00:00.000Z", search_order_no: "012",
    });
    expect([changeText(120, 100), changeText(90, 100), changeText(5, 0)]).toEqual(["+20%", "−10%", null]);
  });
});

describe("reviews", () => {
  it("a reply of 500 characters passes, 501 and blanks are refused, counted in characters of the trimmed text", () => {
    expect(checkReply("  " + "a".repeat(500) + "  ")).toEqual({ ok: true, text: "a".repeat(500) });
    expect(checkReply("🙂".repeat(500)).ok).toBe(true);
    expect(checkReply("a".repeat(501))).toEqual({ ok: false, error: "A reply is at most 500 characters." });
    expect(checkReply(" \n ")).toEqual({ ok: false, error: "Write something first." });
  });

  it("summary texts, and the counts a reply moves", () => {
    const s = { count: 3, average: 3.666, unreplied: 2, unrepliedLow: 1 };
    expect([ReviewText.average(s), ReviewText.ratingLine(s), ReviewText.unansweredLine(s)]).toEqual(["★ 3.7", "3.7 from 3 reviews", "2 not answered, 1 of them 3 stars or fewer."]);
    const none = { count: 0, average: null, unreplied: 0, unrepliedLow: 0 };
    expect([ReviewText.average(none), ReviewText.ratingLine(none), ReviewText.unansweredLine(none)]).toEqual(["–", "No reviews yet", "You've answered every review."]);
    expect(summaryAfterReply(s, { rating: 2, reply: null }, true)).toEqual({ ...s, unreplied: 1, unrepliedLow: 0 });
    expect(summaryAfterReply(s, { rating: 5, reply: { text: "x" } }, false)).toEqual({ ...s, unreplied: 3 });
    expect(summaryAfterReply(s, { rating: 5, reply: { text: "x" } }, true)).toBe(s);
  });
});

describe("online insights", () => {
  it("changes, times, the order line and tips", () => {
    expect([funnelChange(150, 100), funnelChange(50, 100), funnelChange(10, 0), funnelChange(100, 100)]).toEqual(["+50%", "-50%", null, "0%"]);
    expect([durationText(12.4), durationText(59.6), durationText(95)]).toEqual(["12 min", "60 min", "1.6 h"]);
    const o = { count: 1, cancelled: 0, problems: 2, repeat: 1, acceptMinutes: 12, packMinutes: 95 };
    expect(ordersLine(o)).toBe("1 order · 2 with a problem reported · 1 from repeat buyers");
    expect(speedLine(o)).toBe("You accept in 12 min on average, pack in 1.6 h");
    const tip = tipText({ code: "price_high", count: 1, items: [{ name: "Milk", price: 1250.4, typical_price: 1100 }], more: 3 });
    expect(tip).toMatchObject({ title: "1 product costs more than at nearby shops", lines: ["Milk: yours ₦1,250, nearby ₦1,100", "and 3 more"] });
    expect(tipText({ code: "no_photo", count: 2, items: [], more: 0 })?.title).toBe("2 products are hidden online");
    expect(tipText({ code: "something_new", count: 1, items: [], more: 0 })).toBeNull();
  });
});
