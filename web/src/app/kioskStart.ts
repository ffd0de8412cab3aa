// Whether the dashboard opens as the price-checker kiosk: on start a shop stored for the person
// resumes the kiosk at once and is then checked against the server's initial data; a first start
// whose initial data names a price checker enters it. Page thread only; reset on sign-out.
import { create } from "zustand";
import { ShopsApi } from "../api/endpoints";
import { log } from "../log";
import { PRICE_CHECKER_ROLE, PriceCheckerMode, type PriceCheckerShop } from "../selling/priceCheckerMode";
import { registerStoreReset } from "../state/resets";

export const useKioskStore = create<{ shop: PriceCheckerShop | null }>(() => ({ shop: null }));
registerStoreReset(() => useKioskStore.setState({ shop: null }));

type Json = Record<string, unknown>;
const obj = (v: unknown): Json | null => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Json) : null);

/** The kiosk's shop when the server's initial data says the person signs in as a price checker. */
export function kioskShopOf(initialData: unknown): PriceCheckerShop | null {
  const a = obj(initialData);
  const shop = obj(a?.shop);
  if (a?.is_price_checker !== true || !shop || typeof shop.id !== "string" || shop.id === "") return null;
  const currency = obj(a.settings)?.currency;
  return {
    id: shop.id,
    name: typeof shop.name === "string" ? shop.name : "",
    logoKey: typeof shop.logo_key === "string" ? shop.logo_key : null,
    currency: typeof currency === "string" && currency !== "" ? currency : "NGN",
  };
}

export const KioskStart = {
  /** The stored kiosk for the person, shown at once; null when the device is not one. */
  resume(userId: string): PriceCheckerShop | null {
    const shop = PriceCheckerMode.resume(userId);
    useKioskStore.setState({ shop });
    return shop;
  },

  enter(userId: string, shop: PriceCheckerShop): void {
    PriceCheckerMode.enter(userId, shop);
    useKioskStore.setState({ shop });
  },

  /**
   * Asks the server whether the person is still a price checker in the kiosk's shop. A role that no
   * longer allows it ends the mode and reloads; no answer (offline) keeps the kiosk running.
   */
  async confirm(userId: string, reload: () => void): Promise<boolean> {
    const shop = useKioskStore.getState().shop;
    if (!shop) return false;
    let answer: unknown;
    try {
      answer = await ShopsApi.getInitialData(shop.id);
    } catch (e) {
      log.warn("Checking the price checker's role failed", e);
      return true;
    }
    const still = kioskShopOf(answer)?.id === shop.id;
    const kept = PriceCheckerMode.confirm(userId, still ? PRICE_CHECKER_ROLE : null, reload);
    if (!kept) useKioskStore.setState({ shop: null });
    return kept;
  },

  leave(userId: string): void {
    PriceCheckerMode.leave(userId);
    useKioskStore.setState({ shop: null });
  },
};
