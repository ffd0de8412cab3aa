// Where the till sells: the shop's locations this device may sell from and the one chosen, and what
// the till reads once when it opens (payment methods, the shop's receipt details). Page thread only.
import { create } from "zustand";
import { SQLite } from "../db/registry";
import { TillShop } from "../identity/tillShop";
import { registerStoreReset } from "../state/resets";
import { log } from "../log";
import { useProductSelectorStore } from "../selling/cartStore";
import { ProductSelectorPulls } from "../selling/cartPulls";

export interface TillLocation {
  id: string;
  name: string;
}

interface PlaceState {
  shopId: string | null;
  locations: TillLocation[];
  locationId: string | null;
  pickerOpen: boolean;
}

const initial = (): PlaceState => ({ shopId: null, locations: [], locationId: null, pickerOpen: false });

export const useTillPlaceStore = create<PlaceState>(() => initial());
registerStoreReset(() => useTillPlaceStore.setState(initial()));

// A paired till sells only where it was paired; a person's device from any live location, the
// default one first.
const LOCATIONS_SQL = `SELECT id, name FROM shop_locations
  WHERE shop_id = ? AND deleted_at IS NULL AND COALESCE(is_archived, 0) = 0
  ORDER BY COALESCE(is_default, 0) DESC, name COLLATE NOCASE, id`;

export const TillPlace = {
  /** The shop's locations read again; the chosen one stays when it is still there. */
  async load(shopId: string): Promise<void> {
    const paired = TillShop.data()?.locations;
    const rows = paired && paired.length > 0 ? paired : await SQLite.getLocalStore().db.query(LOCATIONS_SQL, [shopId]);
    const locations = rows.map((r) => ({ id: String(r.id), name: String(r.name ?? "") }));
    const was = useTillPlaceStore.getState();
    const keep = was.shopId === shopId && locations.some((l) => l.id === was.locationId);
    useTillPlaceStore.setState({ shopId, locations, locationId: keep ? was.locationId : (locations[0]?.id ?? null) });
  },

  openPicker(): void {
    useTillPlaceStore.setState({ pickerOpen: true });
  },
  closePicker(): void {
    useTillPlaceStore.setState({ pickerOpen: false });
  },

  /** Another location: the list starts again and the cart's stock is read for the new place. */
  async choose(locationId: string): Promise<void> {
    const s = useTillPlaceStore.getState();
    useTillPlaceStore.setState({ pickerOpen: false });
    if (locationId === s.locationId || !s.shopId) return;
    useTillPlaceStore.setState({ locationId });
    useProductSelectorStore.setState({ queryMap: {} });
    const cart = useProductSelectorStore.getState().carts.SALES;
    if (cart.selectedProductIds.length > 0) {
      // A failed read leaves the lines as they were; "Refresh stock" can try again.
      await ProductSelectorPulls.refreshSelectedStock({ shopId: s.shopId, locationId, kind: "SALES" }).catch((e) => log.warn("[TillPlace.choose]", e));
    }
  },
};
