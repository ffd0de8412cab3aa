// Which change dialog is open, for which sale. The sales log's detail view and row menu, the refunds
// log and the till's screens open one through `openSaleChange`; `SaleChangeHost` shows it.
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";

/** "refund" opens the edit with one line taken off; "note" corrects one line's note. */
export type SaleChangeKind = "edit" | "delete" | "deposit" | "refund" | "note";

export interface OpenSaleChange {
  saleId: string;
  kind: SaleChangeKind;
  soldItemId?: string;
}

interface SaleChangeState {
  open: OpenSaleChange | null;
}

export const useSaleChangeStore = create<SaleChangeState>(() => ({ open: null }));

registerStoreReset(() => useSaleChangeStore.setState({ open: null }));

export function openSaleChange(saleId: string, kind: SaleChangeKind, soldItemId?: string): void {
  useSaleChangeStore.setState({ open: { saleId, kind, soldItemId } });
}

export function closeSaleChange(): void {
  useSaleChangeStore.setState({ open: null });
}
