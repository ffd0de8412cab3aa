// A table that draws only the rows in and near view; blank rows stand in for the others. It stays a
// table to the page's readers: the header row and each drawn row carry their place among all rows
// (`aria-rowindex`), the table the number of rows it has (`aria-rowcount`, -1 while more can load).
import { cloneElement, isValidElement, useMemo, type ReactElement, type ReactNode } from "react";
import { useWindow } from "./useWindow";
import "./windowed.css";

/** What each drawn row's `<tr>` takes, spread onto it beside its own key and attributes. */
export interface RowAttrs {
  ref: (el: Element | null) => void;
  "data-index": number;
  "aria-rowindex": number;
}

export interface WindowedTableProps<T> {
  rows: readonly T[];
  /** The row's lasting identity (its id). */
  rowKey(row: T): string;
  /** The header's `<tr>`. */
  head: ReactElement;
  /** How many cells a row has, for the blank rows. */
  columns: number;
  /** The row's `<tr>`, with `attrs` spread onto it. */
  renderRow(row: T, attrs: RowAttrs, index: number): ReactNode;
  /** A row's usual height in pixels, used until it is measured. */
  rowHeight: number;
  /** More rows exist than are loaded. */
  more?: boolean;
  className?: string;
  label?: string;
  /** The drawn rows do not yet answer what is asked (a search still under way). */
  busy?: boolean;
}

export function WindowedTable<T>({ rows, rowKey, head, columns, renderRow, rowHeight, more = false, className, label, busy }: WindowedTableProps<T>) {
  const w = useWindow({ count: rows.length, estimate: rowHeight, key: (i) => rowKey(rows[i]!) });
  const body = useMemo(
    () =>
      w.pieces.map((p, n) =>
        p.kind === "gap" ? (
          <tr key={`gap-${n}`} className="ui-window-gap" aria-hidden="true">
            <td colSpan={columns} style={{ height: p.size }} />
          </tr>
        ) : (
          renderRow(rows[p.index]!, { ref: w.measure, "data-index": p.index, "aria-rowindex": p.index + 2 }, p.index)
        ),
      ),
    [w.pieces, rows, renderRow, columns, w.measure],
  );
  const headRow = isValidElement(head) ? cloneElement(head as ReactElement<{ "aria-rowindex"?: number }>, { "aria-rowindex": 1 }) : head;
  return (
    <table className={className} aria-label={label} aria-rowcount={more ? -1 : rows.length + 1} aria-busy={busy}>
      <thead>{headRow}</thead>
      <tbody ref={w.listRef as React.RefObject<HTMLTableSectionElement | null>} {...w.focusProps}>
        {body}
      </tbody>
    </table>
  );
}
