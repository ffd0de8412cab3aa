import { describe, expect, it } from "vitest";
import { groupLines, picksSummary } from "../../src/restock/restockGroups";
import { expectedDay, restockTitle } from "../../src/restock/restockLists";
import { budgetRefusal, budgetValue, planQuery, resetDraft, RESTOCK_DEFAULTS, restockQtyRefusal, settingsFromProductList } from "../../src/restock/restockSettings";
import type { RestockLine, RestockPlan } from "../../src/restock/restockTypes";
import { RestockWords } from "../../src/restock/restockWords";

const line = (item: string, urgency: RestockLine["urgency"], qty: number, unitCost: number, more: Partial<RestockLine> = {}): RestockLine => ({
  item_id: item, option_id: null, qty, unit_cost: unitCost, cost: qty * unitCost, urgency, on_hand: 0, buys: [], ...more,
});

// Five lines from three suppliers: the wholesaler's second line is over budget.
const LINES: RestockLine[] = [
  line("a", "now", 2, 100, { supplier_id: "s1", supplier: "Corner Shop" }),
  line("b", "out", 1, 500, { supplier_id: "s2", supplier: "Wholesale", budget: "Over budget" }),
  line("c", "now", 3, 10),
  line("d", "later", 1, 450, { supplier_id: "s2", supplier: "Wholesale" }),
  line("e", "out", 4, 50, { supplier_id: "s1", supplier: "Corner Shop" }),
];

describe("the plan's groups", () => {
  it("groups by urgency in the order met and by supplier costliest first, the lines without one last", () => {
    const view = (by: "urgency" | "supplier", qty = {}) => groupLines(LINES, by, qty).map((g) => [g.title, g.lines.map((l) => l.item_id).join(""), g.cost]);
    expect(view("urgency")).toEqual([
      ["Order now", "ac", 230],
      ["Out of stock", "be", 200],
      ["Later", "d", 450],
    ]);
    expect(view("supplier")).toEqual([
      ["Wholesale", "bd", 450],
      ["Corner Shop", "ae", 400],
      ["No supplier yet", "c", 30],
    ]);
    // A chosen quantity counts in the cost; it can reorder the suppliers.
    expect(view("supplier", { "a|": 10 })[0]).toEqual(["Corner Shop", "ae", 1200]);
  });

  it("sums the picks with their chosen quantities", () => {
    expect(picksSummary(LINES, ["a|", "b|", "zz|"], { "a|": 5 })).toEqual({ lines: 2, units: 6, cost: 1000 });
  });

  // The costs stand on the quantity boxes as typed: a quantity typed is counted at once, and a box
  // refused or emptied gives no figure, never the cost of its first keys ("2" of "2.5").
  it.each([
    ["12", { lines: 2, units: 13, cost: 1700 }, 1400],
    ["1,000", { lines: 2, units: 1001, cost: 100500 }, 100200],
    ["2.5", { lines: 2, units: null, cost: null }, null],
    ["", { lines: 2, units: null, cost: null }, null],
    ["0", { lines: 2, units: null, cost: null }, null],
  ] as const)("the first line's box holding %j: picks %j, its group %j", (text, picks, group) => {
    const typed = { "a|": text };
    expect(picksSummary(LINES, ["a|", "b|"], { "a|": 2 }, typed)).toEqual(picks);
    const groups = groupLines(LINES, "supplier", { "a|": 2 }, typed);
    expect(groups.map((g) => g.title)).toEqual(["Wholesale", "Corner Shop", "No supplier yet"]);
    expect(groups.find((g) => g.title === "Corner Shop")!.cost).toBe(group);
  });
});

