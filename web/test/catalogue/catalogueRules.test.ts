// Category and brand rules: names, assignment diffs and groups, brand checks and texts.
import { describe, expect, it } from "vitest";
import { assignmentDiff, CategoryNameCheck, countText, inGroups } from "../../src/catalogue/categoryRules";
import { brandFailureText, brandSavedText, NameAndDescriptionSchema } from "../../src/catalogue/brandRules";

const cats = [{ id: "c1", name: "Hot Drinks" }, { id: "c2", name: "Snacks" }];

describe("category names", () => {
  it.each([
    ["  Cold   juice ", null, { ok: true, name: "Cold juice", unchanged: false }],
    ["   ", null, { ok: false, message: "Give the category a name." }],
    ["x".repeat(61), null, { ok: false, message: "Name can be at most 60 characters" }],
    ["x".repeat(60), null, { ok: true, name: "x".repeat(60), unchanged: false }],
    [" hot   DRINKS ", cats[1]!, { ok: false, message: 'You already have "Hot Drinks".' }],
    ["Snacks ", cats[1]!, { ok: true, name: "Snacks", unchanged: true }],
    ["snacks", cats[1]!, { ok: true, name: "snacks", unchanged: false }],
  ] as const)("%j (renaming %j)", (raw, current, expected) => {
    expect(CategoryNameCheck.check(raw, cats, current)).toEqual(expected);
  });
});

describe("assigning products", () => {
  it("diffs the wanted set against the current one, dropping blank and repeated ids", () => {
    expect(assignmentDiff(["a", "b", "c"], ["b", " ", "d", "d", "a", ""])).toEqual({ add: ["d"], remove: ["c"] });
  });
  it("sends 250 ids as 100, 100 and 50", () => {
    expect(inGroups(Array.from({ length: 250 }, (_, i) => String(i))).map((g) => g.length)).toEqual([100, 100, 50]);
  });
  it.each([[1, "1 item added to category"], [3, "3 items added to category"]])("%i → %s", (n, t) => expect(countText(n, "added to category")).toBe(t));
});

describe("brand dialog", () => {
  it.each([
    ["  Acme ", "  ", { ok: true, name: "Acme", description: null }],
    ["Acme", " Tools ", { ok: true, name: "Acme", description: "Tools" }],
    ["   ", "", { ok: false, message: "Name is required" }],
    ["x".repeat(121), "", { ok: false }],
    ["Acme", "x".repeat(256), { ok: false }],
  ] as const)("%j / %j", (name, note, expected) => expect(NameAndDescriptionSchema.check(name, note)).toMatchObject(expected));
  it("says what happened", () => {
    expect([brandSavedText("Acme", false), brandSavedText("Acme", true), brandFailureText(false, ""), brandFailureText(true, "Name is required")]).toEqual([
      '"Acme" added', '"Acme" edited', "Failed to submit brand: Unknown error", "Failed to edit brand: Name is required",
    ]);
  });
});
