// An online order's items as the shop handles them: what is still to send, the missing-item
// questions to the buyer, replacement orders and refunded items. Pure.
import { koboText, lagosDayTime, minusText, toKobo } from "./orderMoneyText";
import { orderNoText } from "./orderStatus";

export interface OrderItem {
  id: string;
  item_name: string;
  option_name: string | null;
  quantity: number;
  unit_price: number;
  cancelled_qty: number;
  replaced_qty: number;
  image_url: string | null;
}

export type SubStatus = "asked" | "replaced" | "refunded";

export interface OrderSub {
  id: string;
  order_item_id: string;
  qty: number;
  status: SubStatus | string;
  replacement_name: string | null;
}

export interface Refund {
  item_name: string;
  option_name: string | null;
  quantity: number;
  unit_price: number;
  amount: number;
  reason: string | null;
}

export const stillToSend = (i: Pick<OrderItem, "quantity" | "cancelled_qty" | "replaced_qty">) =>
  Math.max(0, (i.quantity || 0) - (i.cancelled_qty || 0) - (i.replaced_qty || 0));

export const itemName = (i: { item_name: string; option_name?: string | null }) => i.item_name + (i.option_name ? " · " + i.option_name : "");

/** Whether the shop may still mark items missing: the order takes substitutions and is new or preparing. */
export const allowsMissing = (o: { subs_enabled: boolean; status: string }) => o.subs_enabled && (o.status === "pending" || o.status === "preparing");

export const MissingText = {
  /** A line's missing-item state: the open question, else what was swapped and refunded. */
  status(subs: OrderSub[]): string | null {
    const open = subs.find((s) => s.status === "asked");
    if (open) return open.replacement_name ? "Asking buyer: " + open.replacement_name : null;
    const parts = subs.map((s) => (s.status === "replaced" ? `${s.qty} swapped for ${s.replacement_name ?? ""}` : `${s.qty} refunded`));
    return parts.length ? parts.join(" · ") : null;
  },

  buyerChoice(choice: string | null | undefined): string {
    return choice === "call" ? "Call the buyer first" : choice === "refund" ? "Buyer wants a refund" : "Buyer accepts a similar item";
  },

  dialogTitle: (i: Pick<OrderItem, "item_name">) => i.item_name + " is out",

  /** The price of what is still to send. */
  linePrice: (i: OrderItem) => koboText(toKobo(i.unit_price) * stillToSend(i)),

  failure: (message: string | null | undefined) => message?.trim() || "Couldn't save that",
};

/** Whether a line offers "Out of stock": something left to send and no open question to the buyer. */
export const offersOutOfStock = (i: OrderItem, subs: OrderSub[]) =>
  stillToSend(i) > 0 && !subs.some((s) => s.order_item_id === i.id && s.status === "asked");

/** The missing quantity the dialog may ask: from 1 to what is left, starting at all of it. */
export function missingRange(i: OrderItem): { min: number; max: number; start: number } {
  const max = stillToSend(i);
  return { min: Math.min(1, max), max, start: max };
}

export interface ReplacementInfo {
  replaces_order_no: number | string;
  items: Array<{ quantity: number; item_name: string; option_name: string | null; reason: string | null }>;
  waived: boolean;
  charge: number | null;
  returned_at: string | null;
  return_confirmed_at: string | null;
}

const REASONS: Record<string, string> = { missing: "missing", wrong: "wrong item", damaged: "damaged", expired: "expired", quality: "poor quality" };

export const ReplacementCopy = {
  BADGE: "Replacement",
  NO_CHARGE: "No charge to the customer",
  INTRO: "The customer reported these items and Brenvik support approved a replacement:",
  PREPARE: "Prepare the items again. The rider swaps them at the customer and brings the faulty ones back to you.",
  HOW: "How replacements work",
  EXPLAINER_INTRO: "Sometimes a customer gets an item that's missing, damaged, wrong or expired. Here's what happens next.",
  EXPLAINER_POINTS: ["The customer reports it", "Support approves a replacement", "You prepare the items again", "You confirm, then pay the delivery fee", "If your wallet is low"],
  EXPLAINER_END: "Checking items before they leave your shop is the best way to avoid replacements.",
  CONFIRM_BUTTON: "I have the faulty items",
  CONFIRM_TITLE: "Got the faulty items back?",

  reason: (r: string | null | undefined) => (r ? REASONS[r] ?? r : ""),
  title: (r: ReplacementInfo) => "Replacement for order " + orderNoText(r.replaces_order_no),
  itemLine(i: ReplacementInfo["items"][number]): string {
    const reason = ReplacementCopy.reason(i.reason);
    return `${i.quantity} × ${i.item_name}${i.option_name ? ` (${i.option_name})` : ""}${reason ? ": " + reason : ""}`;
  },
  charge(r: ReplacementInfo): string {
    return r.waived
      ? "Free: your first replacement. Brenvik covers the delivery."
      : `You pay the delivery fee, ${koboText(toKobo(r.charge))}, once you confirm the faulty items are back with you.`;
  },
  returnState(r: ReplacementInfo): string {
    if (r.return_confirmed_at) return "You confirmed the faulty items are back · " + lagosDayTime(r.return_confirmed_at);
    if (r.returned_at) return "Rider says the faulty items are back · " + lagosDayTime(r.returned_at);
    return "Faulty items not back yet";
  },
  confirmBody(r: ReplacementInfo): string {
    return r.waived
      ? "Confirm only once they're in your hands. This replacement is free for you."
      : `Confirm only once they're in your hands. The delivery fee, ${koboText(toKobo(r.charge))}, then comes out of your wallet.`;
  },
  /** A delivered replacement whose return the shop has not confirmed yet. */
  awaitsConfirm: (status: string, r: ReplacementInfo | null) => Boolean(r) && status === "delivered" && !r!.return_confirmed_at,
  confirmFailure: (message: string | null | undefined) => message?.trim() || "Couldn't confirm the return",
};

export interface RefundedItems {
  lines: Array<{ name: string; detail: string; amount: string }>;
  refunded: string;
  after: string;
}

/** "Refunded items" of an order with refunds, or null when nothing was refunded. */
export function refundedItems(total: number, refunded: number, refunds: Refund[]): RefundedItems | null {
  const back = toKobo(refunded);
  if (refunds.length === 0 || back <= 0) return null;
  return {
    lines: refunds.map((r) => ({
      name: itemName(r),
      detail: `${r.quantity} × ${koboText(toKobo(r.unit_price))}${r.reason ? " · " + r.reason : ""}`,
      amount: minusText(toKobo(r.amount)),
    })),
    refunded: minusText(back),
    after: koboText(Math.max(0, toKobo(total) - back)),
  };
}
