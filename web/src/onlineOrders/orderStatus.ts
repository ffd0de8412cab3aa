// Online order states: their labels, tabs and next step, and how the screen patches an order the
// moment a step is taken (before the server answers). Pure.

export type OrderStatus =
  | "pending" | "confirmed" | "preparing" | "ready_for_pickup" | "picked_up" | "out_for_delivery" | "delivered" | "cancelled";
export type OrderTab = "all" | "new" | "in_progress" | "ready";
export type StatusTone = "new" | "busy" | "ready" | "done" | "off";

interface StatusConfig {
  label: string;
  tone: StatusTone;
  tab: OrderTab;
  /** The next step's button text and where it leads; null when the shop has no step to take. */
  next: { label: string; to: OrderStatus } | null;
}

export const OrderStatusRules = {
  CONFIG: {
    pending: { label: "New", tone: "new", tab: "new", next: { label: "Accept order", to: "preparing" } },
    confirmed: { label: "Accepted", tone: "busy", tab: "in_progress", next: { label: "Start preparing", to: "preparing" } },
    preparing: { label: "Preparing", tone: "busy", tab: "in_progress", next: { label: "Mark ready for pickup", to: "ready_for_pickup" } },
    ready_for_pickup: { label: "Ready for pickup", tone: "ready", tab: "ready", next: null },
    picked_up: { label: "Picked up", tone: "done", tab: "all", next: null },
    out_for_delivery: { label: "Out for delivery", tone: "ready", tab: "all", next: null },
    delivered: { label: "Delivered", tone: "done", tab: "all", next: null },
    cancelled: { label: "Cancelled", tone: "off", tab: "all", next: null },
  } satisfies Record<OrderStatus, StatusConfig> as Record<OrderStatus, StatusConfig>,

  isStatus(v: unknown): v is OrderStatus {
    return typeof v === "string" && Object.prototype.hasOwnProperty.call(OrderStatusRules.CONFIG, v);
  },

  label(status: string): string {
    return OrderStatusRules.isStatus(status) ? OrderStatusRules.CONFIG[status].label : status;
  },

  next(status: string): OrderStatus | null {
    return OrderStatusRules.isStatus(status) ? OrderStatusRules.CONFIG[status].next?.to ?? null : null;
  },

  /** The row menu's step text: the status's own, else "Next step". */
  actionLabel(status: string): string {
    return OrderStatusRules.isStatus(status) ? OrderStatusRules.CONFIG[status].next?.label ?? "Next step" : "Next step";
  },

  /** Whether an order of `status` shows on `tab`: "all" shows every open order. */
  onTab(status: string, tab: OrderTab): boolean {
    return tab === "all" || (OrderStatusRules.isStatus(status) && OrderStatusRules.CONFIG[status].tab === tab);
  },

  /** What a refused step reads when the server gave no message. */
  failureText(to: OrderStatus): string {
    return to === "ready_for_pickup" ? "Failed to mark order ready" : "Failed to confirm order";
  },
};

export const ORDER_TABS: ReadonlyArray<{ id: OrderTab; label: string }> = [
  { id: "all", label: "All open" },
  { id: "new", label: "New" },
  { id: "in_progress", label: "Preparing" },
  { id: "ready", label: "Ready" },
];

/** The time stamps a step sets on an order, as the screen shows them before the server answers. */
export interface StepStamps {
  status: OrderStatus;
  confirmed_at?: string | null;
  preparing_at?: string | null;
  ready_for_pickup_at?: string | null;
}

export function stampsFor<T extends { confirmed_at?: string | null }>(order: T, to: OrderStatus, nowIso: string): StepStamps {
  if (to === "preparing") return { status: to, confirmed_at: order.confirmed_at || nowIso, preparing_at: nowIso };
  if (to === "ready_for_pickup") return { status: to, ready_for_pickup_at: nowIso };
  return { status: to };
}

/** The pending count after a step from `from` to `to`: accepting a new order takes one off, never below 0. */
export function pendingAfter(pending: number, from: string, to: OrderStatus): number {
  return from === "pending" && to !== "pending" ? Math.max(0, pending - 1) : pending;
}

/** The order number as every screen writes it: "#" and at least three digits. */
export function orderNoText(orderNo: number | string | null | undefined): string {
  return "#" + String(orderNo ?? "").padStart(3, "0");
}

/** The time line of an open order: each step with its time once reached. */
export function timeline(o: {
  placedAt: string | null;
  confirmedAt: string | null;
  preparingAt: string | null;
  readyAt: string | null;
  pickedUpAt: string | null;
}): Array<{ label: string; at: string | null }> {
  return [
    { label: "Order placed", at: o.placedAt },
    { label: "Preparing", at: o.preparingAt ?? o.confirmedAt },
    { label: "Ready for pickup", at: o.readyAt },
    { label: "Picked up", at: o.pickedUpAt },
  ];
}
