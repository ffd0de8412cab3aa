// A list that draws only the items in and near view; blank items stand in for the others. Each drawn
// item tells the page's readers its place among all of them (`aria-posinset` of `aria-setsize`).
import { useMemo, type ReactNode } from "react";
import { useWindow } from "./useWindow";
import "./windowed.css";

/** What each drawn item's `<li>` takes, spread onto it beside its own key and attributes. */
export interface ItemAttrs {
  ref: (el: Element | null) => void;
  "data-index": number;
  "aria-posinset": number;
  "aria-setsize": number;
}

export interface WindowedListProps<T> {
  items: readonly T[];
  itemKey(item: T): string;
  /** The item's `<li>`, with `attrs` spread onto it. */
  renderItem(item: T, attrs: ItemAttrs, index: number): ReactNode;
  /** An item's usual height in pixels, used until it is measured. */
  itemHeight: number;
  /** The list scrolls in its own box (a height limit in its style) rather than with the page. */
  own?: boolean;
  /** Space below each item (its bottom margin), in pixels. */
  gap?: number;
  /** More items exist than are loaded (the set's size is then not known: -1). */
  more?: boolean;
  className?: string;
  label?: string;
}

export function WindowedList<T>({ items, itemKey, renderItem, itemHeight, own = false, gap = 0, more = false, className, label }: WindowedListProps<T>) {
  const w = useWindow({ count: items.length, estimate: itemHeight, key: (i) => itemKey(items[i]!), own, gap });
  const setSize = more ? -1 : items.length;
  const drawn = useMemo(
    () =>
      w.pieces.map((p, n) =>
        p.kind === "gap" ? (
          <li key={`gap-${n}`} className="ui-window-gap" aria-hidden="true" style={{ height: p.size }} />
        ) : (
          renderItem(items[p.index]!, { ref: w.measure, "data-index": p.index, "aria-posinset": p.index + 1, "aria-setsize": setSize }, p.index)
        ),
      ),
    [w.pieces, items, renderItem, setSize, w.measure],
  );
  const ref = (el: HTMLUListElement | null) => {
    w.listRef.current = el;
    if (own) w.scrollerRef.current = el;
  };
  return (
    <ul ref={ref} className={className} aria-label={label} {...w.focusProps}>
      {drawn}
    </ul>
  );
}
