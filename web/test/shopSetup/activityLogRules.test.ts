// The activity log's periods on the shop clock (UTC + 1), its query, the sentence of each kind of
// entry, day groups, and the filter labels of people and devices with the same name.
import { describe, expect, it } from "vitest";
import {
  ACTIVITY_LOG_FILTERS,
  amountText,
  byDay,
  choiceLabels,
  groupsSummary,
  joinNames,
  logQuery,
  periodRange,
  sentenceOf,
  timeText,
  type ActivityEntry,
  type ActivityPeriod,
} from "../../src/shopSetup/activityLogRules";

// 23:30 UTC on 14 December is already 15 December on the shop clock.
const NOW = Date.parse("2026-12-14T23:30:00Z");

describe("periods", () => {
  it.each<[ActivityPeriod, { from: string; to: string } | null, { from: string; to: string }]>([
    ["today", null, { from: "2026-12-15", to: "2026-12-16" }],
    ["yesterday", null, { from: "2026-12-14", to: "2026-12-15" }],
    ["7d", null, { from: "2026-12-09", to: "2026-12-16" }],
    ["30d", null, { from: "2026-11-16", to: "2026-12-16" }],
    ["month", null, { from: "2026-12-01", to: "2026-12-16" }],
    ["custom", { from: "2026-12-10", to: "2026-12-03" }, { from: "2026-12-03", to: "2026-12-11" }],
    ["custom", null, { from: "2026-12-09", to: "2026-12-16" }],
  ])("%s %j", (period, custom, want) => {
    expect(periodRange({ period, custom }, NOW)).toEqual(want);
  });

  it("puts only the filters that are set into the query, with the page size and the cursor", () => {
    expect(logQuery(ACTIVITY_LOG_FILTERS, NOW).toString()).toBe("from=2026-12-09&to=2026-12-16&limit=50");
    const all = logQuery({ ...ACTIVITY_LOG_FILTERS, userId: "u1", deviceId: "d1", groups: ["stock", "money"], q: "  rice " }, NOW, "2026-12-10T08:00:00Z|e9");
    expect(Object.fromEntries(all)).toEqual({
      from: "2026-12-09", to: "2026-12-16", user_id: "u1", device_id: "d1", groups: "stock,money", q: "rice", limit: "50", before: "2026-12-10T08:00:00Z|e9",
    });
  });
});

const entry = (kind: string, p: Partial<ActivityEntry> = {}): ActivityEntry => ({ id: kind, kind, group: "other", at: "2026-12-14T09:05:00Z", user_name: "Amara Okafor", ...p });

