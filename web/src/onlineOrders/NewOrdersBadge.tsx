// The side menu's count of new online orders, beside "Online orders"; nothing when there are none.
import { useOrdersStore } from "./ordersStore";
import "./onlineOrders.css";

export function NewOrdersBadge() {
  const pending = useOrdersStore((s) => s.counts.pending);
  if (pending <= 0) return null;
  return (
    <span className="orders-count orders-menu-badge" aria-label={`${pending} new`}>
      {pending}
    </span>
  );
}
