// Golden tables: wallet money and days in Lagos, the next-payout headline, holds and rules, clearing
// times, entry titles and signs, account numbers and payout transfer statuses.
import { describe, expect, it } from "vitest";
import {
  AccountNumber, draftBackTo, filterBanks, transferStatus, withArchived, withPrimary, type PayoutMethod,
} from "../../src/wallet/payoutAccountRules";
import {
  PayoutBlocks, PayoutRulesText, WalletPayoutText, WalletTxText, balanceText, clearingText, koboText, orderNumberText,
  ordersCountText, payoutDayText, showMoreText, walletTimeText, type PayoutStatus,
} from "../../src/wallet/walletTexts";

const NOW = Date.parse("2026-12-14T10:00:00Z"); // a Monday, 11:00 in Lagos

describe("wallet money and days", () => {
  it.each([
    [250_000, "₦2,500"],
    [12_345_678, "₦123,456.78"],
    [150, "₦1.50"],
    [0, "₦0"],
  ])("%d kobo reads %s", (kobo, text) => expect(koboText(kobo)).toBe(text));

  it.each([
    [-120.5, "−₦120.50"],
    [3000, "₦3,000"],
  ])("a balance of %d reads %s", (n, text) => expect(balanceText(n)).toBe(text));

  it.each([
    // A bare date is that Lagos day, whatever zone the computer is in.
    ["2026-12-18", "Friday 18 December"],
    ["2026-12-31T23:30:00Z", "Friday 1 January"],
  ])("payout day %s reads %s", (v, text) => expect(payoutDayText(v)).toBe(text));

  it("times are Lagos times with am/pm", () => {
    expect(walletTimeText("2026-12-14T13:05:00Z")).toBe("Mon 14 Dec, 2:05 pm");
    expect(walletTimeText("2026-12-13T23:30:00Z")).toBe("Mon 14 Dec, 12:30 am");
  });
});

describe("the next payout", () => {
  const cases: Array<[string, PayoutStatus, string, string]> = [
    ["money expected, not due", { expected_next_kobo: 250_000, due: false, next_payout_date: "2026-12-18" }, "Next payout", "₦2,500 on Friday 18 December"],
    ["due today", { expected_next_kobo: 250_000, due: true, next_payout_date: "2026-12-14" }, "Payout today", "₦2,500"],
    ["in flight wins", { in_flight: { amount_kobo: 99_950 }, expected_next_kobo: 250_000, next_payout_date: "2026-12-18" }, "On its way", "₦999.50 to your bank"],
    ["nothing expected", { expected_next_kobo: 0, next_payout_date: "2026-12-18" }, "Next payout", "Friday 18 December"],
    ["nothing known", {}, "Next payout", ""],
  ];
  it.each(cases)("%s", (_what, status, title, line) => expect(WalletPayoutText.headline(status)).toEqual({ title, line }));

  it("shows only the holds a person can act on or wait for, titled by code", () => {
    const notices = PayoutBlocks.notices([
      { code: "nothing", text: "-" },
      { code: "below_minimum", text: "-" },
      { code: "in_flight", text: "-" },
      { code: "no_account", text: "Add a bank account." },
      { code: "account_review", text: "We're checking it.", next_release_at: "2026-12-15T09:00:00Z" },
      { code: "account_cooldown", text: "New accounts wait." },
      { code: "first_payout", text: "We check first payouts." },
      { code: "owes", text: "You owe." },
      { code: "compliance_hold", text: "Held." },
    ]);
    expect(notices.map((n) => [n.title, n.text, n.action])).toEqual([
      ["No bank account", "Add a bank account.", "Add account"],
      ["Bank account in review", "We're checking it. (next Tue 15 Dec, 10:00 am)", "Check account"],
      ["New bank account", "New accounts wait.", null],
      ["First payout check", "We check first payouts.", null],
      ["Balance below zero", "You owe.", null],
      ["Payout on hold", "Held.", null],
    ]);
  });

  it("a balance under the minimum rolls over, and the rules read with their figures", () => {
    const rules = { cycle_days: 7, hold_hours: 48, min_kobo: 100_000 };
    expect(PayoutBlocks.minimumLine({ blocks: [{ code: "below_minimum", text: "" }], rules })).toBe("Balances under ₦1,000 roll over to the next payout.");
    expect(PayoutBlocks.minimumLine({ blocks: [], rules })).toBeNull();
    expect(PayoutRulesText.line(rules)).toBe("Paid every 7 days, for orders delivered at least 48 hours earlier. Brenvik pays the transfer fee.");
    expect(PayoutRulesText.howItWorks(rules)[4]).toBe("Under ₦1,000, it waits for the next payout.");
  });
});

