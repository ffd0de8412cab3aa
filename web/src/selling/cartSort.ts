// The product list's sort: what pressing a sort kind does, and the default of each cart kind.
import type { CartKind } from "./cartTypes";

export type SortKind = "name" | "price" | "qty" | "best_selling";
export type SortDir = "asc" | "desc";
export interface SelectorSort {
  kind: SortKind;
  dir: SortDir;
}

function defaultSort(kind: CartKind): SelectorSort {
  return kind === "SALES" ? { kind: "best_selling", dir: "desc" } : { kind: "name", dir: "asc" };
}

/** The sort in force: the stored one, else the cart kind's default. */
function effective(stored: SelectorSort | null, kind: CartKind): SelectorSort {
  return stored ?? defaultSort(kind);
}

/**
 * Pressing a kind: the current one flips, another starts ascending (best-selling descending).
 * A result equal to the default is stored as none.
 */
function press(stored: SelectorSort | null, pressed: SortKind, kind: CartKind): SelectorSort | null {
  const now = effective(stored, kind);
  const next: SelectorSort =
    now.kind === pressed ? { kind: pressed, dir: now.dir === "asc" ? "desc" : "asc" } : { kind: pressed, dir: pressed === "best_selling" ? "desc" : "asc" };
  const d = defaultSort(kind);
  return next.kind === d.kind && next.dir === d.dir ? null : next;
}

export const SelectorSortRules = { defaultSort, effective, press };
