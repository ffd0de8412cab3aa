// The till's product panel: search, filters and sort, the favourites strip and the product tiles.
// Page thread only. The list's rows and pages live in the product selector store.
import { memo, useCallback, useEffect, useRef, useState, type RefObject, type UIEvent } from "react";
import { useShallow } from "zustand/react/shallow";
import { useSearchParams } from "react-router";
import { Button } from "../ui/Button";
import { WindowedGrid } from "../ui/WindowedGrid";
import { showToast } from "../ui/toast";
import { UnifiedImage } from "../media/UnifiedImage";
import { MediaDescriptors } from "../media/descriptors";
import { mediaBase } from "../media/mediaBase";
import { ProductSelectorActions, useProductSelectorStore } from "../selling/cartStore";
import { ProductSelectorPulls, type SelectorPlace } from "../selling/cartPulls";
import { SelectorSortRules, type SortKind } from "../selling/cartSort";
import type { SelectorItem } from "../selling/cartTypes";
import { FavouritesRules, useFavouritesStore, Favourites } from "../selling/cartFavourites";
import { ScanQty } from "../selling/cartScan";
import { QuickAddActions } from "../selling/quickAdd";
import { useAuthStore } from "../state/auth";
import { TillFiltersRepo, type FilterChoice } from "./tillFiltersRepo";
import { tileStock } from "./tillText";
import { TileHolds } from "./TillHolds";

const SEARCH_DELAY_MS = 300;
const SORTS: Array<[SortKind, string]> = [
  ["best_selling", "Best selling"],
  ["name", "Name"],
  ["price", "Price"],
  ["qty", "Stock"],
];

type Money = (n: number) => string;

// A tile's least width and the space between tiles; a row of tiles is about this tall before it is measured.
const TILE_MIN_WIDTH = 150;
const TILE_GAP = 10;
const TILE_ROW_HEIGHT = 200;
const tileKey = (r: SelectorItem) => r.id;

function rowsOf(map: Readonly<Record<string, SelectorItem>>, ids: readonly string[]): SelectorItem[] {
  return ids.map((id) => map[id]).filter((r): r is SelectorItem => !!r);
}

