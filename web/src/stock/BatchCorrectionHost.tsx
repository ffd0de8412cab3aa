// The batch correction other stock screens open (the expiring list's "Write off"): mounted once with
// the dashboard, it registers its opener for as long as it is mounted, reads the batch named, and
// shows "Adjust batch" started as asked. Page thread only.
import { useEffect, useState } from "react";
import { PERMISSIONS } from "../db/repo/guards";
import { EXPIRY_TEXTS } from "../stockRemovals/expiryRules";
import { StockRemovalJoins, type BatchCorrectionRequest } from "../stockRemovals/writeOff";
import { actingUserId } from "../staff/actingUser";
import { useResourceMask } from "../staff/useStaffMask";
import { showToast } from "../ui/toast";
import { AdjustBatchDialog } from "./AdjustBatchDialog";
import { getStockBatch, type StockBatchRow } from "./stockDetailRepo";
import type { AdjustStart } from "./stockRules";

export interface OpenCorrection {
  request: BatchCorrectionRequest;
  batch: StockBatchRow;
  start: AdjustStart;
}

/**
 * What the dialog opens with, or null when the batch is gone. The batch keeps the quantity the person
 * saw, so a sale that came in since is caught when saving rather than silently taken in.
 */
export async function openCorrection(r: BatchCorrectionRequest, read = getStockBatch): Promise<OpenCorrection | null> {
  const batch = await read({ shopId: r.shopId, itemId: r.itemId, optionId: r.optionId, locationId: r.locationId }, r.batchId).catch(() => null);
  if (!batch) return null;
  return { request: r, batch: { ...batch, qtyRemaining: r.seenRemaining }, start: { tab: r.tab, qty: r.qty, categoryId: r.categoryId } };
}

export function BatchCorrectionHost() {
  const mask = useResourceMask("inventory");
  const [open, setOpen] = useState<OpenCorrection | null>(null);
  useEffect(() => {
    let live = true;
    StockRemovalJoins.setBatchCorrection((r) => {
      void openCorrection(r).then((o) => {
        if (!live) return;
        if (o) setOpen(o);
        else showToast(EXPIRY_TEXTS.batchGone, "error");
      });
    });
    return () => {
      live = false;
      StockRemovalJoins.setBatchCorrection(null);
    };
  }, []);
  if (!open) return null;
  const scope = { shopId: open.request.shopId, userId: actingUserId(), itemId: open.request.itemId, mayChange: mask !== null && (mask & PERMISSIONS.UPDATE) !== 0 };
  return (
    <AdjustBatchDialog
      key={`${open.batch.id}|${open.start.tab}`}
      scope={scope}
      batch={open.batch}
      start={open.start}
      onClose={() => setOpen(null)}
      onDone={() => open.request.onDone?.()}
    />
  );
}
