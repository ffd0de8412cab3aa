// Taking an order's next step from a screen: who may, and the refusal shown as a toast. Page thread only.
import { useShopMasks } from "../app/useSectionAccess";
import { showToast } from "../ui/toast";
import { OrdersActions } from "./ordersStore";

const UPDATE = 4;

/** Whether the person may move orders on (the orders update right). */
export function useMayAdvanceOrders(): boolean {
  const masks = useShopMasks();
  return ((masks?.orders ?? 0) & UPDATE) !== 0;
}

export async function takeStep(id: string): Promise<void> {
  const r = await OrdersActions.advance(id);
  if (!r.ok && r.error) showToast(r.error, "error");
}
