// A sale discount typed by a cashier without the right to discount: approved by a manager, applied,
// and linked to the sale it ends up on. Page thread only.
import { ApiClient } from "../api/client";
import { useShopStore } from "../identity/shopStore";
import { SaleDiscountRules, type SaleDiscount } from "./cartDiscount";
import { ApprovalRules, type DiscountInput } from "./approvalRules";
import { ApprovalActions, useApprovalStore } from "./approvalStore";
import type { Money } from "./voidRules";

/** The checkout state's discount as this flow needs it; the checkout joins here. */
export interface DiscountCheckout {
  /** What the cashier typed in the discount field; null when nothing is typed. */
  typed(): DiscountInput | null;
  apply(discount: SaleDiscount): void;
  /** The sale discount in force now; null when there is none. */
  current(): { type: string; value: number } | null;
}

let checkout: DiscountCheckout = { typed: () => null, apply: () => {}, current: () => null };

export const DiscountApproval = {
  configure(c: DiscountCheckout): void {
    checkout = c;
  },

  /** Asks a manager for the typed discount on this subtotal; true when it was approved and applied. */
  async ask(subtotal: number, money: Money): Promise<boolean> {
    const typed = checkout.typed();
    if (!typed || !ApprovalRules.validDiscount(typed)) return false;
    const result = await ApprovalActions.ask(ApprovalRules.discountRequest(subtotal, typed, money));
    if (!result) return false;
    const applied = SaleDiscountRules.typed(typed.type, typed.value, result.approverName.trim().split(/\s+/)[0] ?? null);
    if (!applied) return false;
    checkout.apply(applied);
    useApprovalStore.setState({ approvedDiscount: { type: typed.type, value: typed.value, id: result.id ?? null, by: result.approverName } });
    return true;
  },

  /** After a sale: the approval is forgotten, and linked to the sale when its discount is the approved one. */
  async onSale(saleId: string): Promise<void> {
    const saleDiscount = checkout.current();
    const approved = useApprovalStore.getState().approvedDiscount;
    useApprovalStore.setState({ approvedDiscount: null });
    const shopId = useShopStore.getState().shopId;
    if (!approved?.id || !shopId || !saleDiscount || saleDiscount.type !== approved.type || saleDiscount.value !== approved.value) return;
    try {
      await ApiClient.request(`/v1/shops/${encodeURIComponent(shopId)}/pins/approvals/${encodeURIComponent(approved.id)}/sale`, {
        method: "POST",
        body: { saleId },
      });
    } catch {
      /* the sale stands without the link */
    }
  },
};