describe("clearing", () => {
  const at = (h: number) => new Date(NOW + h * 3_600_000).toISOString();
  it.each([
    [-5, "Clearing today"],
    [0, "Clearing today"],
    [1, "Clears tomorrow"],
    [24, "Clears tomorrow"],
    [30, "Clears in 2 days"],
    [72.5, "Clears in 4 days"],
  ])("%d hours away: %s", (h, text) => expect(clearingText(at(h), NOW)).toBe(text));
});

describe("wallet entries", () => {
  it.each([
    ["ORDER_SETTLEMENT", 4650, null, "Order settled", "+₦4,650"],
    ["WITHDRAWAL", 25000, null, "Payout sent", "−₦25,000"],
    ["WITHDRAWAL_REVERSAL", 8000, null, "Payout reversed", "+₦8,000"],
    ["MANUAL_ADJUSTMENT", -300, null, "Manual adjustment", "−₦300"],
    ["REFUND_CLAWBACK", 1200, null, "Refund to customer", "−₦1,200"],
    ["FEE_RECOVERY", 150, null, "Payment fee", "−₦150"],
    ["REPLACEMENT_FEE", 1200, "Replacement for order #121", "Replacement for order #121", "−₦1,200"],
    ["REPLACEMENT_FEE", 1200, "  ", "Replacement delivery", "−₦1,200"],
    ["LOYALTY_BONUS", 50, null, "Wallet entry", "+₦50"],
  ])("%s %d: %s %s", (type, amount, note, title, signed) => {
    const tx = { type, amount, note };
    expect([WalletTxText.title(tx), WalletTxText.amount(tx)]).toEqual([title, signed]);
  });

  it.each([
    [0.07, "7"],
    [0.075, "7.5"],
    [0.12345, "12.35"],
  ])("a fee rate of %d reads %s%%", (rate, text) => expect(WalletTxText.ratePercent(rate)).toBe(text));

  it("a statement's orders are numbered to three digits and shown 30 at a time", () => {
    expect([orderNumberText(7), orderNumberText(1234), ordersCountText(1), ordersCountText(35)]).toEqual(["#007", "#1234", "1 order", "35 orders"]);
    expect([showMoreText(30, 35), showMoreText(30, 90), showMoreText(35, 35)]).toEqual(["Show 5 more", "Show 30 more", null]);
  });
});

describe("payout accounts", () => {
  it.each([
    ["0123 456 7891", "0123456789", true],
    ["01234567891", "0123456789", true],
    ["0123-45", "012345", false],
    ["abc", "", false],
  ])("%s keeps %s", (typed, kept, valid) => {
    expect(AccountNumber.clean(typed)).toBe(kept);
    expect(AccountNumber.isValid(AccountNumber.clean(typed))).toBe(valid);
  });

  it("is shown by its last four digits", () => expect(AccountNumber.masked("0123456789")).toBe("••••6789"));

  it.each([
    ["paid", "Paid", false],
    ["pending", "Pending", false],
    ["processing", "Processing", false],
    ["failed", "Failed", true],
    ["reversed", "Reversed", true],
    ["queued_at_bank", "queued_at_bank", false],
  ])("transfer status %s reads %s", (status, label, problem) => expect(transferStatus(status)).toEqual({ label, problem }));

  it("going back clears what the earlier step decides", () => {
    const d = { bankCode: "058", bankName: "Guaranty Trust Bank", accountNumber: "0123456789", resolvedName: "ADA", nameMatchStatus: "matched" };
    expect(draftBackTo("bank", d)).toEqual({ bankCode: "", bankName: "", accountNumber: "", resolvedName: "", nameMatchStatus: "" });
    expect(draftBackTo("account", d)).toEqual({ bankCode: "058", bankName: "Guaranty Trust Bank", accountNumber: "", resolvedName: "", nameMatchStatus: "" });
  });

  it("primary is one account only; a removed one is archived and not primary", () => {
    const m = (id: string, isPrimary: boolean): PayoutMethod => ({ id, bankName: "B", bankCode: "1", accountNumber: "0123456789", accountName: "A", isPrimary });
    const list = [m("a", true), m("b", false)];
    expect(withPrimary(list, "b").map((x) => x.isPrimary)).toEqual([false, true]);
    const removed = withArchived(list, "a", "2026-12-14T10:00:00.000Z");
    expect(removed[0]).toMatchObject({ status: "archived", isPrimary: false, archivedAt: "2026-12-14T10:00:00.000Z" });
    expect(removed[1]).toEqual(list[1]);
  });

  it("finds banks by every word in any case", () => {
    const banks = [{ code: "058", name: "Guaranty Trust Bank" }, { code: "033", name: "United Bank For Africa" }];
    expect(filterBanks(banks, "  trust GUAR ").map((b) => b.code)).toEqual(["058"]);
    expect(filterBanks(banks, "bank").length).toBe(2);
    expect(filterBanks(banks, "kuda")).toEqual([]);
  });
});
