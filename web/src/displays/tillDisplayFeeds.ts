// The till's cart and finished sales handed to both customer-facing displays: the second screen and
// the pole display. Page thread only. Installed while the dashboard is mounted; the till itself
// knows nothing of either display.
//
// Checkout reports a sale to the till once (through `TillCheckout.useDisplays`), and the till passes
// it here once, so each display hears a sale exactly once. Nothing here hooks checkout directly:
// doing so would replace the till's own hook and the till would stop hearing its sales.
//
// The second screen also needs the payment methods and the shop's tax setting to show the pay
// stage; they are read here for the shop and seller of the moment, once per pair.
import { useEffect } from "react";
import { useShopStore } from "../identity/shopStore";
import { log } from "../log";
import type { CartLine } from "../selling/cartTypes";
import { CheckoutRepo } from "../selling/checkoutRepo";
import { useSellingStore } from "../staff/sellingStore";
import { useAuthStore } from "../state/auth";
import { TillDisplays, type TillDisplayFeed } from "../till/tillDisplays";
import { CustomerDisplayTill } from "./customerDisplayTill";
import type { TillFacts } from "./customerDisplayInputs";
import { PoleDisplayFeed } from "./poleDisplayFeed";

/** Where the second screen's till facts come from; a test passes its own. */
export type TillFactsReader = (shopId: string, userId: string) => Promise<TillFacts>;

const readFacts: TillFactsReader = async (shopId, userId) => {
  const [shop, methods] = await Promise.all([CheckoutRepo.shop(shopId), CheckoutRepo.methods(shopId, userId)]);
  return { methods, settings: shop.settings };
};

function shopName(): string | null {
  const name = useShopStore.getState().shop?.name;
  return typeof name === "string" ? name : null;
}

/** The shop and the person selling now: a seller on a turn, else the signed-in person. */
function sellingPair(): [string, string] | null {
  const shopId = useShopStore.getState().shopId;
  const userId = useSellingStore.getState().seller?.userId ?? useAuthStore.getState().session?.user.id ?? null;
  return shopId && userId ? [shopId, userId] : null;
}

/** Told of each cart change as it arrives from the till, before either display hears it. */
export type CartChangeWatcher = (at: number, lines: readonly CartLine[], total: number) => void;
let watcher: CartChangeWatcher | null = null;

export function createTillDisplayFeed(read: TillFactsReader = readFacts): TillDisplayFeed {
  let factsFor: string | null = null;

  const configure = () => {
    const pair = sellingPair();
    const key = pair ? pair.join("\n") : null;
    if (!pair || key === factsFor) return;
    factsFor = key;
    read(pair[0], pair[1])
      .then((facts) => {
        // A later shop or seller has asked since: theirs are the facts that count.
        if (factsFor === key) CustomerDisplayTill.configure(facts);
      })
      .catch((e: unknown) => {
        if (factsFor === key) factsFor = null;
        log.error("TillDisplayFeeds.configure", e);
      });
  };

  return {
    cartChanged(lines: readonly CartLine[], total: number) {
      watcher?.(Date.now(), lines, total);
      configure();
      CustomerDisplayTill.cartChanged();
      PoleDisplayFeed.cartChanged({
        cart: {
          selectedProductIds: lines.map((l) => l.id),
          selectedProductMap: Object.fromEntries(lines.map((l) => [l.id, { name: l.name, selectedQty: l.selectedQty }])),
        },
        grandTotal: total,
        shopName: shopName(),
      });
    },
    saleDone(total: number, change: number, name: string) {
      CustomerDisplayTill.saleDone(total, change);
      void PoleDisplayFeed.saleDone(name);
    },
  };
}

/** Installs the feed; the function returned takes it away and stops the pole display's wait. */
function install(read?: TillFactsReader): () => void {
  TillDisplays.use(createTillDisplayFeed(read));
  return () => {
    TillDisplays.use(null);
    PoleDisplayFeed.stop();
  };
}

export const TillDisplayFeeds = {
  install,
  /** One watcher at a time (the screen tests' timing); null removes it. */
  watch(w: CartChangeWatcher | null): void {
    watcher = w;
  },
};

/** The dashboard's hook: the till reaches both displays while the dashboard is up. */
export function useTillDisplayFeeds(): void {
  useEffect(() => install(), []);
}
