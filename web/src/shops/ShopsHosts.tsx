// What the dashboard hosts for shops and locations: the switcher, the shop form, the location picker,
// and the picker that a person without any shop meets after signing in.
import { useEffect, useRef } from "react";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { useStartupStore } from "../app/startupStore";
import { Button } from "../ui/Button";
import { firstPickerView } from "./brand";
import { LocationPickerSheet } from "./LocationPickerSheet";
import { LocationActions, useStoreLocationsStore } from "./locationsStore";
import { ShopFormHost } from "./ShopFormDialog";
import { ShopsRepo } from "./shopsRepo";
import { ShopSwitcherActions } from "./shopsStore";
import { ShopSwitcherSheet } from "./ShopSwitcherSheet";
import { LastShop } from "../identity/lastShop";
import { TillDevice } from "../identity/tillDevice";

const FIRST_SHOP_GRACE_MS = 1500;

/** With no shop open, none remembered and none on the server's list, the picker opens on its entry. */
function useNoShopPicker(): void {
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const shopId = useShopStore((s) => s.shopId);
  const askedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!userId || shopId || askedFor.current === userId || TillDevice.isTill()) return;
    askedFor.current = userId;
    // The first shop's own resolution runs first; only a person it finds nothing for is asked.
    const t = setTimeout(async () => {
      if (useShopStore.getState().shopId || (await LastShop.get(userId))) return;
      const shops = await ShopsRepo.list(userId, true).catch(() => null);
      if (shops && shops.length === 0 && !useShopStore.getState().shopId) ShopSwitcherActions.open(firstPickerView());
    }, FIRST_SHOP_GRACE_MS);
    return () => clearTimeout(t);
  }, [userId, shopId]);
}

export function ShopsHosts() {
  useNoShopPicker();
  return (
    <>
      <ShopSwitcherSheet />
      <ShopFormHost />
      <LocationPickerSheet />
    </>
  );
}

/** The header's location: its name, opening the picker. */
export function LocationButton() {
  const shopId = useShopStore((s) => s.shopId);
  const selected = useStartupStore((s) => s.selectedLocationId);
  const fromStartup = useStartupStore((s) => s.data?.locations.find((l) => l.id === s.selectedLocationId)?.name ?? null);
  const fromPicker = useStoreLocationsStore((s) => (selected ? s.storeLocationMap[selected]?.name ?? null : null));
  const name = fromPicker ?? fromStartup;
  if (!shopId || TillDevice.isTill()) return null;
  return (
    <Button variant="quiet" className="shops-location-button" aria-label="Choose location" onClick={() => LocationActions.open()}>
      {name ?? (selected ? "Location" : "Pick a location")}
    </Button>
  );
}
