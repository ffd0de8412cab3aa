// The stock rules as golden tables: a correction's plan, the add and adjust checks' texts in order,
// the server's copy of a batch against what was sent, and the ledger's running balance.
import { describe, expect, it } from "vitest";
import { BatchAddCheck, BatchAdjustCheck, type BatchAddContext, type BatchAdjustContext } from "../../src/stock/batchChecks";
import { syncedLate } from "../../src/stock/runningBalance";
import { savedButCheck } from "../../src/stock/stockTexts";
import { adjustOpening, BATCH_ADD_INITIAL_VALUES, BatchAgree, countCorrectionCategory, BatchMath, type BatchAddValues, type BatchAdjustValues, type BatchFigures } from "../../src/stock/stockRules";

describe("BatchMath.plan over a batch with 10 left", () => {
  it.each<[string, "count" | "remove", string, unknown]>([
    ["count blank", "count", " ", { ok: false, issue: "Enter how many you counted" }],
    ["remove blank", "remove", "", { ok: false, issue: "Enter how many to remove" }],
    ["a part unit", "count", "2.5", { ok: false, issue: "Use a whole number, like 3" }],
    ["words", "remove", "three", { ok: false, issue: "Use a whole number, like 3" }],
    ["a negative count", "count", "-1", { ok: false, issue: "Use a whole number, like 3" }],
    ["remove none", "remove", "0", { ok: false, issue: "Remove at least 1" }],
    ["remove a negative", "remove", "-2", { ok: false, issue: "Remove at least 1" }],
    ["remove more than left", "remove", "11", { ok: false, issue: "Only 10 left in this batch" }],
    ["remove 4", "remove", "4", { ok: true, change: "decrease", newQty: 6, removed: 4, added: 0, label: "−4 from 10" }],
    ["remove all", "remove", "10", { ok: true, change: "decrease", newQty: 0, removed: 10, added: 0, label: "−10 from 10" }],
    ["count the same", "count", "10", { ok: true, change: "none", newQty: 10, removed: 0, added: 0, label: "No change" }],
    ["count 7", "count", "7", { ok: true, change: "decrease", newQty: 7, removed: 3, added: 0, label: "−3 from 10" }],
    ["count 12", "count", "12", { ok: true, change: "increase", newQty: 10, removed: 0, added: 2, label: "+2 from 10" }],
    ["count 0", "count", "0", { ok: true, change: "decrease", newQty: 0, removed: 10, added: 0, label: "−10 from 10" }],
    ["thousands commas", "count", "1,010", { ok: true, change: "increase", newQty: 10, removed: 0, added: 1000, label: "+1,000 from 10" }],
  ])("%s", (_what, tab, text, plan) => {
    expect(BatchMath.plan(10, tab, text)).toEqual(plan);
  });

  it("fills the bar within 0..1, empty for a batch that started at nothing", () => {
    expect([[5, 10], [12, 10], [-1, 10], [3, 0], [3, -2]].map(([r, i]) => BatchMath.fill(r!, i!))).toEqual([0.5, 1, 0, 0, 0]);
  });
});

