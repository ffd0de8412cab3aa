import { describe, expect, it } from "vitest";
import { EMPTY_UNSENT, hasLateUnsent, summarizeUnsent, worstResult, type UnsentRow, type UnsentSummary } from "../../src/sync/unsent";
import { UnsentText, type SignOutStep } from "../../src/sync/unsentText";
import { refusedLine, unsentBadge, waitingLine } from "../../src/sync/unsentBadge";
import type { FlushOutcome } from "../../src/sync/desktopSync";

const T0 = Date.parse("2026-03-01T10:00:00.000Z");
const row = (shop: string, table: string, status: string, n: unknown, extra: Partial<UnsentRow> = {}): UnsentRow => ({
  shop_id: shop,
  shop_name: `Shop ${shop}`,
  table_name: table,
  status,
  n,
  oldest: "2026-03-01T10:00:00.000Z",
  value: table === "sales" ? 0 : null,
  ...extra,
});
const naira = (v: number) => `₦${v}`;

describe("summarizeUnsent", () => {
  it("counts a sale with its children as one sale carrying its value", () => {
    const s = summarizeUnsent(
      [
        row("A", "sales", "pending", 1, { value: 12500.5 }),
        row("A", "sold_items", "pending", 2),
        row("A", "transactions", "syncing", 2),
        row("A", "transaction_snapshots", "pending", 2),
        row("A", "stock_ledger", "pending", 3),
      ],
      "A",
    );
    expect(s.shops[0]!.kinds).toEqual([{ count: 1, value: 12500.5, label: "1 sale" }]);
    expect(s).toMatchObject({ waiting: 1, salesValue: 12500.5, stuck: 0, conflicts: 0 });
    expect(UnsentText.kinds(s.shops[0]!.kinds, naira)).toBe("1 sale (₦12500.5)");
  });

  it("puts other changes last and sorts the rest by count, shared nouns merged", () => {
    const s = summarizeUnsent(
      [
        row("A", "shop_settings", "pending", 1),
        row("A", "customers", "pending", 1),
        row("A", "item_brands", "pending", "2"),
        row("A", "expenses", "pending", 1),
        row("A", "transactions", "pending", 3),
        row("A", "sales", "pending", 1),
      ],
      "A",
    );
    // transactions are children of expenses and sales here; the two unnamed tables share one kind
    expect(s.shops[0]!.kinds.map((k) => k.label)).toEqual(["1 customer", "1 expense", "1 sale", "3 other changes"]);
    expect(s.waiting).toBe(6);
    const lone = summarizeUnsent([row("A", "shop_settings", "pending", 1), row("A", "customers", "pending", 1)], "A");
    expect(UnsentText.kinds(lone.shops[0]!.kinds)).toBe("1 customer and 1 other change");
  });

  it("keeps refused rows out of the waiting count and shops in order, selected first", () => {
    const s = summarizeUnsent(
      [
        row("A", "customers", "conflict", 2, { shop_name: null }),
        row("A", "customers", "failed", 1, { shop_name: null }),
        row("B", "customers", "pending", 1, { oldest: "2026-03-01T09:00:00.000Z" }),
        row("B", "customers", "pending", 1, { oldest: "not a time" }),
        row("C", "customers", "pending", 4, { oldest: "2026-03-01T10:00:00.000Z" }),
        row("C", "sales", "syncing", "x", { value: "oops" }),
        row("C", "archived_rows", "synced", 9),
      ],
      "A",
    );
    expect(s.shops.map((x) => [x.shopId, x.shopName, x.waiting, x.stuck, x.conflicts, x.oldestAt])).toEqual([
      ["A", "Another shop", 0, 3, 2, null],
      ["C", "Shop C", 4, 0, 0, T0],
      ["B", "Shop B", 2, 0, 0, T0 - 3600_000],
    ]);
    expect(s).toMatchObject({ waiting: 6, stuck: 3, conflicts: 2, salesValue: 0 });
    expect(summarizeUnsent([], "A")).toEqual(EMPTY_UNSENT);
  });
});

describe("hasLateUnsent and the header badge", () => {
  const fresh = summarizeUnsent([row("A", "customers", "pending", 3)], "A");
  it.each([
    ["a minute old, selected shop, online", fresh, 60_000, {}, 0, null, "Sync"],
    ["exactly two minutes is not late yet", fresh, 120_000, {}, 0, null, "Sync"],
    ["over two minutes", fresh, 120_001, {}, 3, "amber", "3 not sent yet"],
    ["selected shop offline", fresh, 1000, { offline: true }, 3, "amber", "3 not sent yet"],
    ["a send is running", fresh, 1000, { sending: true }, 3, "amber", "3 not sent yet"],
    ["another shop's changes are late at once", summarizeUnsent([row("B", "customers", "pending", 1)], "A"), 0, {}, 1, "amber", "1 not sent yet"],
    ["refused only", summarizeUnsent([row("A", "customers", "conflict", 2)], "A"), 0, {}, 2, "red", "2 refused"],
    ["fresh waiting and refused: refused shows", summarizeUnsent([row("A", "customers", "pending", 1), row("A", "sales", "failed", 5)], "A"), 0, {}, 5, "red", "5 refused"],
  ] as const)("%s", (_l, summary: UnsentSummary, age, flags: { offline?: boolean; sending?: boolean }, count, tone, label) => {
    const b = unsentBadge({ summary, selectedShopId: "A", offline: false, sending: false, now: T0 + age, ...flags });
    expect([b.count, b.tone, b.label]).toEqual([count, tone, label]);
  });

  it("shows 99+ above 99", () => {
    const big = summarizeUnsent([row("B", "customers", "pending", 100)], "A");
    expect(unsentBadge({ summary: big, selectedShopId: "A", offline: false, sending: false, now: T0 }).text).toBe("99+");
    expect(hasLateUnsent(EMPTY_UNSENT, "A", T0)).toBe(false);
  });
});

