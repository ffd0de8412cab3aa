// Reordering a list by dragging its rows by their handles, as the banner and category lists do.
import { useRef, type DragEvent } from "react";
import { moveId } from "./storefrontRules";

/** Props for each row of a list that `onOrder` reorders to the ids in their new order. */
export function useDragOrder(ids: readonly string[], onOrder: (ids: string[]) => void) {
  const from = useRef<number | null>(null);
  return (i: number) => ({
    draggable: true,
    onDragStart: () => (from.current = i),
    onDragOver: (e: DragEvent) => from.current !== null && e.preventDefault(),
    onDrop: () => {
      const start = from.current;
      from.current = null;
      if (start !== null && start !== i) onOrder(moveId(ids, start, i));
    },
  });
}

export function DragHandle({ label }: { label: string }) {
  return (
    <span className="storefront-handle" title={label} aria-label={label}>
      ⋮⋮
    </span>
  );
}