describe("BatchAddCheck", () => {
  const ctx = (over: Partial<BatchAddContext> = {}): BatchAddContext => ({
    hasVariants: false, optionIds: [], locationIds: ["main", "back"], defaultCost: 250, onHand: 1200, today: "2026-12-14", ...over,
  });
  const run = (v: Partial<BatchAddValues>, c: Partial<BatchAddContext> = {}) => BatchAddCheck.run({ ...BATCH_ADD_INITIAL_VALUES, locationId: "main", qty: "12", ...v }, ctx(c));

  it("an empty form of a product with variants lists every issue in the form's order", () => {
    const r = BatchAddCheck.run({ ...BATCH_ADD_INITIAL_VALUES, hasExpiry: true, cost: "abc", note: "x".repeat(121) }, ctx({ hasVariants: true, optionIds: ["small"] }));
    expect(r.issues.map((i) => [i.field, i.message])).toEqual([
      ["optionId", "Pick which variant this stock is for"],
      ["locationId", "Pick where this stock is kept"],
      ["qty", "Enter how many you're adding"],
      ["cost", "Cost must be a number, like 250 or 250.25"],
      ["expiryDate", "Pick the date it expires, or turn Expires off"],
      ["note", "Keep the note under 120 characters"],
    ]);
    expect(r.args).toBeNull();
  });

  it.each<[string, Partial<BatchAddValues>, Partial<BatchAddContext>, string]>([
    ["a turned-off variant", { optionId: "large" }, { hasVariants: true, optionIds: ["small"] }, "That variant is turned off. Pick another"],
    ["a location not allowed", { locationId: "warehouse" }, {}, "You can't add stock at that location"],
    ["a part unit", { qty: "1.5" }, {}, "Use a whole number, like 12"],
    ["a decimal comma", { qty: "1,5" }, {}, "Use a whole number, like 12"],
    ["a cost with a decimal comma", { cost: "2,50" }, {}, "Cost must be a number, like 250 or 250.25"],
    ["nothing added", { qty: "0" }, {}, "Add at least 1"],
    ["too many", { qty: "100001" }, {}, "That's more than 100,000 in one go. Check the number"],
    ["a negative cost", { cost: "-5" }, {}, "Cost must be a number, like 250 or 250.25"],
    ["a made-up day", { hasExpiry: true, expiryDate: "2026-02-30" }, {}, "Pick the date it expires, or turn Expires off"],
  ])("%s", (_what, v, c, message) => {
    const r = run(v, c);
    expect(r.issues.map((i) => i.message)).toEqual([message]);
    expect(r.args).toBeNull();
  });

  it("blank cost takes the base cost; the reason counts units with commas; the summary adds up", () => {
    const r = run({ qty: "1,500" });
    expect(r).toEqual({
      issues: [], warnings: [], before: 1200, after: 2700,
      args: { optionId: null, locationId: "main", qty: 1500, cost: 250, expiryDate: null, reason: "Added 1,500 units" },
    });
    expect(run({ qty: "1" }).args?.reason).toBe("Added 1 unit");
    // No figure for what the stock comes to while the box holds no quantity, rather than the stock as it is.
    expect([run({ qty: "1.5" }).after, run({ qty: "" }).after, run({ qty: "5", cost: "₦1,250" }).args?.cost]).toEqual([null, null, 1250]);
  });

  it("warns of no cost, a free batch and a past day, and sends the note and the day", () => {
    expect(run({}, { defaultCost: null }).warnings).toEqual(["No cost yet, so this stock adds nothing to your stock value or profit"]);
    const r = run({ cost: "0", hasExpiry: true, expiryDate: "2026-12-13", note: "  Invoice 42 ", optionId: "ignored" });
    expect(r.warnings).toEqual(["A cost of 0 counts this stock as free", "That date has passed, so this stock will show as expired"]);
    expect(r.args).toEqual({ optionId: null, locationId: "main", qty: 12, cost: 0, expiryDate: "2026-12-13", reason: "Invoice 42" });
    expect(run({ hasExpiry: false, expiryDate: "2027-01-01" }).args?.expiryDate).toBeNull();
  });
});

describe("BatchAdjustCheck over a batch with 10 left expiring 2027-01-31", () => {
  const ctx: BatchAdjustContext = { remaining: 10, expiryDate: "2027-01-31", categoryIds: ["damaged", "lost"], today: "2026-12-14" };
  const run = (v: Partial<BatchAdjustValues>) => BatchAdjustCheck.run({ tab: "count", qty: "10", categoryId: null, note: "", expiryDate: null, ...v }, ctx);
  const issues = (v: Partial<BatchAdjustValues>) => run(v).issues.map((i) => i.message);

  it.each<[string, Partial<BatchAdjustValues>, string[]]>([
    ["counted what is recorded", {}, ["That matches what's recorded. Nothing to change"]],
    ["a count below without a reason", { qty: "7" }, ["Choose why some are missing"]],
    ["a removal without a reason, and a long note", { tab: "remove", qty: "2", note: "x".repeat(121) }, ["Choose why you're removing them", "Keep the note under 120 characters"]],
    ["a reason no longer offered", { tab: "remove", qty: "2", categoryId: "expired" }, ["That reason is no longer available. Choose another"]],
    ["a huge find", { qty: "100011" }, ["That's more than 100,000 extra. Check the number"]],
    ["a bad number", { tab: "remove", qty: "1.5" }, ["Use a whole number, like 3"]],
    ["a made-up day", { tab: "expiry", expiryDate: "2027-13-01" }, ["Pick a valid date"]],
    ["the same day", { tab: "expiry", expiryDate: "2027-01-31" }, ["Pick a different date to change it"]],
    ["the expiry tab's long note", { tab: "expiry", expiryDate: "2027-02-01", note: "y".repeat(121) }, ["Keep the note under 120 characters"]],
  ])("%s", (_what, v, expected) => {
    expect(issues(v)).toEqual(expected);
    expect(run(v).args).toBeNull();
  });

  it("builds the reasons and the change shown for each kind of correction", () => {
    expect(run({ qty: "7", categoryId: "damaged" })).toMatchObject({ change: "10 → 7", args: { kind: "decrease", newQty: 7, removed: 3, categoryId: "damaged", reason: "Counted 7, 3 missing" } });
    expect(run({ qty: "12" })).toMatchObject({ change: "10 → 12", args: { kind: "increase", added: 2, reason: "Found 2 units more when counting" } });
    expect(run({ qty: "11" }).args).toMatchObject({ reason: "Found 1 unit more when counting" });
    expect(run({ tab: "remove", qty: "1", categoryId: "lost" }).args).toMatchObject({ newQty: 9, reason: "Removed 1 unit" });
    expect(run({ tab: "remove", qty: "4", categoryId: "lost", note: " Dropped " }).args).toMatchObject({ newQty: 6, reason: "Dropped" });
    expect(run({ tab: "expiry", expiryDate: "2027-03-01" }).args).toEqual({ kind: "expiry", expiryDate: "2027-03-01", reason: "Expiry changed to 2027-03-01" });
    expect(run({ tab: "expiry", expiryDate: null }).args).toEqual({ kind: "expiry", expiryDate: null, reason: "Expiry date removed" });
    expect(run({ tab: "expiry", expiryDate: "2026-12-01" }).warnings).toEqual(["That date has passed, so this batch will show as expired"]);
  });
});

