// The shop's order e-mails on the server: the two switches, the owner's address and the other
// recipients, each confirmed by a code sent to it.
import { ApiClient } from "../api/client";

export interface OrderEmailRecipient {
  id: string;
  email: string;
  verified: boolean;
}

export interface OrderEmails {
  new_order_email: boolean;
  fulfilled_email: boolean;
  owner_email: string | null;
  recipients: OrderEmailRecipient[];
  max_recipients: number;
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/settings/notifications`;
const seg = encodeURIComponent;

export const ORDER_EMAIL_TEXTS = {
  title: "Order emails",
  intro: "Choose which marketplace order emails your shop gets, and who gets them.",
  which: "Which emails",
  who: "Who gets them",
  ownerTitle: "The shop owner's email",
  ownerNote: "The email the owner signs in with. To turn this off, first add and confirm another email.",
  none: "No other emails yet.",
  waiting: "Waiting for code",
  saved: "Saved",
  codeSent: "Code sent. Check that inbox.",
  confirmed: "Email confirmed",
  removed: "Email removed",
  failed: "Something went wrong. Try again.",
  loadFailed: "Couldn't load your order emails. Check your connection and try again.",
  codeNote: "The code lasts 15 minutes. This proves the address is real and wants these emails.",
} as const;

export const ORDER_EMAIL_SWITCHES = [
  { key: "new_order_email", label: "New order", hint: "An email as soon as a customer pays for an order from your shop." },
  { key: "fulfilled_email", label: "Order delivered", hint: "An email when the rider has delivered the order." },
] as const;

export const limitText = (n: number) => `You can add up to ${n} emails. Remove one to add another.`;

export const OrderEmailsApi = {
  get: (shopId: string) => ApiClient.request<OrderEmails>(base(shopId)),
  setSwitches: (shopId: string, patch: Partial<Pick<OrderEmails, "new_order_email" | "fulfilled_email">>) =>
    ApiClient.request<OrderEmails>(base(shopId), { method: "PATCH", body: patch }),
  add: (shopId: string, email: string) => ApiClient.request<OrderEmailRecipient>(`${base(shopId)}/recipients`, { method: "POST", body: { email } }),
  verify: (shopId: string, id: string, code: string) =>
    ApiClient.request<OrderEmailRecipient>(`${base(shopId)}/recipients/${seg(id)}/verify`, { method: "POST", body: { code } }),
  remove: (shopId: string, id: string) => ApiClient.request<void>(`${base(shopId)}/recipients/${seg(id)}`, { method: "DELETE" }),
};