describe("UnsentText", () => {
  it.each([
    [null, ""],
    [T0 + 5_000, "just now"],
    [T0 - 29_000, "just now"],
    [T0 - 30_000, "waiting 1 min"],
    [T0 - 59 * 60_000, "waiting 59 min"],
    [T0 - 89 * 60_000, "waiting 1 h"],
    [T0 - 23 * 3600_000, "waiting 23 h"],
    [T0 - 35 * 3600_000, "waiting since yesterday"],
    [T0 - 36 * 3600_000, "waiting 2 days"],
  ])("age %s → %s", (time, want) => {
    expect(UnsentText.age(time, T0)).toBe(want);
  });

  it("joins kinds with commas and a last 'and', money only when non-zero", () => {
    const kinds = [
      { count: 2, value: 300, label: "2 sales" },
      { count: 1, value: 0, label: "1 sale" },
      { count: 1, value: null, label: "1 customer" },
    ];
    expect(UnsentText.kinds(kinds, naira)).toBe("2 sales (₦300), 1 sale and 1 customer");
    expect(UnsentText.kinds(kinds)).toBe("2 sales, 1 sale and 1 customer");
    expect(UnsentText.kinds([])).toBe("");
  });

  const one = summarizeUnsent([row("A", "sales", "pending", 1)], "A");
  const two = summarizeUnsent([row("A", "sales", "pending", 1), row("B", "customers", "pending", 1)], "A");
  const refused = summarizeUnsent([row("A", "sales", "conflict", 1), row("A", "customers", "failed", 2)], "A");
  const refusedFailedOnly = summarizeUnsent([row("A", "customers", "failed", 1)], "A");
  const blockedOnly = summarizeUnsent([row("B", "customers", "pending", 4)], "A");
  it.each<[SignOutStep, UnsentSummary, string | null, string, string]>([
    ["sending", one, "Shop A", "Sending your changes", "Sending 1 change before you sign out. Keep Brenvik open."],
    ["sending", two, "Shop B", "Sending your changes", "Sending 2 changes from Shop B before you sign out. Keep Brenvik open."],
    ["sending", two, null, "Sending your changes", "Sending 2 changes before you sign out. Keep Brenvik open."],
    ["offline", one, null, "Connect to sign out", "1 change hasn't reached Brenvik yet, so your team can't see it. Connect to the internet and try again."],
    ["offline", two, null, "Connect to sign out", "2 changes haven't reached Brenvik yet, so your team can't see them. Connect to the internet and try again."],
    ["failed", two, null, "Couldn't send your changes", "Brenvik didn't take 2 changes just now. Try again. If you sign out anyway, they stay on this computer until you sign in again."],
    ["stuck", refused, null, "Some changes can't be sent", "Brenvik refused 3 changes — someone else edited the same thing. They stay on this computer until you sign in again."],
    ["stuck", refusedFailedOnly, null, "Some changes can't be sent", "Brenvik refused 1 change. They stay on this computer until you sign in again."],
    ["stuck", blockedOnly, null, "Some changes can't be sent", "Brenvik refused 4 changes. They stay on this computer until you sign in again."],
    ["done", one, null, "All sent", "Signing you out…"],
  ])("signOutCheck %s", (step, summary, shop, title, body) => {
    expect(UnsentText.signOutCheck(step, summary, shop, "this computer")).toEqual({ title, body });
  });
});

describe("popover lines", () => {
  it.each([
    [true, true, "error", "Sending…"],
    [false, true, "error", "No internet. They'll send as soon as you're back online."],
    [false, false, "error", "Brenvik didn't take them just now. Try again in a moment."],
    [false, false, "timeout", "Still sending. Keep Brenvik open."],
    [false, false, "no_access", "You no longer have access to one of these shops."],
    [false, false, "offline", "No internet. They'll send as soon as you're back online."],
    [false, false, null, "Your team sees them once they're sent."],
  ] as const)("sending %s offline %s after %s", (sending, offline, result, want) => {
    expect(waitingLine(sending, offline, result)).toBe(want);
  });

  it("names the refusing shops unless it is only the selected one", () => {
    const mine = summarizeUnsent([row("A", "sales", "conflict", 1)], "A");
    const both = summarizeUnsent([row("A", "sales", "conflict", 1), row("B", "sales", "failed", 2)], "A");
    const other = summarizeUnsent([row("B", "sales", "failed", 1)], "A");
    expect(refusedLine(mine, "A", UnsentText.changes)).toBe("1 change refused by Brenvik");
    expect(refusedLine(both, "A", UnsentText.changes)).toBe("3 changes refused by Brenvik (Shop A, Shop B)");
    expect(refusedLine(other, "A", UnsentText.changes)).toBe("1 change refused by Brenvik (Shop B)");
  });
});

describe("worstResult", () => {
  const o = (shopId: string, result: FlushOutcome["result"]): FlushOutcome => ({ shopId, result, error: null });
  it.each([
    [[o("A", "sent"), o("B", "sent")], [], null],
    [[o("A", "timeout"), o("B", "offline")], [], "offline"],
    [[o("A", "timeout"), o("B", "error")], [], "timeout"],
    [[o("A", "no_access"), o("B", "sent")], ["A"], null],
    [[o("A", "no_access"), o("B", "error")], ["A"], "error"],
  ] as const)("%j leaving out %j → %s", (outcomes, leaveOut, want) => {
    expect(worstResult(outcomes, leaveOut)).toBe(want);
  });
});
