// One windowed list's state: only the rows in and near the scroller's view are drawn, each measured as
// it is drawn; the rest stand as blank space, so a list of 100,000 rows costs what its visible rows
// cost. Page thread only.
//
// The scroller is the list's own box (`own`) or the page's: the nearest ancestor marked
// `data-scroller` (the dashboard's body), so a list under figures and filters scrolls with the page
// as before. The row holding the keyboard focus stays drawn while the window moves away from it.
import { useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type RefObject } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { keepIndex, offsetInScroller, windowPieces, type WindowPiece } from "./windowRange";

export interface WindowOptions {
  /** Rows in the list (for a grid: rows of tiles). */
  count: number;
  /** A row's height before it is measured, in pixels. */
  estimate: number;
  /** Rows drawn beyond each edge of the view. */
  overscan?: number;
  /** A row's lasting identity, so measured heights follow rows that move. */
  key?: (index: number) => string | number;
  /** true: the element given `scrollerRef` scrolls; else the page's scroller does. */
  own?: boolean;
  /** Space between rows (a margin below each drawn row), in pixels. */
  gap?: number;
}

export interface ListWindow {
  /** The element the rows are drawn in (a tbody, a list, a grid's box). */
  listRef: RefObject<HTMLElement | null>;
  /** With `own`: the element that scrolls. */
  scrollerRef: RefObject<HTMLElement | null>;
  /** What to draw, top to bottom. */
  pieces: WindowPiece[];
  /** Given to each drawn row's element as its `ref`, with `data-index` set to its index. */
  measure: (el: Element | null) => void;
  /** Handlers for the list element: they keep the focused row drawn. */
  focusProps: { onFocus(e: FocusEvent<HTMLElement>): void; onBlur(e: FocusEvent<HTMLElement>): void };
  /** Scrolls the page or box so that the row at `index` is in view. */
  scrollTo(index: number): void;
}

const DEFAULT_OVERSCAN = 8;

/** The page's scroller for an element: the nearest `data-scroller` ancestor, else the nearest box that scrolls. */
export function pageScrollerOf(el: HTMLElement): HTMLElement | null {
  const marked = el.parentElement?.closest<HTMLElement>("[data-scroller]");
  if (marked) return marked;
  for (let p = el.parentElement; p; p = p.parentElement) {
    const y = getComputedStyle(p).overflowY;
    if ((y === "auto" || y === "scroll") && p.scrollHeight > p.clientHeight) return p;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

const indexIn = (target: EventTarget | null, list: HTMLElement | null): number | null => {
  if (!(target instanceof Element) || !list) return null;
  const row = target.closest("[data-index]");
  if (!row || !list.contains(row)) return null;
  const n = Number(row.getAttribute("data-index"));
  return Number.isInteger(n) ? n : null;
};

export function useWindow(o: WindowOptions): ListWindow {
  const listRef = useRef<HTMLElement | null>(null);
  const scrollerRef = useRef<HTMLElement | null>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const kept = useRef<number | null>(null);
  const [, setKeptTick] = useState(0);

  // The scroller is known once the list is in the page.
  useLayoutEffect(() => {
    const found = o.own ? scrollerRef.current : listRef.current ? pageScrollerOf(listRef.current) : null;
    if (found !== scroller) setScroller(found);
  });

  // Where the list begins in the scroller's content moves when anything above it changes height
  // (figures arriving, a filter sheet opening): measured after each drawing and on each resize there.
  const placeList = () => {
    const list = listRef.current;
    if (!list || !scroller) return;
    const next = offsetInScroller(list.getBoundingClientRect().top, scroller.getBoundingClientRect().top, scroller.scrollTop, scroller.clientTop);
    setMargin((m) => (m === next ? m : next));
  };
  useLayoutEffect(placeList);
  useLayoutEffect(() => {
    if (!scroller || typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(() => placeList());
    watch.observe(scroller);
    if (scroller.firstElementChild) watch.observe(scroller.firstElementChild);
    return () => watch.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scroller]);

  const v = useVirtualizer<HTMLElement, Element>({
    count: o.count,
    getScrollElement: () => scroller,
    estimateSize: () => o.estimate,
    overscan: o.overscan ?? DEFAULT_OVERSCAN,
    scrollMargin: margin,
    gap: o.gap ?? 0,
    getItemKey: o.key ?? ((i) => i),
    rangeExtractor: (r: Range) => keepIndex(defaultRangeExtractor(r), kept.current, r.count),
  });

  const items = v.getVirtualItems();
  const total = v.getTotalSize();
  // Scrolling redraws the list on every event; the pieces stay the same object while the drawn rows
  // and their places do not change, so the rows' elements are not built again.
  const shape = items.map((i) => `${i.index}:${i.start}:${i.end}`).join(",") + `|${total}|${margin}`;
  const pieces = useMemo(() => windowPieces(items, total, margin, o.gap ?? 0), [shape]); // eslint-disable-line react-hooks/exhaustive-deps

  const focusProps = useMemo(
    () => ({
      onFocus(e: FocusEvent<HTMLElement>) {
        const i = indexIn(e.target, listRef.current);
        if (i !== kept.current) (kept.current = i), setKeptTick((n) => n + 1);
      },
      onBlur(e: FocusEvent<HTMLElement>) {
        if (indexIn(e.relatedTarget, listRef.current) === null && kept.current !== null) (kept.current = null), setKeptTick((n) => n + 1);
      },
    }),
    [],
  );

  return {
    listRef,
    scrollerRef,
    pieces,
    measure: v.measureElement,
    focusProps,
    scrollTo: (index) => v.scrollToIndex(index, { align: "auto" }),
  };
}
