// Reading rows into the product selector: list pages by query key, a scanned code, an item's
// variants, fresh stock for the cart's lines and the prices sheet's rows. Page thread only; the live
// watch's debounce timer belongs to the stop function it returns.
import { localEventBus } from "../db/buses";
import { PlainError } from "../api/errors";
import { isPossibleBarcode } from "./cartScan";
import { refreshLine } from "./cartLine";
import { ProductSelectorRepo } from "./cartProductsRemote";
import { hitOf, type CodeChoice } from "./cartProductsRepo";
import { CodeChoices } from "./codeChoiceStore";
import { ProductSelectorActions, useProductSelectorStore, type Outcome, type ProductSelectorState, type QueryPage } from "./cartStore";
import type { CartKind, PricingTier, SelectorItem } from "./cartTypes";

export interface SelectorPlace {
  shopId: string;
  locationId: string | null;
  kind: CartKind;
}

const PRICES_TTL_MS = 30 * 60_000;
const NOT_STOCKED = "That item is out of stock here";
const PAGE_TTL_MS = 10 * 60_000;
const LIVE_DELAY_MS = 200;
// Campaigns price the rows too: one started, paused or ended elsewhere reprices the list as it arrives.
const LIVE_TABLES = ["inventory", "item_pricing", "stock_ledger", "item_options", "shop_campaigns", "shop_campaign_items"];

const get = () => useProductSelectorStore.getState();
const set = (p: Partial<ProductSelectorState> | ((s: ProductSelectorState) => Partial<ProductSelectorState>)) => useProductSelectorStore.setState(p);

/** The list's key: every filter that changes which rows it holds. */
function buildQueryKey(s: Pick<ProductSelectorState, "searchText" | "barcodeText" | "selectedCategories" | "selectedBrand" | "sort" | "onSale">, place: SelectorPlace, ids?: readonly string[] | null): string {
  return JSON.stringify([place.shopId, place.locationId, place.kind, s.searchText.trim(), s.barcodeText.trim(), [...s.selectedCategories].sort(), s.selectedBrand, s.sort, s.onSale, ids ?? null]);
}

// A scan uses a row already read (no native round trip) only while nothing it shows can have
// changed: any write to these tables, here or from the server, makes scans read again. A read that
// began before such a write may bring the older row, so its barcodes are not kept.
const ROW_TABLES = [
  "inventory", "item_barcodes", "item_pricing", "item_options", "stock_ledger", "stock_balance_lc", "shop_campaigns",
  "shop_campaign_items", "product_assets", "item_category_lists", "shop_settings", "measurements",
];
let rowsEpoch = 0;
let watchingRows = false;

function watchRowTables(): void {
  if (watchingRows) return;
  watchingRows = true;
  for (const t of ROW_TABLES) {
    localEventBus.on(t, () => {
      rowsEpoch++;
      if (Object.keys(get().barcodeProductMap).length > 0) set({ barcodeProductMap: {} });
    });
  }
}

/** Where a read begins: what it brings is trusted only if no row table changes before it answers. */
function readBegins(): number {
  watchRowTables();
  return rowsEpoch;
}

/** Rows and their barcodes remembered, so that a later scan of a loaded row needs no read. `since`: when the read began. */
function remember(rows: readonly SelectorItem[], since: number, code?: string): void {
  if (rows.length === 0) return;
  const fresh = since === rowsEpoch;
  set((s) => {
    const productsMap = { ...s.productsMap };
    const variantsMap = { ...s.variantsMap };
    const barcodeProductMap = { ...s.barcodeProductMap };
    const ids = new Set<string>();
    for (const r of rows) {
      if (r.productId) variantsMap[r.id] = r;
      else productsMap[r.id] = r;
      ids.add(r.id);
    }
    // Only a code the database answered with one product, by the form a scan is cleaned to: a row's
    // own code may be held by another product too, which only the database can tell.
    if (fresh && code) barcodeProductMap[code] = rows[0]!.id;
    // An older row in place of a newer one: its codes are read again at the next scan.
    if (!fresh) for (const [c, id] of Object.entries(barcodeProductMap)) if (ids.has(id)) delete barcodeProductMap[c];
    return { productsMap, variantsMap, barcodeProductMap };
  });
}

