// Rows drawn by their place in the list rather than by what they show. A page of rows replaced by
// another (each key typed into the products search) then changes the text of the rows already in the
// page instead of building new ones, which in this web view costs several times more: new elements
// are styled and laid out from nothing. What identity kept, and this gives up, is the focus: a
// control focused in a row would stay where it was while its row turned into another product, so the
// focus is let go when the row it is in changes hands. Page thread only.

/** The parts of the focused element this needs (an `Element` that can be blurred). */
export interface Focused {
  closest(selector: string): { getAttribute(name: string): string | null } | null;
  blur(): void;
}

/**
 * Before new rows are drawn in `list`: blurs `focused` when it is inside a row of `list` whose place
 * (`data-index`) will hold another row than the one it holds now (its `idAttribute`). `idAt` names
 * the new row at a place, undefined past the end.
 */
export function letFocusGoFromChangedRow(
  list: { contains(node: unknown): boolean } | null,
  focused: Focused | null,
  idAttribute: string,
  idAt: (index: number) => string | undefined,
): void {
  if (!list || !focused || !list.contains(focused)) return;
  const row = focused.closest(`[data-index][${idAttribute}]`);
  if (!row) return;
  const place = Number(row.getAttribute("data-index"));
  if (idAt(place) !== row.getAttribute(idAttribute)) focused.blur();
}
