// A grid of tiles in a box of its own that scrolls, drawing only the rows of tiles in and near view.
// As many columns as tiles of the least width fit; the grid is a list to the page's readers, each
// tile an item with its place among all of them.
import { useLayoutEffect, useMemo, useState, type ReactNode, type UIEvent } from "react";
import { useWindow } from "./useWindow";
import { gridColumns, gridRowCount, gridRowTiles } from "./windowRange";
import "./windowed.css";

export interface WindowedGridProps<T> {
  items: readonly T[];
  itemKey(item: T): string;
  renderItem(item: T, index: number): ReactNode;
  /** A tile's least width and the space between tiles, in pixels. */
  minTileWidth: number;
  gap: number;
  /** A row of tiles' usual height in pixels, used until it is measured. */
  rowHeight: number;
  /** The scrolling box's class (its size and padding). */
  className?: string;
  label?: string;
  onScroll?(e: UIEvent<HTMLDivElement>): void;
  /** Drawn after the tiles, inside the box (empty states, failures). */
  children?: ReactNode;
}

export function WindowedGrid<T>({ items, itemKey, renderItem, minTileWidth, gap, rowHeight, className, label, onScroll, children }: WindowedGridProps<T>) {
  const [width, setWidth] = useState(0);
  const columns = gridColumns(width, minTileWidth, gap);
  const rows = gridRowCount(items.length, columns);
  const w = useWindow({
    count: rows,
    estimate: rowHeight,
    own: true,
    // A row is known by its first tile and the columns, so its measured height does not stay with
    // another set of tiles after a new search.
    key: (r) => `${columns}:${itemKey(items[gridRowTiles(r, columns, items.length).from]!)}`,
  });

  // The columns follow the box's width (the divider between the panels, the window's size).
  useLayoutEffect(() => {
    const list = w.listRef.current;
    if (!list) return;
    const read = () => setWidth(list.clientWidth);
    read();
    if (typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(read);
    watch.observe(list);
    return () => watch.disconnect();
  }, [w.listRef]);

  const drawn = useMemo(
    () =>
      w.pieces.map((p, n) => {
        if (p.kind === "gap") return <div key={`gap-${n}`} className="ui-window-gap" aria-hidden="true" style={{ height: p.size }} />;
        const { from, to } = gridRowTiles(p.index, columns, items.length);
        const tiles: ReactNode[] = [];
        for (let i = from; i < to; i++) {
          tiles.push(
            <div key={itemKey(items[i]!)} role="listitem" aria-posinset={i + 1} aria-setsize={items.length}>
              {renderItem(items[i]!, i)}
            </div>,
          );
        }
        return (
          <div
            key={`${columns}:${itemKey(items[from]!)}`}
            ref={w.measure}
            data-index={p.index}
            className="ui-window-grid-row"
            style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: gap, paddingBottom: gap }}
          >
            {tiles}
          </div>
        );
      }),
    [w.pieces, items, columns, gap, renderItem, itemKey, w.measure],
  );

  return (
    <div ref={w.scrollerRef as React.RefObject<HTMLDivElement | null>} className={className} onScroll={onScroll}>
      <div ref={w.listRef as React.RefObject<HTMLDivElement | null>} className="ui-window-grid" role="list" aria-label={label} {...w.focusProps}>
        {drawn}
      </div>
      {children}
    </div>
  );
}
