// What the sales log's row menu and detail panel do beyond opening a sale and its receipt: copying the
// receipt number, finding a sale by it, and which change entries a user is offered.
import { PERMISSIONS } from "../db/repo/guards";
import { SalesByReceipt } from "../selling/recordLookup";
import type { SaleChangeKind, SaleChangeOpener } from "./saleChangeOpener";
import type { SalesLogPlace } from "./salesLogStore";

export const REPRINT_TEXTS = { notFound: "Couldn't find that sale's receipt." } as const;

export interface MenuEntry {
  label: string;
  kind: SaleChangeKind;
  asking: boolean;
}

export const SalesLogRowActions = {
  async copyReceiptNo(receiptNo: string, failed: string): Promise<{ ok: boolean; text: string }> {
    try {
      await navigator.clipboard.writeText(receiptNo);
      return { ok: true, text: "Receipt number copied" };
    } catch {
      return { ok: false, text: failed };
    }
  },

  /** A receipt number typed or scanned: the sale's id, here or on the server; null when unknown. */
  findByReceipt: (place: SalesLogPlace, text: string): Promise<string | null> => SalesByReceipt.find(text, place.shopId),

  /**
   * The change entries of a sale for a rights mask on "sales", only those the registered opener
   * offers: payment with something outstanding and the update right; refund or change and delete,
   * each as a request when the right is missing.
   */
  changeEntries(mask: number, outstanding: number, opener: SaleChangeOpener | null, panel = false): MenuEntry[] {
    if (!opener) return [];
    const canUpdate = (mask & PERMISSIONS.UPDATE) !== 0;
    const canDelete = (mask & PERMISSIONS.DELETE) !== 0;
    const out: MenuEntry[] = [];
    if (outstanding > 0 && canUpdate) out.push({ label: "Add payment", kind: "payment", asking: false });
    if (panel) {
      out.push({ label: canUpdate ? "Edit sale" : "Request approval to change this sale", kind: "refund", asking: !canUpdate });
      out.push({ label: canDelete ? "Delete sale" : "Request approval to delete this sale", kind: "delete", asking: !canDelete });
    } else {
      out.push({ label: canUpdate ? "Refund or change" : "Ask to refund or change", kind: "refund", asking: !canUpdate });
      out.push({ label: canDelete ? "Delete sale" : "Ask to delete sale", kind: "delete", asking: !canDelete });
    }
    return out.filter((e) => opener.offers(e.kind));
  },
};
