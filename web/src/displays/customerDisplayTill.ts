// The till screen's one way into the second screen. The host already follows the cart and checkout
// stores; the till adds what only it knows (its payment methods and the shop's settings), nudges a
// send on each cart or total change, and reports a completed sale. Nothing happens outside the
// desktop window.
import { isDesktop } from "../native/bridge";
import { CustomerDisplayActions } from "./customerDisplayActions";
import { useCustomerDisplayTillStore, type TillFacts } from "./customerDisplayInputs";
import { CustomerDisplaySender } from "./customerDisplaySender";

export const CustomerDisplayTill = {
  /** The till's payment methods and the shop's settings row, whenever the till reads them. */
  configure(facts: TillFacts): void {
    useCustomerDisplayTillStore.setState(facts, true);
  },
  /** Every change of the cart's lines or total. */
  cartChanged(): void {
    if (isDesktop()) CustomerDisplaySender.schedule();
  },
  /** After a sale is recorded; the signature of checkout's displays hook (the shop name is the pole's). */
  saleDone(total: number, change: number, _shopName?: string): void {
    if (isDesktop()) CustomerDisplayActions.saleDone(total, change);
  },
};
