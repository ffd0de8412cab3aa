// Told once the open shop is gone: why, and a way on to another shop.
import { useShopStore } from "../identity/shopStore";
import { ShopSwitcherActions } from "../shops/shopsStore";
import { Dialog } from "../ui/Dialog";
import { Button } from "../ui/Button";
import { AccessActions } from "./accessActions";
import { LOST_SHOP_DELETED_REASONS, LOST_SHOP_DIALOG_COPY } from "./ownershipCopy";
import { useOwnershipStore } from "./ownershipStore";

/** The notice's title and body for a reason and shop name. */
export function lostNoticeText(shopName: string, reason: string): { title: string; body: string } {
  return {
    title: LOST_SHOP_DELETED_REASONS.includes(reason) ? LOST_SHOP_DIALOG_COPY.deletedTitle : LOST_SHOP_DIALOG_COPY.removedTitle,
    body: reason === "shop_pending_deletion" ? LOST_SHOP_DIALOG_COPY.ownerBody(shopName) : LOST_SHOP_DIALOG_COPY.body(shopName),
  };
}

export function LostShopNotice() {
  const notice = useOwnershipStore((s) => s.lostNotice);
  const shopId = useShopStore((s) => s.shopId);
  if (!notice || shopId) return null;
  const { title, body } = lostNoticeText(notice.shopName, notice.reason);
  const choose = () => {
    AccessActions.clearLostNotice();
    // The list is asked for afresh: the lost shop must not be offered again from a cached answer.
    ShopSwitcherActions.open("list", true);
  };
  return (
    <Dialog title={title} actions={<Button onClick={choose}>{LOST_SHOP_DIALOG_COPY.action}</Button>}>
      <p>{body}</p>
    </Dialog>
  );
}