export function ProductPanel({ place, searchRef, money }: { place: SelectorPlace; searchRef: RefObject<HTMLInputElement | null>; money: Money }) {
  // Only what the panel shows: a change of the cart (a quantity, a scanned product remembered
  // beside the list's rows) leaves the tiles alone.
  const s = useProductSelectorStore(
    useShallow((st) => ({
      searchText: st.searchText, barcodeText: st.barcodeText, selectedCategories: st.selectedCategories, selectedBrand: st.selectedBrand,
      sort: st.sort, onSale: st.onSale, queryMap: st.queryMap,
    })),
  );
  const key = ProductSelectorPulls.buildQueryKey(s, place);
  const page = s.queryMap[key];
  const userId = useAuthStore((a) => a.session?.user.id ?? null);
  const favIds = useFavouritesStore((f) => f.ids);
  const rows = useProductSelectorStore(useShallow((st) => rowsOf(st.productsMap, st.queryMap[key]?.ids ?? [])));
  const favRows = useProductSelectorStore(useShallow((st) => rowsOf(st.productsMap, favIds)));
  const [choices, setChoices] = useState<{ categories: FilterChoice[]; brands: FilterChoice[] }>({ categories: [], brands: [] });
  const [empty, setEmpty] = useState<"noProducts" | "noStock" | null>(null);

  // The first page of every new filter set; live changes read the current one again.
  useEffect(() => {
    void ProductSelectorPulls.pullProducts(place, { fresh: true });
  }, [key]);
  useEffect(() => ProductSelectorPulls.watch(() => void ProductSelectorPulls.pullProducts(place, { fresh: true })), [place]);

  useEffect(() => {
    void Promise.all([TillFiltersRepo.categories(place.shopId), TillFiltersRepo.brands(place.shopId)])
      .then(([categories, brands]) => setChoices({ categories, brands }))
      .catch(() => {});
    if (userId) void Favourites.load(place.shopId, userId).catch(() => {});
  }, [place.shopId, userId]);

  const filtered = s.searchText.trim() !== "" || s.selectedCategories.length > 0 || s.selectedBrand !== null || s.onSale;
  const loadedEmpty = page !== undefined && !page.isFetching && rows.length === 0;

  useEffect(() => {
    if (!loadedEmpty || filtered) return setEmpty(null);
    void TillFiltersRepo.emptyReason(place.shopId, place.locationId).then(setEmpty, () => setEmpty(null));
  }, [loadedEmpty, filtered, place.shopId, place.locationId]);

  const stripShown = FavouritesRules.stripShown({ tillCart: true, ...s }) && favIds.length > 0;
  useEffect(() => {
    if (stripShown && favRows.length < favIds.length) void ProductSelectorPulls.pullProducts(place, { fresh: true, ids: favIds });
  }, [stripShown, favIds.join(",")]);

  const press = useCallback((row: SelectorItem) => {
    const o = ProductSelectorActions.onPressProduct(row, "SALES");
    if (o.message) showToast(o.message, o.ok ? "info" : "error");
  }, []);
  const sortNow = SelectorSortRules.effective(s.sort, "SALES");
  // The next page is read as the tiles near their end; only the rows of tiles in view are drawn.
  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (page?.hasMore && !page.isFetching && el.scrollTop + el.clientHeight > el.scrollHeight - 200) void ProductSelectorPulls.pullProducts(place);
  };
  // The tiles are built again only when the rows or the location change, not on every redraw of the
  // till (a cart change hands the panel a new money formatter of the same kind).
  const moneyRef = useRef(money);
  moneyRef.current = money;
  const tileMoney = useCallback((n: number) => moneyRef.current(n), []);
  const renderTile = useCallback(
    (r: SelectorItem) => <ProductTile row={r} money={tileMoney} locationId={place.locationId} onPress={press} />,
    [place.locationId, tileMoney, press],
  );

  return (
    <div className="till-panel">
      <TillSearchField searchRef={searchRef} />
      <div className="till-filters">
        <select aria-label="Category" value={s.selectedCategories[0] ?? ""} onChange={(e) => {
          ProductSelectorActions.selectCategory(null);
          if (e.target.value) ProductSelectorActions.selectCategory(e.target.value);
        }}>
          <option value="">All categories</option>
          {choices.categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
        </select>
        {choices.brands.length > 0 ? (
          <select aria-label="Brand" value={s.selectedBrand ?? ""} onChange={(e) => ProductSelectorActions.selectBrand(e.target.value || null)}>
            <option value="">All brands</option>
            {choices.brands.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
          </select>
        ) : null}
        <Button variant={s.onSale ? "primary" : "secondary"} aria-pressed={s.onSale} onClick={ProductSelectorActions.toggleOnSale}>On sale</Button>
        <label className="till-sort">
          <span>Sort products</span>
          <select value={sortNow.kind} onChange={(e) => ProductSelectorActions.setSort(e.target.value as SortKind, "SALES")}>
            {SORTS.map(([k, label]) => <option key={k} value={k}>{label}</option>)}
          </select>
          <button type="button" className="till-sort-dir" aria-label="Reverse order" onClick={() => ProductSelectorActions.setSort(sortNow.kind, "SALES")}>
            {sortNow.dir === "asc" ? "↑" : "↓"}
          </button>
        </label>
      </div>
      {stripShown && favRows.length > 0 ? (
        <div className="till-favourites" aria-label="Favourites">
          {favRows.map((r) => (
            <button key={r.id} type="button" className="till-fav" onClick={() => press(r)}>{r.name}</button>
          ))}
        </div>
      ) : null}
      <WindowedGrid
        className="till-tiles"
        label="Products"
        items={rows}
        itemKey={tileKey}
        renderItem={renderTile}
        minTileWidth={TILE_MIN_WIDTH}
        gap={TILE_GAP}
        rowHeight={TILE_ROW_HEIGHT}
        onScroll={onScroll}
      >
        {loadedEmpty ? <EmptyProducts filtered={filtered} reason={empty} search={s.searchText} /> : null}
        {page?.errorEncountered ? <p role="alert">Couldn't read products on this device</p> : null}
      </WindowedGrid>
    </div>
  );
}

// The search field keeps what is typed to itself, so a key redraws the field alone and not the product
// tiles: a scanner's burst must reach the scan listener key by key without a page's worth of work between.
function TillSearchField({ searchRef }: { searchRef: RefObject<HTMLInputElement | null> }) {
  const searchText = useProductSelectorStore((st) => st.searchText);
  const clears = useProductSelectorStore((st) => st.searchClears);
  const scanQty = useProductSelectorStore((st) => st.scanQty);
  const [typed, setTyped] = useState(searchText);

  // The search field acts 300 ms after the last key; "3x" in it sets the next scan's quantity.
  useEffect(() => {
    const t = setTimeout(() => {
      const qty = ScanQty.parse(typed);
      if (qty !== null) {
        ProductSelectorActions.setScanQty(qty);
        setTyped("");
        return;
      }
      if (typed !== useProductSelectorStore.getState().searchText) useProductSelectorStore.setState({ searchText: typed });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [typed]);
  // A scan or a completed sale may clear the search from outside, also while the field holds text it
  // has not searched for yet: that text goes, and with it the timer that would search for it.
  useEffect(() => setTyped(searchText), [searchText, clears]);

  return (
    <div className="till-search">
      <input
        ref={searchRef}
        type="search"
        aria-label="Search or scan"
        placeholder={scanQty ? `Scan to add ${scanQty}` : "Search or scan"}
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
      />
    </div>
  );
}

// A row read again (a scan, a live change) redraws its own tile, not every tile drawn.
const ProductTile = memo(function ProductTile({ row, money, locationId, onPress }: { row: SelectorItem; money: Money; locationId: string | null; onPress(row: SelectorItem): void }) {
  const picture = MediaDescriptors.fromImgPath({ path: row.img_path, variant: "small" }, mediaBase());
  const price = row.hasVariants && row.priceMin !== null && row.priceMax !== null && row.priceMin !== row.priceMax
    ? `${money(row.priceMin)} – ${money(row.priceMax)}`
    : money(row.price);
  const stock = tileStock(row);
  return (
    <button type="button" className="till-tile" onClick={() => onPress(row)} aria-label={row.name}>
      <UnifiedImage descriptor={picture} alt="" blurhash={row.img_blurhash} className="till-tile-picture" placeholder="var(--ui-surface-2)" />
      <span className="till-tile-name ui-clip-2">{row.name}</span>
      <span className="till-tile-price">{price}</span>
      <span className={`till-tile-stock${row.qty <= 0 && !row.hasVariants ? " till-out" : ""}`}>{stock}</span>
      <TileHolds itemId={row.id} locationId={locationId} />
    </button>
  );
});

function EmptyProducts({ filtered, reason, search }: { filtered: boolean; reason: "noProducts" | "noStock" | null; search: string }) {
  const [, setParams] = useSearchParams();
  const go = (tab: string) => setParams((p) => (p.set("tab", tab), p), { replace: true });
  if (filtered || reason === null) {
    return (
      <div className="till-empty">
        <h2>Nothing found</h2>
        <p>Try another search or category</p>
        {search.trim() ? <Button variant="secondary" onClick={() => QuickAddActions.open({ search })}>{`Add “${search.trim()}”`}</Button> : null}
      </div>
    );
  }
  if (reason === "noProducts") {
    return (
      <div className="till-empty">
        <h2>No products yet</h2>
        <p>Add your first one to start selling</p>
        <Button onClick={() => go("createProduct")}>Add product</Button>
        <Button variant="secondary" onClick={() => go("imports")}>Import</Button>
      </div>
    );
  }
  return (
    <div className="till-empty">
      <h2>Nothing in stock here</h2>
      <p>Receive stock to sell from this location</p>
      <Button onClick={() => go("purchases")}>Receive stock</Button>
    </div>
  );
}
