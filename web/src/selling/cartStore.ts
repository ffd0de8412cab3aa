// The product selector's state: per cart kind the cart's lines, the rows read so far, the list's
// pages, filters and sheets. Page thread only. The actions here change the cart and the filters;
// reading rows is in cartPulls.ts. Only `viewMode` outlives the page ("product-selector-prefs").
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, readJson, writeJson } from "../staff/webStorage";
import { chooseTier, clampQty, lineFromRow, LineNote, setLineFreeQty, setLineQty } from "./cartLine";
import { QTY_TOO_LOW_TEXT } from "./linePricing";
import { SelectorSortRules, type SelectorSort, type SortKind } from "./cartSort";
import type { CartKind, CartLine, PricingTier, SelectorItem } from "./cartTypes";

export const PREFS_KEY = "product-selector-prefs";

export interface CartState {
  selectedProductIds: string[];
  selectedProductMap: Record<string, CartLine>;
}

export interface QueryPage {
  ids: string[];
  page: number;
  hasMore: boolean;
  isFetching: boolean;
  errorEncountered: boolean;
  lastFetched: number;
  isRefreshing: boolean;
}

/** A hold a staff request put on an item or variant: it cannot be sold at the till. */
export interface StaffHold {
  holderFirstName: string;
  note: string | null;
}

/** The staff hold on an item (or one of its variants), as the requests know it; null when none. */
export type StaffHoldLookup = (itemId: string, optionId: string | null) => StaffHold | null;

export interface ProductSelectorState {
  carts: Record<CartKind, CartState>;
  productsMap: Record<string, SelectorItem>;
  variantsMap: Record<string, SelectorItem>;
  variantsIdMapByProductId: Record<string, string[]>;
  /** Per item, its variant ids by option type. */
  variantsGroupMap: Record<string, Record<string, string[]>>;
  /** Barcode to row id (item or variant). */
  barcodeProductMap: Record<string, string>;
  queryMap: Record<string, QueryPage>;
  searchText: string;
  /** Counts the times the search was cleared from outside, which a field holding typed text follows. */
  searchClears: number;
  barcodeText: string;
  selectedCategories: string[];
  selectedBrand: string | null;
  sort: SelectorSort | null;
  onSale: boolean;
  viewMode: "list" | "grid";
  scanQty: number | null;
  variantSheetFor: string | null;
  pricesSheetFor: string | null;
  /** Non-base prices by item or variant id, with when they were read. */
  priceCache: Record<string, { tiers: PricingTier[]; at: number }>;
  freeEditorIds: string[];
}

const emptyCart = (): CartState => ({ selectedProductIds: [], selectedProductMap: {} });

const initial = (): ProductSelectorState => ({
  carts: { SALES: emptyCart(), PURCHASES: emptyCart(), TRANSFERS: emptyCart() },
  productsMap: {},
  variantsMap: {},
  variantsIdMapByProductId: {},
  variantsGroupMap: {},
  barcodeProductMap: {},
  queryMap: {},
  searchText: "",
  searchClears: 0,
  barcodeText: "",
  selectedCategories: [],
  selectedBrand: null,
  sort: null,
  onSale: false,
  viewMode: readJson<{ viewMode?: string }>(localKeyValue, PREFS_KEY)?.viewMode === "grid" ? "grid" : "list",
  scanQty: null,
  variantSheetFor: null,
  pricesSheetFor: null,
  priceCache: {},
  freeEditorIds: [],
});

export const useProductSelectorStore = create<ProductSelectorState>(() => initial());
registerStoreReset(() => useProductSelectorStore.setState(initial()));

const get = () => useProductSelectorStore.getState();
const set = (p: Partial<ProductSelectorState> | ((s: ProductSelectorState) => Partial<ProductSelectorState>)) => useProductSelectorStore.setState(p);

/** What an action tells the cashier; null when nothing needs saying. */
export type Outcome = { ok: boolean; message: string | null };
const ok = (message: string | null = null): Outcome => ({ ok: true, message });
const refused = (message: string): Outcome => ({ ok: false, message });

function setCart(kind: CartKind, change: (c: CartState) => CartState): void {
  set((s) => ({ carts: { ...s.carts, [kind]: change(s.carts[kind]) } }));
}

function putLine(kind: CartKind, line: CartLine): void {
  setCart(kind, (c) => ({
    selectedProductIds: c.selectedProductIds.includes(line.id) ? c.selectedProductIds : [...c.selectedProductIds, line.id],
    selectedProductMap: { ...c.selectedProductMap, [line.id]: line },
  }));
}

function dropLine(kind: CartKind, id: string): void {
  setCart(kind, (c) => {
    const map = { ...c.selectedProductMap };
    delete map[id];
    return { selectedProductIds: c.selectedProductIds.filter((x) => x !== id), selectedProductMap: map };
  });
}

const lineOf = (kind: CartKind, id: string): CartLine | undefined => get().carts[kind].selectedProductMap[id];

function holdText(hold: StaffHold): string {
  const who = hold.note ? `${hold.holderFirstName}: ${hold.note}` : hold.holderFirstName;
  return `On hold · ${who}. This item is on hold and can't be sold.`;
}

function qtyOutcome(kind: CartKind, id: string, qty: number): Outcome {
  const line = lineOf(kind, id);
  if (!line) return refused("Not in the cart");
  const change = setLineQty(line, qty, kind);
  putLine(kind, change.line);
  return ok(change.reverted ? QTY_TOO_LOW_TEXT : null);
}

