// Removals at the till: the shop's PIN setting, whether a removal may go ahead, and the cart's
// quantity steps, remove button and "Clear cart" routed through it. Page thread only; one removal
// approval is open at a time.
import { ApiClient } from "../api/client";
import { PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { isShopOwner } from "../identity/deviceGateStore";
import { ShopRightsActions } from "../staff/shopRights";
import { resourceMask } from "../staff/staffAccess";
import { useAuthStore } from "../state/auth";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { ApprovalActions, useApprovalStore, type ApprovalState } from "./approvalStore";
import { ProductSelectorActions, useProductSelectorStore } from "./cartStore";
import type { CartKind, CartLine } from "./cartTypes";
import { VoidLog } from "./voidLog";
import { VOID_RIGHT, VoidRules, voidNeedPinKey, type Money, type VoidRecord } from "./voidRules";

export const VOID_SETTING_TEXTS = {
  title: "Removing items",
  subtitle: "Stop items quietly coming off a sale before it's paid.",
  back: "Back to settings",
  section: "At the till",
  switchLabel: "Need a manager's PIN",
  hint: "To take an item off the cart or clear it. Managers and owners don't need one. Every removal shows in Activity either way.",
  ownerOnly: "Only the owner can change this.",
  saveFailed: "Couldn't save. Check your connection and try again.",
} as const;

let kv: KeyValue = localKeyValue;
let approving = false;

const currentShop = () => useShopStore.getState().shopId;
const settingsPath = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/pins/settings`;
const setApproval = (p: Partial<ApprovalState>) => useApprovalStore.setState(p);

// A turn's seller by their rights; otherwise the signed-in person by their role (the owner may do
// everything), so that an owner or manager at their own computer is not asked for a PIN.
async function sellerSalesMask(shopId: string): Promise<number> {
  const rights = ShopRightsActions.get(shopId);
  if (rights?.role === "owner") return VOID_RIGHT.bit;
  if (rights) return rights.permissions[VOID_RIGHT.resource] ?? 0;
  const userId = useAuthStore.getState().session?.user.id;
  return userId ? resourceMask(VOID_RIGHT.resource, shopId, userId, isShopOwner()) : 0;
}

export const VoidApproval = {
  configure(storage: KeyValue): void {
    kv = storage;
  },

  /** The last known setting at once, then the server's; then the queued removals go out. */
  async refresh(): Promise<void> {
    const shopId = currentShop();
    if (!shopId) return;
    const known = kv.getItem(voidNeedPinKey(shopId));
    if (known === "1" || known === "0") setApproval({ voidsNeedPin: known === "1" });
    try {
      const s = (await ApiClient.request(settingsPath(shopId))) as { voidsNeedPin?: unknown; canChange?: unknown };
      setApproval({ voidsNeedPin: s.voidsNeedPin === true, voidsCanChange: s.canChange === true });
      kv.setItem(voidNeedPinKey(shopId), s.voidsNeedPin === true ? "1" : "0");
    } catch {
      /* the last known setting stands */
    }
    await VoidLog.flush(shopId);
  },

  /** Shown at once; a refusal puts the old value back and fails with the sentence to show. */
  async setNeedPin(value: boolean): Promise<void> {
    const shopId = currentShop();
    const s = useApprovalStore.getState();
    if (!shopId || !s.voidsCanChange) throw new Error(VOID_SETTING_TEXTS.ownerOnly);
    const before = s.voidsNeedPin;
    setApproval({ voidsNeedPin: value, voidsSaving: true });
    try {
      await ApiClient.request(settingsPath(shopId), { method: "PUT", body: { voidsNeedPin: value } });
      kv.setItem(voidNeedPinKey(shopId), value ? "1" : "0");
      setApproval({ voidsSaving: false });
    } catch (e) {
      setApproval({ voidsNeedPin: before, voidsSaving: false });
      throw new Error(PlainError.say(e, VOID_SETTING_TEXTS.saveFailed));
    }
  },

  /** Whether a removal may go ahead; an allowed one is logged. */
  async allow(record: VoidRecord, money: Money, lineCount: number): Promise<boolean> {
    const shopId = currentShop();
    if (!shopId) return true;
    if (approving) return false;
    approving = true;
    try {
      if (!VoidRules.needsPin(useApprovalStore.getState().voidsNeedPin, await sellerSalesMask(shopId))) {
        void VoidLog.add(shopId, record);
        return true;
      }
      const result = await ApprovalActions.ask({ kind: "void", summary: VoidRules.summary(record, money, lineCount), amount: record.amount });
      if (!result) return false;
      void VoidLog.add(shopId, result.id ? { ...record, approvalId: result.id } : { ...record, approverId: result.approverId });
      return true;
    } finally {
      approving = false;
    }
  },
};

const tillLines = (): CartLine[] => {
  const c = useProductSelectorStore.getState().carts.SALES;
  return c.selectedProductIds.map((id) => c.selectedProductMap[id]!).filter(Boolean);
};

export const CartVoids = {
  /** A step up, or down on a line of more than one unit, happens at once; the last unit is a removal. */
  async step(line: CartLine, step: number, kind: CartKind, money: Money): Promise<boolean> {
    if (kind !== "SALES" || step > 0 || line.selectedQty + step > 0) {
      return ProductSelectorActions.updateProductQty(line.id, step, kind).ok;
    }
    return CartVoids.remove(line, money);
  },

  async remove(line: CartLine, money: Money): Promise<boolean> {
    if (!(await VoidApproval.allow(VoidRules.line(line), money, 1))) return false;
    ProductSelectorActions.updateProductQty(line.id, -line.selectedQty, "SALES");
    return true;
  },

  async clear(money: Money): Promise<boolean> {
    const lines = tillLines();
    if (lines.length > 0 && !(await VoidApproval.allow(VoidRules.cart(lines), money, lines.length))) return false;
    ProductSelectorActions.clearCart("SALES");
    return true;
  },
};