describe("BatchAgree.check", () => {
  const sent: BatchFigures = { qtyRemaining: 12, cost: 250.25, expiryDate: "2027-03-01" };
  it.each<[string, Partial<BatchFigures>, unknown[]]>([
    ["the same, the day given as a time and the quantity off by less than the tolerance", { expiryDate: "2027-03-01T00:00:00.000Z", qtyRemaining: 12.0000001 }, []],
    ["a cost within a hundredth's rounding", { cost: 250.2501 }, []],
    ["a sale drew from it", { qtyRemaining: 11 }, [{ field: "qty", expected: 12, actual: 11 }]],
    ["another day", { expiryDate: "2027-03-02" }, [{ field: "expiry", expected: "2027-03-01", actual: "2027-03-02" }]],
    ["no day on the server", { expiryDate: null }, [{ field: "expiry", expected: "2027-03-01", actual: null }]],
    ["another cost", { cost: 250.3 }, [{ field: "cost", expected: 250.25, actual: 250.3 }]],
    ["everything differs", { qtyRemaining: 0, cost: null, expiryDate: null }, [
      { field: "qty", expected: 12, actual: 0 }, { field: "expiry", expected: "2027-03-01", actual: null }, { field: "cost", expected: 250.25, actual: null },
    ]],
  ])("%s", (_what, server, mismatches) => {
    expect(BatchAgree.check(sent, { ...sent, ...server })).toEqual(mismatches);
  });

  it("a missing cost agrees with a cost of 0", () => {
    expect(BatchAgree.check({ ...sent, cost: null }, { ...sent, cost: 0 })).toEqual([]);
  });

  it("names what differs after a save, joined with and", () => {
    expect(savedButCheck([])).toBeNull();
    expect(savedButCheck(BatchAgree.check(sent, { qtyRemaining: 1100, cost: 250.25, expiryDate: null }))).toEqual({
      title: "Saved, but please check",
      message: "Brenvik shows 1,100 left in this batch and the expiry as none. A sale may have happened at the same moment. Refresh to see the latest.",
    });
  });
});

describe("the stock history", () => {
  it("tells an entry that reached the server more than ten minutes after it was made", () => {
    expect([
      syncedLate("2026-12-01T10:00:00Z", "2026-12-01T10:10:00Z"),
      syncedLate("2026-12-01T10:00:00Z", "2026-12-01T10:10:01Z"),
      syncedLate(null, "2026-12-01T10:10:01Z"),
    ]).toEqual([false, true, false]);
  });
});

describe("what a correction opens with", () => {
  const cats = (...names: string[]) => names.map((name, i) => ({ id: `c${i}`, name }));

  it.each<[string, string[], string | null]>([
    ["the first of the count names the shop has", ["Damaged", "count", "STOCK COUNT"], "STOCK COUNT"],
    ["a count correction before the others", ["Count", " Count Correction "], " Count Correction "],
    ["names that only contain the word do not count", ["Recount", "Miscount", "Count later"], null],
  ])("a count preselects %s", (_name, names, expected) => {
    expect(countCorrectionCategory(cats(...names))?.name ?? null).toBe(expected);
    expect(adjustOpening("count", 10, null, cats(...names)).categoryId).toBe(cats(...names).find((c) => c.name === expected)?.id ?? null);
  });

  it("a start handed in sets its tab's quantity and reason; other tabs open as usual", () => {
    const start = { tab: "remove" as const, qty: 4, categoryId: "exp" };
    expect(adjustOpening("remove", 4, "2026-12-01", cats("count"), start)).toEqual({ tab: "remove", qty: "4", categoryId: "exp", note: "", expiryDate: null });
    expect(adjustOpening("remove", 4, "2026-12-01", cats("count"))).toMatchObject({ qty: "", categoryId: null });
    expect(adjustOpening("count", 4, "2026-12-01", cats("count"), start)).toMatchObject({ qty: "4", categoryId: "c0" });
    expect(adjustOpening("expiry", 4, "2026-12-01", cats("count"), start)).toMatchObject({ expiryDate: "2026-12-01", categoryId: null });
  });
});