// A join, not state: it outlives the resets on sign-out.
let staffHoldOf: StaffHoldLookup = () => null;

export const ProductSelectorActions = {
  /** The cart restored from stored lines (a draft or a held sale), ids without a line dropped. */
  buildSelectedProductMap(kind: CartKind, ids: readonly string[], map: Record<string, CartLine>): void {
    const kept = ids.filter((id, i) => map[id] && ids.indexOf(id) === i);
    setCart(kind, () => ({ selectedProductIds: kept, selectedProductMap: Object.fromEntries(kept.map((id) => [id, map[id]!])) }));
  },

  /**
   * A row into the cart at the pending scan quantity (used once) or 1: a line already there goes up by
   * that much, a new one starts at it. At the till a held or sold-out row is refused.
   */
  addToCart(row: SelectorItem, kind: CartKind): Outcome {
    if (kind === "SALES") {
      const hold = row.productId ? staffHoldOf(row.productId, row.id) : staffHoldOf(row.id, null);
      if (hold) return refused(holdText(hold));
      if (row.qty <= 0) return refused(`${row.name} is sold out`);
    }
    const qty = get().scanQty ?? 1;
    set({ scanQty: null });
    const existing = lineOf(kind, row.id);
    if (existing) return qtyOutcome(kind, row.id, existing.selectedQty + qty);
    putLine(kind, lineFromRow(row, qty, kind));
    return ok();
  },

  /** A tile pressed: an item with variants opens its variant sheet, anything else is added. */
  onPressProduct(row: SelectorItem, kind: CartKind): Outcome {
    if (row.hasVariants) {
      set({ variantSheetFor: row.id });
      return ok();
    }
    return ProductSelectorActions.addToCart(row, kind);
  },

  /** A step of + or −; a step down to 0 removes the line. */
  updateProductQty(id: string, step: number, kind: CartKind): Outcome {
    const line = lineOf(kind, id);
    if (!line) return refused("Not in the cart");
    const next = clampQty(line.selectedQty + step, line, kind);
    if (next <= 0) {
      dropLine(kind, id);
      return ok();
    }
    return qtyOutcome(kind, id, next);
  },

  /** A typed quantity: floored, clamped at the till, and 0 keeps the line at no units. */
  typeSafeUpdateProductQty(id: string, typed: string | number, kind: CartKind): Outcome {
    const n = typeof typed === "number" ? typed : Number(String(typed).trim() === "" ? 0 : typed);
    return qtyOutcome(kind, id, Number.isFinite(n) ? n : 0);
  },

  setFreeQty(id: string, free: number, kind: CartKind): Outcome {
    const line = lineOf(kind, id);
    if (!line) return refused("Not in the cart");
    putLine(kind, setLineFreeQty(line, free));
    return ok();
  },

  setLineNote(id: string, text: string | null, kind: CartKind): void {
    const line = lineOf(kind, id);
    if (line) putLine(kind, { ...line, lineNote: LineNote.clean(text) });
  },

  /** A price chosen on the prices sheet. */
  setSelectedPriceItemData(id: string, tier: PricingTier, kind: CartKind): Outcome {
    const line = lineOf(kind, id);
    if (!line) return refused("Not in the cart");
    const choice = chooseTier(line, tier);
    if ("error" in choice) return refused(choice.error);
    putLine(kind, choice.line);
    return ok();
  },

  updateSelectedProductFields(id: string, fields: Partial<CartLine>, kind: CartKind): void {
    const line = lineOf(kind, id);
    if (line) putLine(kind, { ...line, ...fields, id: line.id });
  },

  clearCart(kind: CartKind): void {
    setCart(kind, emptyCart);
  },

  selectCategory(id: string | null): void {
    set((s) => ({
      selectedCategories: id === null ? [] : s.selectedCategories.includes(id) ? s.selectedCategories.filter((c) => c !== id) : [...s.selectedCategories, id],
    }));
  },

  selectBrand(id: string | null): void {
    set({ selectedBrand: id });
  },

  toggleOnSale(): void {
    set((s) => ({ onSale: !s.onSale }));
  },

  setSort(pressed: SortKind, kind: CartKind): void {
    set((s) => ({ sort: SelectorSortRules.press(s.sort, pressed, kind) }));
  },

  setViewMode(viewMode: "list" | "grid"): void {
    set({ viewMode });
    writeJson(localKeyValue, PREFS_KEY, { viewMode });
  },

  /**
   * Empties the search: a scan taken from the field, a sale done. Told even when the search is already
   * empty, since the field may hold text it has not yet searched for.
   */
  clearSearch(): void {
    set((s) => ({ searchText: "", searchClears: s.searchClears + 1 }));
  },

  setScanQty(scanQty: number | null): void {
    set({ scanQty });
  },

  openPricesSheet(id: string): void {
    set({ pricesSheetFor: id });
  },

  closePricesSheet(): void {
    set({ pricesSheetFor: null });
  },

  closeVariantSheet(): void {
    set({ variantSheetFor: null });
  },

  toggleFreeEditor(id: string): void {
    set((s) => ({ freeEditorIds: s.freeEditorIds.includes(id) ? s.freeEditorIds.filter((x) => x !== id) : [...s.freeEditorIds, id] }));
  },

  /** Where the till learns which items are on hold. */
  setHoldLookup(lookup: StaffHoldLookup): void {
    staffHoldOf = lookup;
  },
};
