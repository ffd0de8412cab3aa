// What the till opens but other screens own: the customer picker, the sales log and the product form
// behind quick add. Page thread only. Their owners join through `TillJoins.configure`; until then the customer
// entry says the picker is not on this till yet and quick add's save fails with its own message.
import { showToast } from "../ui/toast";
import type { SelectorPlace } from "../selling/cartPulls";
import { addNewToCart, type QuickAddProducts } from "../selling/quickAdd";

export interface TillJoinSet {
  openCustomer(): void;
  /** A sale opened in the sales log (a scanned receipt). */
  openSale(saleId: string): void;
  /** The product form's check and create; adding to the cart is the till's own. */
  products: Pick<QuickAddProducts, "check" | "create"> | null;
}

export const CUSTOMER_PICKER_MISSING = "Customers can't be added on this till yet.";

// The sales log's own address: it shows the sale once that section is there.
const salesLogAddress = (saleId: string) => `/dashboard?tab=salesLogs&sale=${encodeURIComponent(saleId)}`;

let joins: TillJoinSet = {
  openCustomer: () => showToast(CUSTOMER_PICKER_MISSING),
  openSale: (saleId) => {
    history.pushState(null, "", salesLogAddress(saleId));
    dispatchEvent(new PopStateEvent("popstate"));
  },
  products: null,
};

export const TillJoins = {
  configure(j: Partial<TillJoinSet>): void {
    joins = { ...joins, ...j };
  },
  openCustomer(): void {
    joins.openCustomer();
  },
  openSale(saleId: string): void {
    joins.openSale(saleId);
  },
  quickAddProducts(place: SelectorPlace): QuickAddProducts {
    return {
      check: (v) => (joins.products ? joins.products.check(v) : Promise.resolve(null)),
      create: (v) => (joins.products ? joins.products.create(v) : Promise.reject(new Error("no product form on this till"))),
      addToCart: (id, barcode) => addNewToCart(place, id, barcode),
    };
  },
};
