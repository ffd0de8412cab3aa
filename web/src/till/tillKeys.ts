// The till's function keys: which key does what, and when a key is not the till's to take. Pure.
import { HELD_SALE_TEXTS } from "../selling/heldSalesRules";

export type TillKeyAction =
  | { kind: "focusSearch" }
  | { kind: "openCustomer" }
  | { kind: "hold" }
  | { kind: "say"; text: string }
  | { kind: "charge" };

export interface TillKeyEvent {
  key: string;
  repeat?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

export interface TillKeyState {
  /** Any sheet or dialog over the till, the pay sheet included; the cart drawer is not one. */
  dialogOpen: boolean;
  /**
   * A narrow window's cart drawer is open over the products: the keys that take the cart (hold,
   * charge) act on the cart it shows; the search and the customer picker wait behind it.
   */
  cartDrawerOpen?: boolean;
  /** Lines in the cart, whatever their quantity. */
  lineCount: number;
  /** Lines with a quantity above 0: only those can be charged. */
  chargeableLines: number;
}

/** The key beside each entry that has one: menus and the "Charge" tooltip show the same. */
export const TILL_KEYS = { search: "F2", customer: "F4", hold: "F8", charge: "F12" } as const;

export const chargeTooltip = (): string => `Charge (${TILL_KEYS.charge})`;

/**
 * What a key press does at the till; null when the till leaves it alone: a held-down key repeating,
 * a chord with Ctrl, Meta or Alt, a key pressed while a dialog is open, F2 or F4 while the cart
 * drawer covers the products, or a key that is not one of the till's.
 */
export function tillKeyAction(e: TillKeyEvent, s: TillKeyState): TillKeyAction | null {
  if (e.repeat || e.ctrlKey || e.metaKey || e.altKey || s.dialogOpen) return null;
  switch (e.key) {
    case TILL_KEYS.search:
      return s.cartDrawerOpen ? null : { kind: "focusSearch" };
    case TILL_KEYS.customer:
      return s.cartDrawerOpen ? null : { kind: "openCustomer" };
    case TILL_KEYS.hold:
      return s.lineCount > 0 ? { kind: "hold" } : { kind: "say", text: HELD_SALE_TEXTS.empty };
    case TILL_KEYS.charge:
      return s.chargeableLines > 0 ? { kind: "charge" } : null;
    default:
      return null;
  }
}