describe("the plan's words", () => {
  it.each([
    [3, "About 3 a day"],
    [2.5, "About 3 a day"],
    [2.4, "About 17 a week"],
    [0.22, "About 2 a week"],
    [0.2, "About 6 a month"],
    [0.01, "About 1 a month"],
    [0, "Hardly at all"],
    [null, "Hardly at all"],
  ])("a rate of %s a day reads %s", (n, text) => {
    expect(RestockWords.rate(n)).toBe(text);
  });

  const plan = (more: Partial<RestockPlan> = {}): RestockPlan => ({ for: "2027-03-05", products: 0, out_of_stock: 0, cost: 0, units: 7, order_now: 0, lines: [], ...more });

  it("states the lead time, accuracy and follow rate", () => {
    const lead = (leadDays: number | null, p: "day" | "week", server: number | null) => RestockWords.leadDays({ ...RESTOCK_DEFAULTS, leadDays, plan: p }, plan({ lead_days: server }));
    expect([lead(5, "week", 3), lead(null, "week", 3), lead(null, "week", null), lead(null, "day", null)]).toEqual([5, 3, 2, 0]);
    expect([RestockWords.leadText(0), RestockWords.leadText(1), RestockWords.leadText(3)]).toEqual(["Same day", "1 day", "3 days"]);
    expect([RestockWords.orderNowNote(0), RestockWords.orderNowNote(1)]).toEqual(["Out, or out today", "Out before a 1 day delivery"]);
    expect([plan(), plan({ forecast_miss: 0.126 }), plan({ forecast_miss: 1.4 })].map(RestockWords.accuracy)).toEqual(["Not yet", "87%", "0%"]);
    expect(RestockWords.follow(plan())).toBe("The plan learns from what you buy after it suggests.");
    expect(RestockWords.follow(plan({ suggestions_checked: 3, followed: 2 }))).toBe("In the last 90 days you bought what the plan suggested 2 of 3 times (67%).");
    expect([RestockWords.costNote(plan(), "₦5,000"), RestockWords.costNote(plan(), null)]).toEqual(["Budget ₦5,000", "7 units"]);
  });

  it("describes a line's stock and certainty", () => {
    expect([line("x", "out", 1, 1), line("x", "later", 1, 1, { on_hand: 4 }), line("x", "week", 1, 1, { on_hand: 4, runs_out: "2027-03-05" })].map(RestockWords.runsOut)).toEqual([
      "Out now", "Not soon", "5 Mar",
    ]);
    expect([line("x", "out", 1, 1, { perishable: true, keeps_days: 0.2 }), line("x", "out", 1, 1, { perishable: false, keeps_days: 9 })].map(RestockWords.spoilsIn)).toEqual(["About 1 day", null]);
    expect([{ confidence: "Medium" }, { confidence: "Low", confidence_label: "Guess" }].map((m) => RestockWords.confidence(line("x", "out", 1, 1, m)))).toEqual(["Fairly sure", "Guess"]);
  });
});

describe("the plan's settings", () => {
  it("sends the typed budget as a plain number and leaves out what is not set", () => {
    const q = (patch: Partial<typeof RESTOCK_DEFAULTS>) => Object.fromEntries(new URLSearchParams(planQuery({ ...RESTOCK_DEFAULTS, ...patch })));
    expect(q({})).toEqual({ plan: "due", group: "urgency", history_days: "90", cover_days: "14", service_level: "95" });
    expect(q({ budget: "₦12,500.50", leadDays: 0, includeSlow: true, brandId: "b1" })).toMatchObject({
      budget: "12500.5", lead_days: "0", include_slow: "true", brand_id: "b1",
    });
  });

  // The budget stays as typed; what is no budget is refused beside the field, never stripped into one
  // (letters and a second point were once dropped, and "1.500.00" sent as no limit at all).
  it.each([
    ["", null, null],
    ["₦12,500", 12500, null],
    ["50000.5", 50000.5, null],
    ["0", null, "Leave it empty for no limit, or enter an amount above 0"],
    ["1.500.00", null, "Type the budget as an amount, like 50,000"],
    ["5k", null, "Type the budget as an amount, like 50,000"],
    ["12,50", null, "Type the budget as an amount, like 50,000"],
    ["99.999", null, "Use at most 2 decimals"],
  ])("a budget typed %j is %j, refused with %j", (text, value, said) => {
    expect(budgetValue(text)).toBe(value);
    expect(budgetRefusal(text)).toBe(said);
  });

  it.each([
    ["12", null],
    ["", null],
    ["0", "Buy at least 1"],
    ["2.5", "Use a whole number, like 12"],
    ["1e3", "Use a whole number, like 12"],
  ])("a line's quantity typed %j is refused with %j", (text, said) => {
    expect(restockQtyRefusal(text)).toBe(said);
  });

  it("resets a draft to the defaults but keeps its plan and grouping; a product list's scope clears the supplier", () => {
    const draft = { ...RESTOCK_DEFAULTS, plan: "week" as const, group: "supplier" as const, historyDays: 30, budget: "9" };
    expect(resetDraft(draft)).toEqual({ ...RESTOCK_DEFAULTS, plan: "week", group: "supplier" });
    expect(settingsFromProductList({ ...RESTOCK_DEFAULTS, supplierId: "s" }, { locationId: "l", brandId: null, categoryId: "c" })).toMatchObject({
      locationId: "l", brandId: null, categoryId: "c", supplierId: null,
    });
  });

  it("names a saved list after the earliest day the picks are needed, else the plan's day", () => {
    const picks = [line("a", "now", 1, 1, { buys: [{ date: "2027-03-09" }] }), line("b", "now", 1, 1, { buys: [{ date: "2027-03-05" }] })];
    expect(expectedDay(picks, "2027-04-01")).toBe("2027-03-05");
    expect(expectedDay([line("c", "now", 1, 1)], "2027-04-01")).toBe("2027-04-01");
    expect([restockTitle(undefined, "2027-03-05"), restockTitle("Wholesale", "2027-12-01"), restockTitle("", null)]).toEqual(["Restock · 5 Mar", "Wholesale · 1 Dec", "Restock ·"]);
  });
});
