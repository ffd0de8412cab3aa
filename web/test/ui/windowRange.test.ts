// The arithmetic behind windowed lists: the blank space standing in for rows not drawn (the list must
// keep its whole height, or the scrollbar jumps and rows land in the wrong place), the focused row
// kept, a tile grid's columns and rows, and where a list starts in a scroller that has scrolled.
import { describe, expect, it } from "vitest";
import { gridColumns, gridRowCount, gridRowTiles, keepIndex, offsetInScroller, windowPieces, type PlacedRow } from "../../src/ui/windowRange";

/** Rows of 40 px from `index`, in a list whose first row begins `margin` px into the scroller. */
const rowsOf = (indexes: number[], margin: number): PlacedRow[] => indexes.map((i) => ({ index: i, start: margin + i * 40, end: margin + (i + 1) * 40 }));
const drawn = (pieces: ReturnType<typeof windowPieces>) => pieces.map((p) => (p.kind === "gap" ? `gap ${p.size}` : `row ${p.index}`));

describe("windowed list pieces", () => {
  it.each([
    // 100 rows of 40 px (4000 px), rows 10-14 in view, the list 100 px down its scroller.
    { name: "middle of the list", rows: rowsOf([10, 11, 12, 13, 14], 100), total: 4000, margin: 100, want: ["gap 400", "row 10", "row 11", "row 12", "row 13", "row 14", "gap 3400"] },
    { name: "top: nothing above", rows: rowsOf([0, 1, 2], 0), total: 4000, margin: 0, want: ["row 0", "row 1", "row 2", "gap 3880"] },
    { name: "whole list drawn", rows: rowsOf([0, 1, 2], 60), total: 120, margin: 60, want: ["row 0", "row 1", "row 2"] },
    { name: "bottom: nothing below", rows: rowsOf([97, 98, 99], 0), total: 4000, margin: 0, want: ["gap 3880", "row 97", "row 98", "row 99"] },
    // The focused row 50 kept while the window moved to the top: space on both sides of it.
    { name: "a kept row far below", rows: rowsOf([50, 0, 1], 0), total: 4000, margin: 0, want: ["row 0", "row 1", "gap 1920", "row 50", "gap 1960"] },
    { name: "no rows", rows: [], total: 0, margin: 80, want: [] },
  ])("$name", ({ rows, total, margin, want }) => {
    expect(drawn(windowPieces(rows, total, margin))).toEqual(want);
  });

  it("rows that keep a space below them (a bottom margin) are not pushed apart again", () => {
    // Rows of 40 px, each with 6 px below it: row i starts at 46i; 20 rows make 914 px.
    const rows = [0, 1, 2, 7].map((i) => ({ index: i, start: 46 * i, end: 46 * i + 40 }));
    expect(drawn(windowPieces(rows, 914, 0, 6))).toEqual(["row 0", "row 1", "row 2", "gap 184", "row 7", "gap 546"]);
    expect(drawn(windowPieces(rows.slice(3), 914, 0, 6))).toEqual(["gap 322", "row 7", "gap 546"]);
  });

  it("rows measured at other heights move what follows them, and the total stays the list's height", () => {
    const rows: PlacedRow[] = [
      { index: 3, start: 130, end: 200 },
      { index: 4, start: 200, end: 230.4 },
    ];
    const pieces = windowPieces(rows, 1000, 10);
    expect(drawn(pieces)).toEqual(["gap 120", "row 3", "row 4", "gap 779.6"]);
    const height = pieces.reduce((sum, p) => sum + (p.kind === "gap" ? p.size : 0), 0) + (200 - 130) + (230.4 - 200);
    expect(height).toBeCloseTo(1000);
  });
});

describe("the focused row is kept", () => {
  it.each([
    { range: [3, 4, 5], kept: 10, count: 20, want: [3, 4, 5, 10] },
    { range: [3, 4, 5], kept: 0, count: 20, want: [0, 3, 4, 5] },
    { range: [3, 4, 5], kept: 4, count: 20, want: [3, 4, 5] },
    { range: [3, 4, 5], kept: null, count: 20, want: [3, 4, 5] },
    // The list shrank (a new search) under a focused row that is no longer there.
    { range: [0, 1], kept: 12, count: 2, want: [0, 1] },
  ])("range $range, focus on $kept of $count", ({ range, kept, count, want }) => {
    expect(keepIndex(range, kept, count)).toEqual(want);
  });
});

describe("tile grid", () => {
  it.each([
    // Tiles of at least 150 px with 10 px between: n tiles need 160n - 10 px.
    { width: 630, want: 4 },
    { width: 629, want: 3 },
    { width: 310, want: 2 },
    { width: 150, want: 1 },
    { width: 100, want: 1 },
    { width: 0, want: 1 },
    { width: 1910, want: 12 },
  ])("$width px wide: $want columns", ({ width, want }) => {
    expect(gridColumns(width, 150, 10)).toBe(want);
  });

  it.each([
    { count: 0, columns: 4, rows: 0 },
    { count: 12, columns: 4, rows: 3 },
    { count: 13, columns: 4, rows: 4 },
    { count: 1, columns: 6, rows: 1 },
  ])("$count tiles in $columns columns: $rows rows", ({ count, columns, rows }) => {
    expect(gridRowCount(count, columns)).toBe(rows);
  });

  it("each row holds its own tiles, the last one what is left", () => {
    expect([0, 1, 2].map((r) => gridRowTiles(r, 4, 10))).toEqual([
      { from: 0, to: 4 },
      { from: 4, to: 8 },
      { from: 8, to: 10 },
    ]);
    expect(gridRowTiles(3, 4, 10)).toEqual({ from: 10, to: 10 });
  });
});

describe("where the list starts in its scroller", () => {
  it.each([
    // The scroller's top at 50 on screen, the list's at 250: 200 px down, however far it has scrolled.
    { listTop: 250, scrollerTop: 50, scrollTop: 0, border: 0, want: 200 },
    { listTop: 100, scrollerTop: 50, scrollTop: 150, border: 0, want: 200 },
    { listTop: -1450, scrollerTop: 50, scrollTop: 1700, border: 0, want: 200 },
    { listTop: 251, scrollerTop: 50, scrollTop: 0, border: 1, want: 200 },
    { listTop: 50, scrollerTop: 50, scrollTop: 0, border: 0, want: 0 },
  ])("list at $listTop, scroller at $scrollerTop scrolled $scrollTop", ({ listTop, scrollerTop, scrollTop, border, want }) => {
    expect(offsetInScroller(listTop, scrollerTop, scrollTop, border)).toBe(want);
  });
});
