// The arithmetic of windowed lists, free of React and the DOM: which rows are drawn, the space that
// stands in for the rows that are not, a tile grid's columns, and where a list begins in its scroller.

/** A drawn row's place along the list: from the scroller's content top, as the virtualizer gives it. */
export interface PlacedRow {
  index: number;
  start: number;
  end: number;
}

/** What a windowed list draws, top to bottom: rows, and blank space where rows are left out. */
export type WindowPiece = { kind: "row"; index: number } | { kind: "gap"; size: number };

/**
 * The pieces of a list of `total` pixels whose first row begins `margin` pixels into the scroller's
 * content: a gap before the first drawn row, between drawn rows that are not neighbours (a focused row
 * kept while the window moved away from it), and after the last, so the list keeps its whole height.
 * `rowGap` is the space each drawn row keeps below itself (its bottom margin), which the gap after it
 * does not count again. Rows arrive in any order; gaps under half a pixel are left out.
 */
export function windowPieces(rows: readonly PlacedRow[], total: number, margin: number, rowGap = 0): WindowPiece[] {
  const out: WindowPiece[] = [];
  let at = 0;
  let below = 0;
  const gap = (size: number) => {
    if (size >= 0.5) out.push({ kind: "gap", size });
  };
  for (const r of [...rows].sort((a, b) => a.index - b.index)) {
    gap(r.start - margin - at - below);
    out.push({ kind: "row", index: r.index });
    at = Math.max(at, r.end - margin);
    below = rowGap;
  }
  gap(total - at - below);
  return out;
}

/**
 * The indexes to draw: the window's own range, with the row that holds the keyboard focus kept in it
 * wherever the window has moved, so that focus (and a screen reader's place) is not lost with it.
 */
export function keepIndex(range: readonly number[], kept: number | null, count: number): number[] {
  if (kept === null || kept < 0 || kept >= count || range.includes(kept)) return [...range];
  return [...range, kept].sort((a, b) => a - b);
}

/** How many tiles of at least `minWidth` fit side by side in `width`, with `gap` between them; at least 1. */
export function gridColumns(width: number, minWidth: number, gap: number): number {
  if (!(width > 0) || !(minWidth > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (minWidth + gap)));
}

/** The rows of a grid of `count` tiles in `columns` columns. */
export function gridRowCount(count: number, columns: number): number {
  return count <= 0 ? 0 : Math.ceil(count / Math.max(1, columns));
}

/** The tiles of grid row `row`: indexes from `from` up to, not including, `to`. */
export function gridRowTiles(row: number, columns: number, count: number): { from: number; to: number } {
  const c = Math.max(1, columns);
  const from = Math.min(count, row * c);
  return { from, to: Math.min(count, from + c) };
}

/**
 * Where a list's top lies in its scroller's content, from what the page measures: the list's and the
 * scroller's top on screen, how far the scroller is scrolled, and the scroller's top border.
 */
export function offsetInScroller(listTop: number, scrollerTop: number, scrollTop: number, scrollerBorderTop = 0): number {
  return Math.max(0, Math.round(listTop - scrollerTop - scrollerBorderTop + scrollTop));
}
