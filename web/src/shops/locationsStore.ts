// The location picker's state: the shop's locations, the selected one, the sheet and the add or
// rename dialog. Page thread only.
import { create } from "zustand";
import { failureText } from "./failureText";
import { useStartupStore } from "../app/startupStore";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { lastLocationKey, locationSavedText } from "./locationRules";
import { LocationsRepo, type ShopLocation } from "./locationsRepo";

export interface StoreLocationsState {
  storeLocationIds: string[];
  storeLocationMap: Record<string, ShopLocation>;
  selectedLocation: string | null;
  isLocationSwitcherOpen: boolean;
  isAddLocationDialogOpen: boolean;
  editingLocationId: string | null;
  formState: { name: string; isLoading: boolean };
  isReloadingLocations: boolean;
  loadedOnce: boolean;
}

const initial = (): StoreLocationsState => ({
  storeLocationIds: [], storeLocationMap: {}, selectedLocation: null, isLocationSwitcherOpen: false, isAddLocationDialogOpen: false,
  editingLocationId: null, formState: { name: "", isLoading: false }, isReloadingLocations: false, loadedOnce: false,
});

export const useStoreLocationsStore = create<StoreLocationsState>(() => initial());
registerStoreReset(() => useStoreLocationsStore.setState(initial()));

const set = useStoreLocationsStore.setState;
const get = useStoreLocationsStore.getState;
const shopId = () => useShopStore.getState().shopId;

function put(location: ShopLocation): void {
  const s = get();
  set({
    storeLocationMap: { ...s.storeLocationMap, [location.id]: location },
    storeLocationIds: s.storeLocationIds.includes(location.id) ? s.storeLocationIds : [...s.storeLocationIds, location.id],
  });
}

export const LocationActions = {
  open(): void {
    set({ isLocationSwitcherOpen: true, selectedLocation: useStartupStore.getState().selectedLocationId });
    void LocationActions.reload();
  },
  close(): void {
    set({ isLocationSwitcherOpen: false });
  },

  async reload(): Promise<void> {
    const shop = shopId();
    if (!shop) return;
    set({ isReloadingLocations: true });
    try {
      const list = await LocationsRepo.list(shop);
      if (shopId() !== shop) return;
      set({ storeLocationIds: list.map((l) => l.id), storeLocationMap: Object.fromEntries(list.map((l) => [l.id, l])) });
    } catch (e) {
      showToast(failureText(e), "error");
    } finally {
      set({ isReloadingLocations: false, loadedOnce: true });
    }
  },

  /** Makes the location the selected one here and remembers it for this person in this shop. */
  pick(locationId: string): void {
    const shop = shopId();
    const userId = useAuthStore.getState().session?.user.id ?? null;
    set({ selectedLocation: locationId, isLocationSwitcherOpen: false });
    useStartupStore.setState({ selectedLocationId: locationId });
    if (shop && userId) globalThis.localStorage?.setItem(lastLocationKey(userId, shop), locationId);
  },

  openAdd(): void {
    set({ isAddLocationDialogOpen: true, editingLocationId: null, formState: { name: "", isLoading: false } });
  },
  openRename(id: string): void {
    set({ isAddLocationDialogOpen: true, editingLocationId: id, formState: { name: get().storeLocationMap[id]?.name ?? "", isLoading: false } });
  },
  closeDialog(): void {
    set({ isAddLocationDialogOpen: false, editingLocationId: null, formState: { name: "", isLoading: false } });
  },
  setName(name: string): void {
    set({ formState: { ...get().formState, name } });
  },

  /** Adds or renames; on success the dialog closes, on failure it stays with the typed name. */
  async save(): Promise<void> {
    const s = get();
    if (s.formState.isLoading) return;
    set({ formState: { ...s.formState, isLoading: true } });
    const editing = s.editingLocationId ? s.storeLocationMap[s.editingLocationId] ?? null : null;
    try {
      const saved = editing ? await LocationsRepo.rename(shopId(), editing, s.formState.name) : await requireShopAndAdd(s.formState.name);
      put(saved);
      LocationActions.closeDialog();
      showToast(locationSavedText(saved.name, editing !== null));
    } catch (e) {
      set({ formState: { ...get().formState, isLoading: false } });
      showToast(failureText(e), "error");
    }
  },
};

async function requireShopAndAdd(name: string): Promise<ShopLocation> {
  const shop = shopId();
  if (!shop) throw new Error("No active shop");
  return LocationsRepo.add(shop, name);
}
