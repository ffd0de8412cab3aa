// The orders screen's switch for the shop's new-order push alert. Changing it needs the orders
// update right; others see it as it stands.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { showToast } from "../ui/toast";
import { ORDER_PUSH_TEXTS as T, OrderPushActions, useOrderPushStore } from "./orderPush";
import { useMayAdvanceOrders } from "./orderStep";

export function OrderPushSetting() {
  const shopId = useShopStore((s) => s.shopId);
  const on = useOrderPushStore((s) => (s.shopId === shopId ? s.on : null));
  const saving = useOrderPushStore((s) => s.saving);
  const loadFailed = useOrderPushStore((s) => s.shopId === shopId && s.loadFailed);
  const mayChange = useMayAdvanceOrders();
  useEffect(() => {
    if (shopId) void OrderPushActions.load(shopId);
  }, [shopId]);
  if (!shopId) return null;
  if (loadFailed) return <p className="orders-muted orders-push">{T.loadFailed}</p>;
  return (
    <label className="orders-push">
      <input
        type="checkbox"
        role="switch"
        aria-label={T.label}
        checked={on ?? false}
        disabled={on === null || saving || !mayChange}
        onChange={(e) => {
          void OrderPushActions.change(shopId, e.target.checked).then((error) => showToast(error ?? T.saved, error ? "error" : undefined));
        }}
      />
      <span>
        {T.label}
        <small className="orders-muted">{T.hint}</small>
      </span>
    </label>
  );
}
