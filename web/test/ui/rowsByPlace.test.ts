// Rows drawn by their place: a focused control is let go only when its row turns into another one.
import { describe, expect, it, vi } from "vitest";
import { letFocusGoFromChangedRow } from "../../src/ui/rowsByPlace";

const focusedIn = (row: Record<string, string> | null) => {
  const el = {
    closest: (selector: string) => (row && selector === "[data-index][data-product-id]" ? { getAttribute: (n: string) => row[n] ?? null } : null),
    blur: vi.fn(),
  };
  return el;
};
const list = (holds: boolean) => ({ contains: () => holds });

describe("letFocusGoFromChangedRow", () => {
  it.each([
    ["the same product stays at the place", { "data-index": "1", "data-product-id": "p2" }, true, ["p1", "p2"], false],
    ["another product takes the place", { "data-index": "1", "data-product-id": "p2" }, true, ["p1", "p9"], true],
    ["the place is gone (fewer rows)", { "data-index": "3", "data-product-id": "p4" }, true, ["p1"], true],
    ["focus outside the list", { "data-index": "1", "data-product-id": "p2" }, false, ["p1", "p9"], false],
    ["focus in the list but in no row (its head)", null, true, ["p1", "p9"], false],
  ] as const)("%s", (_what, row, inList, ids, blurred) => {
    const focused = focusedIn(row);
    letFocusGoFromChangedRow(list(inList), focused, "data-product-id", (i) => ids[i]);
    expect(focused.blur).toHaveBeenCalledTimes(blurred ? 1 : 0);
  });
});
