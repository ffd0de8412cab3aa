// The organise review: what is ticked and counted, what is sent, the refusals and the texts.
import { describe, expect, it } from "vitest";
import {
  applyButtonText, applyPlan, kindText, SuggestionLoader, tickedCount, waitingCount, waitingText,
  type Loaded, type OrganiseGroup, type OrganiseSuggestion, type ReviewChoices, type Split,
} from "../../src/catalogue/organiseRules";

const group = (key: string, kind: OrganiseGroup["kind"], n: number, status: OrganiseGroup["status"] = "ready"): OrganiseGroup =>
  ({ key, kind, status, name: key.toUpperCase(), category_id: kind.startsWith("shop") ? `cat-${key}` : null, item_ids: [], product_count: n });

const suggestion = {
  groups: [
    group("soap", "department", 3), group("candles", "shop", 2), group("cola", "shop_department", 1), group("tea", "category", 4),
    group("ox", "department", 2, "review"), group("zebra", "category", 1, "unclassified"), group("yam", "category", 5, "unclassified"),
  ],
};
const choose = (unticked: string[] = [], names: Record<string, string> = {}): ReviewChoices => ({ unticked: new Set(unticked), names });

describe("the organise review", () => {
  it.each([
    ["all ticked, names as suggested", choose(), 10, { ok: true, groups: [["soap", "SOAP"], ["candles", "CANDLES"], ["cola", "COLA"], ["tea", "TEA"]] }],
    ["unticked groups neither count nor go", choose(["soap", "cola"]), 6, { ok: true, groups: [["candles", "CANDLES"], ["tea", "TEA"]] }],
    // Only a new group takes a typed name, cleaned; a name typed for a shop category is ignored.
    ["edited names", choose([], { soap: "  Cleaning   things ", candles: "Lights" }), 10, { ok: true, groups: [["soap", "Cleaning things"], ["candles", "CANDLES"], ["cola", "COLA"], ["tea", "TEA"]] }],
    ["a blank new name refuses the apply", choose([], { tea: "   " }), 10, { ok: false, message: "Give the category a name." }],
    ["a blank name on an unticked group is no matter", choose(["tea"], { tea: "" }), 6, { ok: true, groups: [["soap", "SOAP"], ["candles", "CANDLES"], ["cola", "COLA"]] }],
    ["nothing ticked sends nothing", choose(["soap", "candles", "cola", "tea"]), 0, { ok: true, groups: [] }],
  ] as const)("%s", (_, choices, count, plan) => {
    expect(tickedCount(suggestion, choices)).toBe(count);
    const got = applyPlan(suggestion, choices);
    expect(got.ok ? { ok: true, groups: got.groups.map((g) => [g.key, g.name]) } : got).toEqual(plan);
  });

  it("products in review and unclassified groups wait for a later pass", () => {
    expect(waitingCount(suggestion)).toBe(8);
    expect([waitingText(1), waitingText(8)]).toEqual(["1 more product once we've sorted them", "8 more products once we've sorted them"]);
  });

  it("says what each kind is and what the button does", () => {
    expect(suggestion.groups.slice(0, 4).map(kindText)).toEqual(["New category", "Where you keep similar products", "Where you keep most of these", "New category"]);
    expect([0, 1, 2].map(applyButtonText)).toEqual(["Organise", "Organise 1 product", "Organise 2 products"]);
  });

  it("a newer split choice discards the answer, or the failure, of an older request", async () => {
    const pending = new Map<Split, { resolve: (s: OrganiseSuggestion) => void; reject: (e: unknown) => void }>();
    const shown: Loaded[] = [];
    const loader = new SuggestionLoader((split) => new Promise((resolve, reject) => pending.set(split, { resolve, reject })), (l) => shown.push(l));
    const fewer = loader.load("fewer");
    const detail = loader.load("detail");
    pending.get("detail")!.resolve({ groups: [group("tea", "category", 4)] });
    await detail;
    pending.get("fewer")!.resolve({ groups: [group("soap", "department", 3)] });
    await fewer;
    expect(shown.map((l) => (l.state === "ready" ? l.suggestion.groups[0]!.key : l.state))).toEqual(["loading", "loading", "tea"]);

    const again = loader.load("fewer");
    void loader.load("detail");
    pending.get("fewer")!.reject(new Error("offline"));
    await again;
    expect(shown.at(-1)).toEqual({ state: "loading" });
  });
});
