// Stock online shoppers are checking out, as the till shows it: the shop's holds read while the till
// is open, an item's holds on its tile and a line's on the cart line, only where the selected location
// sells online (or none is chosen). They tell the cashier; they never stop a sale.
import { useEffect, useMemo } from "react";
import { HeldStockHelpers, HeldStockLoads, useHeldStockStore, type HeldSummary } from "../selling/cartHeldStock";
import type { CartLine } from "../selling/cartTypes";

/** Keeps the shop's holds read while the till is open. */
export function useTillHolds(shopId: string): void {
  useEffect(() => HeldStockLoads.watch(shopId), [shopId]);
}

function HeldNote({ held, compact }: { held: HeldSummary | null; compact: boolean }) {
  if (!held) return null;
  return (
    <span className="till-holds" title={HeldStockHelpers.tip(held).join("\n")}>
      {HeldStockHelpers.text(held, compact)}
    </span>
  );
}

/** The holds in force at the location; the store's own arrays, so a selector never makes new ones. */
function useHolds(locationId: string | null) {
  const rows = useHeldStockStore((s) => s.rows);
  const publicLocations = useHeldStockStore((s) => s.publicLocations);
  return HeldStockHelpers.shown(locationId, publicLocations) ? rows : null;
}

export function TileHolds({ itemId, locationId }: { itemId: string; locationId: string | null }) {
  const rows = useHolds(locationId);
  const held = useMemo(() => (rows ? HeldStockHelpers.forItem(rows, itemId) : null), [rows, itemId]);
  return <HeldNote held={held} compact />;
}

export function LineHolds({ line, locationId }: { line: CartLine; locationId: string | null }) {
  const rows = useHolds(locationId);
  const optionId = line.type === "variant" ? line.id : null;
  const held = useMemo(() => (rows ? HeldStockHelpers.forLine(rows, line.productId, optionId) : null), [rows, line.productId, optionId]);
  return <HeldNote held={held} compact={false} />;
}