const rowById = (id: string): SelectorItem | undefined => get().productsMap[id] ?? get().variantsMap[id];

function patchPage(key: string, p: Partial<QueryPage>): void {
  set((s) => {
    const was: QueryPage = s.queryMap[key] ?? { ids: [], page: 0, hasMore: true, isFetching: false, errorEncountered: false, lastFetched: 0, isRefreshing: false };
    return { queryMap: { ...s.queryMap, [key]: { ...was, ...p } } };
  });
}

export interface ScanEvents {
  /** "No product with this barcode": the caller offers "Add" (quick add) to those allowed. */
  notFound?(code: string): void;
  /** The scanned row is about to go into the cart (its line id): what the screen holds typed over that line is taken first. */
  adding?(lineId: string): void;
}

export const ProductSelectorPulls = {
  buildQueryKey,

  /** The next page of the list for the current filters (page 1 again when `fresh`). */
  async pullProducts(place: SelectorPlace, opts: { fresh?: boolean; ids?: readonly string[] | null; now?: number } = {}): Promise<string> {
    const s = get();
    const key = buildQueryKey(s, place, opts.ids);
    const was = s.queryMap[key];
    if (was?.isFetching) return key;
    if (!opts.fresh && was && !was.hasMore) return key;
    const page = opts.fresh || !was ? 1 : was.page + 1;
    patchPage(key, { isFetching: true, isRefreshing: Boolean(opts.fresh), errorEncountered: false });
    const since = readBegins();
    try {
      const res = await ProductSelectorRepo.getSalesProducts(
        {
          ...place,
          page,
          search: s.searchText,
          barcode: s.barcodeText,
          brandId: s.selectedBrand,
          categoryIds: s.selectedCategories,
          ids: opts.ids ?? null,
          onSale: s.onSale,
          sort: s.sort,
        },
        opts.now,
      );
      remember(res.data, since);
      const before = page === 1 ? [] : (get().queryMap[key]?.ids ?? []);
      // A row that moved up a page while paging (a sale, a price change) is listed once.
      const ids = [...before, ...res.data.map((r) => r.id).filter((id) => !before.includes(id))];
      patchPage(key, {
        ids,
        page,
        hasMore: res.has_more,
        lastFetched: opts.now ?? Date.now(),
      });
    } catch {
      patchPage(key, { errorEncountered: true });
    } finally {
      patchPage(key, { isFetching: false, isRefreshing: false });
    }
    return key;
  },

  /**
   * A scanned or typed code into the cart: a loaded row is used at once, else the database is asked.
   * A row with variants opens its sheet; anything else is added with the pending scan quantity.
   */
  async pullProductByBarcode(code: string, place: SelectorPlace, events: ScanEvents = {}, read: string = code): Promise<Outcome> {
    const text = code.trim();
    if (!isPossibleBarcode(text)) return { ok: false, message: null };
    const loadedId = get().barcodeProductMap[text];
    const loaded = loadedId ? rowById(loadedId) : undefined;
    let row = loaded;
    if (!row) {
      const since = readBegins();
      let hit;
      try {
        hit = await ProductSelectorRepo.getProductByBarcode(place.shopId, read, place.locationId, place.kind);
      } catch (e) {
        return { ok: false, message: PlainError.say(e, "Couldn't read products on this device") };
      }
      if (hit.kind === "shared") {
        CodeChoices.ask({ kind: place.kind, code: hit.code, choices: hit.choices });
        return { ok: true, message: null };
      }
      if (hit.kind === "not_stocked") return { ok: false, message: NOT_STOCKED };
      if (hit.kind === "none") {
        // An unknown code is offered for a new product as it was read: codes are kept as spelt.
        events.notFound?.(read.trim());
        return { ok: false, message: "No product with this barcode" };
      }
      row = hit.row;
      remember([row], since, hit.shared ? undefined : text);
    }
    events.adding?.(row.id);
    return ProductSelectorActions.onPressProduct(row, place.kind);
  },

  /** The product the person chose for a code several products hold, into the cart as a scan of it. */
  chooseForCode(choice: CodeChoice, kind: CartKind): Outcome {
    CodeChoices.close();
    const hit = hitOf(choice, kind, true);
    if (hit.kind !== "item" && hit.kind !== "variant") return { ok: false, message: NOT_STOCKED };
    remember([hit.row], readBegins());
    return ProductSelectorActions.onPressProduct(hit.row, kind);
  },

  /** An item's variants for its sheet, grouped by option type. */
  async pullProductVariants(itemId: string, place: SelectorPlace): Promise<SelectorItem[]> {
    const since = readBegins();
    const rows = await ProductSelectorRepo.getProductVariants(place.shopId, itemId, place.locationId);
    remember(rows, since);
    const groups: Record<string, string[]> = {};
    for (const r of rows) (groups[r.variantType ?? "custom"] ??= []).push(r.id);
    set((s) => ({
      variantsIdMapByProductId: { ...s.variantsIdMapByProductId, [itemId]: rows.map((r) => r.id) },
      variantsGroupMap: { ...s.variantsGroupMap, [itemId]: groups },
    }));
    return rows;
  },

  /** "Refresh stock": every cart line takes its row's stock, price, tiers, tax and offers again. */
  async refreshSelectedStock(place: SelectorPlace): Promise<void> {
    const cart = get().carts[place.kind];
    const lines = cart.selectedProductIds.map((id) => cart.selectedProductMap[id]!).filter(Boolean);
    const since = readBegins();
    const rows = await ProductSelectorRepo.refreshStock(
      place.shopId,
      place.locationId,
      lines.filter((l) => l.type === "product").map((l) => l.id),
      lines.filter((l) => l.type === "variant").map((l) => l.id),
      place.kind,
    );
    remember([...rows.values()], since);
    const now = get().carts[place.kind];
    const map = { ...now.selectedProductMap };
    for (const id of now.selectedProductIds) {
      const row = rows.get(id);
      if (row && map[id]) map[id] = refreshLine(map[id]!, row, place.kind);
    }
    ProductSelectorActions.buildSelectedProductMap(place.kind, now.selectedProductIds, map);
  },

  /** The prices sheet's rows, read when it opens and kept for 30 minutes. */
  async fetchPricesForItem(shopId: string, id: string, isVariant: boolean, now = Date.now()): Promise<PricingTier[]> {
    const cached = get().priceCache[id];
    if (cached && now - cached.at < PRICES_TTL_MS) return cached.tiers;
    const tiers = await ProductSelectorRepo.getNonBasePrices(shopId, id, isVariant, isVariant ? get().variantsMap[id]?.productId : null);
    set((s) => ({ priceCache: { ...s.priceCache, [id]: { tiers, at: now } } }));
    return tiers;
  },

  /** The other prices of every cart line that has some, for the lines' price choices. */
  async pullAllPrices(place: SelectorPlace, now = Date.now()): Promise<void> {
    const cart = get().carts[place.kind];
    const lines = cart.selectedProductIds.map((id) => cart.selectedProductMap[id]).filter((l) => l?.hasOtherPrices);
    await Promise.all(lines.map((l) => ProductSelectorPulls.fetchPricesForItem(place.shopId, l!.id, l!.type === "variant", now)));
  },

  /** Pages older than 10 minutes leave memory, except the current list's and the favourites'. */
  cleanQueryMap(keep: readonly string[], now = Date.now()): void {
    set((s) => ({
      queryMap: Object.fromEntries(Object.entries(s.queryMap).filter(([k, p]) => keep.includes(k) || now - p.lastFetched <= PAGE_TTL_MS)),
    }));
  },

  /**
   * Re-reads the list 200 ms after the last local or server change of the tables it shows.
   * Returns the stop function, which also cancels a pending read.
   */
  watch(reload: () => void, delayMs = LIVE_DELAY_MS): () => void {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const kick = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        reload();
      }, delayMs);
    };
    const offs = LIVE_TABLES.map((t) => localEventBus.on(t, kick));
    return () => {
      if (timer !== null) clearTimeout(timer);
      for (const off of offs) off();
    };
  },
};