describe("sentences", () => {
  it.each<[string, ActivityEntry, string]>([
    ["a sign-in", entry("signed_in"), "Amara Okafor signed in"],
    ["no name", entry("signed_out", { user_name: null }), "Someone signed out"],
    ["a device approval", entry("device_approved", { details: { owner_name: "Bola", device_name: "Till 2" } }), "Amara Okafor approved Bola's Till 2"],
    ["an approval without a device", entry("device_approved"), "Amara Okafor approved a device"],
    ["devices removed in a burst", entry("device_removed", { count: 3 }), "Amara Okafor removed 3 devices"],
    ["a deleted sale", entry("sale_deleted", { receipt_no: "1042" }), "Amara Okafor deleted sale #1042"],
    ["a sale total changed", entry("sale_edited", { receipt_no: "7", details: { field: "total", before: 500, after: 450 } }), "Amara Okafor changed sale #7 from ₦500 to ₦450"],
    ["a customer changed", entry("sale_edited", { details: { field: "customer" } }), "Amara Okafor changed the customer on a sale"],
    ["a seller changed", entry("sale_edited", { receipt_no: "7", details: { field: "seller" } }), "Amara Okafor changed who made sale #7"],
    ["a discount", entry("discount", { receipt_no: "9", details: { percent: 25 } }), "Amara Okafor gave 25% off on sale #9"],
    ["a discount without a percentage", entry("discount", { receipt_no: "9" }), "Amara Okafor gave a discount on sale #9"],
    ["stock adjusted down", entry("stock_adjusted", { details: { item_name: "Rice", quantity: -4 } }), "Amara Okafor adjusted Rice by −4"],
    ["stock adjusted up, no name", entry("stock_adjusted", { details: { quantity: 2 } }), "Amara Okafor adjusted an item by +2"],
    ["stock adjusted in a burst", entry("stock_adjusted", { count: 5 }), "Amara Okafor adjusted stock 5 times"],
    ["stock removed", entry("stock_removed", { details: { item_name: "Milk", quantity: 2 } }), "Amara Okafor removed 2 × Milk"],
    ["products deleted in a burst", entry("product_deleted", { count: 4 }), "Amara Okafor deleted 4 products"],
    ["a price change", entry("price_changed", { details: { item_name: "Rice", before: 5200, after: 5500 } }), "Amara Okafor changed Rice from ₦5,200 to ₦5,500"],
    ["prices in a burst", entry("price_changed", { count: 12 }), "Amara Okafor changed 12 prices"],
    ["an expense", entry("expense_added", { details: { name: "Diesel" } }), "Amara Okafor recorded an expense: Diesel"],
    ["a payout", entry("withdrawal", { details: { bank: "GTB", acct_no: "0123456789" } }), "Amara Okafor withdrew to GTB ••6789"],
    ["a payout account", entry("payout_account_set"), "Amara Okafor set the payout account to a bank account"],
    ["an invite", entry("member_invited", { details: { email: "b@shop.test", role: "Cashier" } }), "Amara Okafor invited b@shop.test as Cashier"],
    ["a join", entry("member_joined"), "Amara Okafor joined the shop"],
    ["a role change", entry("role_changed", { details: { member_name: "Bola", role: "Manager" } }), "Amara Okafor changed Bola's role to Manager"],
    ["roles edited", entry("role_edited", { count: 5, details: { names: ["Cashier", "Manager", "Stock", "Night", "Weekend"] } }), "Amara Okafor changed what Cashier, Manager, Stock and 2 more can do"],
    ["an unknown kind", entry("till_paired"), "Amara Okafor till paired"],
    ["an approved refund", entry("refund", { receipt_no: "3", approved_by: "Chidi Obi", approval_reason: "Wrong size" }), "Amara Okafor refunded sale #3 · approved by Chidi · “Wrong size”"],
  ])("%s", (_n, e, want) => expect(sentenceOf(e)).toBe(want));

  it("joins names with commas and 'and'", () => {
    expect([joinNames(["A"]), joinNames(["A", "B"]), joinNames(["A", "B", "C"]), joinNames(["A", "B"], 4)]).toEqual(["A", "A and B", "A, B and C", "A, B and 2 more"]);
  });

  it("shows amounts only for money kinds, and a burst's first to last time on the shop clock", () => {
    expect(amountText(entry("refund", { amount: 1250.5 }))).toBe("₦1,250.50");
    expect(amountText(entry("signed_in", { amount: 10 }))).toBeNull();
    expect(timeText(entry("stock_adjusted"))).toBe("10:05");
    expect(timeText(entry("stock_adjusted", { count: 3, last_at: "2026-12-14T09:40:00Z" }))).toBe("10:05 – 10:40");
  });
});

describe("days and filters", () => {
  it("groups entries under Today, Yesterday or the weekday, day and month of the shop clock", () => {
    const days = byDay(
      [entry("a", { id: "1", at: "2026-12-14T23:10:00Z" }), entry("b", { id: "2", at: "2026-12-14T22:50:00Z" }), entry("c", { id: "3", at: "2026-12-13T23:30:00Z" }), entry("d", { id: "4", at: "2026-12-10T12:00:00Z" })],
      NOW,
    );
    expect(days.map((d) => [d.label, d.entries.map((e) => e.id)])).toEqual([["Today", ["1"]], ["Yesterday", ["2", "3"]], ["Thursday 10 December", ["4"]]]);
  });

  it("tells twins apart by their extra text when all differ, else by number; no name is Unnamed", () => {
    expect(choiceLabels([{ id: "1", label: "Ada", extra: "3h 10m" }, { id: "2", label: "Ada", extra: "1h" }, { id: "3", label: "Bola" }])).toEqual([
      { id: "1", label: "Ada · 3h 10m" }, { id: "2", label: "Ada · 1h" }, { id: "3", label: "Bola" },
    ]);
    expect(choiceLabels([{ id: "1", label: "Till", extra: "Ada" }, { id: "2", label: "Till", extra: "Ada" }, { id: "3", label: " " }])).toEqual([
      { id: "1", label: "Till 1" }, { id: "2", label: "Till 2" }, { id: "3", label: "Unnamed" },
    ]);
  });

  it("summarises the chosen types", () => {
    expect([groupsSummary([]), groupsSummary(["money"]), groupsSummary(["money", "stock"])]).toEqual(["All types", "Money out", "2 types"]);
  });
});
