// The till's favourites: up to 24 item ids per shop and user, kept on the server and mirrored in
// the web view's storage. Page thread only.
import { create } from "zustand";
import { ApiClient } from "../api/client";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, readJson, writeJson, type KeyValue } from "../staff/webStorage";

export const MAX_FAVOURITES = 24;
export const FAVOURITES_FULL_TEXT = `You can keep up to ${MAX_FAVOURITES} favourites`;
export const FAVOURITES_SAVE_FAILED_TEXT = "Couldn't save your favourites. Try again.";

const keyOf = (shopId: string, userId: string) => `pos-favourites:${shopId}:${userId}`;
const path = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/favourites`;

function idsOf(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  return [...new Set(v.filter((x): x is string => typeof x === "string" && x !== ""))].slice(0, MAX_FAVOURITES);
}

export const FavouritesRules = {
  /** The list after pressing the star of an item; null when the list is full. */
  toggle(ids: readonly string[], id: string): string[] | null {
    if (ids.includes(id)) return ids.filter((x) => x !== id);
    return ids.length >= MAX_FAVOURITES ? null : [...ids, id];
  },
  /** The strip shows at the till only with no search, category, brand or on-sale filter. */
  stripShown(f: { tillCart: boolean; searchText: string; selectedCategories: readonly string[]; selectedBrand: string | null; onSale: boolean }): boolean {
    return f.tillCart && f.searchText.trim() === "" && f.selectedCategories.length === 0 && !f.selectedBrand && !f.onSale;
  },
};

interface FavouritesState {
  ids: string[];
  owner: string | null;
}

export const useFavouritesStore = create<FavouritesState>(() => ({ ids: [], owner: null }));
registerStoreReset(() => useFavouritesStore.setState({ ids: [], owner: null }));

export const Favourites = {
  /** The local copy at once, then the server's, which wins when it answers. */
  async load(shopId: string, userId: string, kv: KeyValue = localKeyValue): Promise<void> {
    const key = keyOf(shopId, userId);
    useFavouritesStore.setState({ ids: idsOf(readJson(kv, key)), owner: key });
    try {
      const body = (await ApiClient.request(path(shopId))) as { item_ids?: unknown };
      if (useFavouritesStore.getState().owner !== key) return;
      const ids = idsOf(body?.item_ids);
      useFavouritesStore.setState({ ids });
      writeJson(kv, key, ids);
    } catch {
      // Offline: the local copy stands.
    }
  },

  /** Shows the change at once; a refusal by the server puts the old list back. Returns the text to show. */
  async toggle(shopId: string, userId: string, itemId: string, kv: KeyValue = localKeyValue): Promise<string | null> {
    const key = keyOf(shopId, userId);
    const before = useFavouritesStore.getState().ids;
    const next = FavouritesRules.toggle(before, itemId);
    if (next === null) return FAVOURITES_FULL_TEXT;
    useFavouritesStore.setState({ ids: next });
    writeJson(kv, key, next);
    try {
      await ApiClient.request(path(shopId), { method: "PUT", body: { item_ids: next } });
      return null;
    } catch {
      if (useFavouritesStore.getState().ids === next) {
        useFavouritesStore.setState({ ids: before });
        writeJson(kv, key, before);
      }
      return FAVOURITES_SAVE_FAILED_TEXT;
    }
  },
};
