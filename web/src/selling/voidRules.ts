// What taking units off a cart before it is paid records, and when a manager must approve it. Pure.
import { roundMoney } from "./money";
import { totalsLineOf } from "./cartTotals";
import type { CartLine } from "./cartTypes";

/** The delete bit on "sales": with it a cashier removes items without a manager. */
export const VOID_RIGHT = { resource: "sales", bit: 8 } as const;
export const VOIDS_PER_SEND = 100;
export const VOID_STORAGE_KEY = "brenvik.voids";

export type VoidKind = "line_voided" | "cart_cleared";

export interface VoidRecord {
  kind: VoidKind;
  name: string;
  qty: number;
  amount: number;
  id: string;
  at: string;
  approvalId?: string;
  approverId?: string;
}

export type Money = (amount: number) => string;

export const voidQueueKey = (shopId: string) => `${VOID_STORAGE_KEY}.queue.${shopId}`;
export const voidNeedPinKey = (shopId: string) => `${VOID_STORAGE_KEY}.needPin.${shopId}`;

/** A line's name as a removal names it: a variant carries its product's name when that differs. */
export function voidName(line: Pick<CartLine, "type" | "name" | "productName">): string {
  return line.type === "variant" && line.productName && line.productName !== line.name ? `${line.productName} · ${line.name}` : line.name;
}

const lineAmount = (line: CartLine) => roundMoney(totalsLineOf(line).lineTotal);

function stamp(now: Date, newId: () => string) {
  return { id: newId(), at: now.toISOString() };
}

export const VoidRules = {
  /** A whole line off the cart (its last unit stepped down, or its remove button). */
  line(line: CartLine, now = new Date(), newId: () => string = () => crypto.randomUUID()): VoidRecord {
    return { kind: "line_voided", name: voidName(line), qty: line.selectedQty, amount: lineAmount(line), ...stamp(now, newId) };
  },

  /** "Clear cart": one record for every line; several lines are named by their count. */
  cart(lines: readonly CartLine[], now = new Date(), newId: () => string = () => crypto.randomUUID()): VoidRecord {
    const name = lines.length === 1 ? voidName(lines[0]!) : `${lines.length} items`;
    const qty = lines.reduce((n, l) => n + l.selectedQty, 0);
    const amount = roundMoney(lines.reduce((n, l) => n + lineAmount(l), 0));
    return { kind: "cart_cleared", name, qty, amount, ...stamp(now, newId) };
  },

  /** The text the approving manager reads. */
  summary(record: VoidRecord, money: Money, lineCount: number): string {
    if (record.kind === "cart_cleared") return `Clear the cart (${lineCount} ${lineCount === 1 ? "item" : "items"}) · ${money(record.amount)}`;
    return `Remove ${record.qty > 1 ? `${record.qty} × ` : ""}${record.name} · ${money(record.amount)}`;
  },

  /** A PIN is needed when the shop asks for one and the seller lacks the delete right on sales. */
  needsPin(voidsNeedPin: boolean, salesMask: number): boolean {
    return voidsNeedPin && (salesMask & VOID_RIGHT.bit) === 0;
  },
};
