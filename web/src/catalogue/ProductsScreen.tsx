// The `products` section: search (a typed barcode ranks its product first) and scanning, the
// location, filters, sort columns and the optional ones, key figures, pages of 20 and the opened
// product's panel.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { useNavigate, useSearchParams } from "react-router";
import { useSectionAccess, useShopMasks } from "../app/useSectionAccess";
import { useShopStore } from "../identity/shopStore";
import { RestockFlow } from "../restock/restockPlanStore";
import { dialogOver, listenForScans } from "../selling/cartScan";
import { NumberBoxScans } from "../selling/numberBoxScans";
import { Helpers } from "../selling/money";
import { EXPIRING_STOCK_ADDRESS, EXPIRING_VIEW, PRODUCTS_LIST_PARAM } from "../stockRemovals/expiryRules";
import { ExpiringProductsScreen } from "./ExpiringProductsScreen";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { useHeldHeight } from "../ui/heldHeight";
import { letFocusGoFromChangedRow } from "../ui/rowsByPlace";
import { WindowedTable, type RowAttrs } from "../ui/WindowedTable";
import { NO_FIGURE } from "../ui/typedNumbers";
import { ProductDetailPanel, ProductPageLinks, priceText } from "./ProductDetailPanel";
import { ProductExtrasRepo } from "./productExtrasRepo";
import { ColumnToggle, LocationPicker, PriceRangeFilter } from "./ProductsFilters";
import {
  PRODUCT_LIST_FILTERS, ProductListRepo, productListParams, stockStatus,
  type ProductColumn, type ProductKpis, type ProductListAsk, type ProductListFilters, type ProductListRow,
} from "./productListRepo";
import { ColumnChoice, CostColumns, DEFAULT_PRODUCT_SORT, RESTOCK_PLAN_ADDRESS, joinRows, keepFound, perDay, restockScope, scanOnProducts } from "./productsScreenRules";
import { useSeesCosts } from "../staff/costRights";
import { keyedAsk } from "./latestAsk";
import "./catalogue.css";
import { ExportButton } from "../exports/ExportSheet";
import { ListExportFilters } from "../exports/listExportFilters";
import { PlainError } from "../api/errors";
import { CodeHoldersRepo } from "../products/codeHoldersRepo";
import { SharedCodesNotice } from "./SharedCodesNotice";

type Column = { key: string; label: string; sort?: string; optional?: ProductColumn; cell(r: ProductListRow, now: number): string | number };
const perDayText = (n: number) => (Math.round(n * 10) / 10).toString();
// Every column in the order shown; an optional one shows only when ticked in "Toggle columns".
const COLUMNS: Column[] = [
  { key: "name", label: "Name", sort: "name", cell: (r) => r.name },
  { key: "price", label: "Price", sort: "price", cell: (r) => priceText(r) },
  { key: "stock", label: "Stock", sort: "stock", cell: (r) => r.stock },
  { key: "createdAt", label: "Created date", sort: "createdAt", optional: "createdAt", cell: (r) => r.createdAt.slice(0, 10) },
  { key: "lastSoldAt", label: "Last sold", sort: "lastSoldAt", optional: "lastSoldAt", cell: (r) => r.lastSoldAt ?? "—" },
  { key: "rev30d", label: "Revenue (30d)", sort: "rev30d", optional: "rev30d", cell: (r) => money(r.revenue30d) },
  { key: "sold30d", label: "Sold qty (30d)", sort: "sold30d", optional: "sold30d", cell: (r) => r.sold30d },
  { key: "avg30d", label: "Avg/day (30d)", optional: "avg30d", cell: (r, now) => perDayText(perDay(r, "30d", now)) },
  { key: "profitAllTime", label: "Profit (all time)", sort: "profitAllTime", optional: "profitAllTime", cell: (r) => money(r.profitAllTime) },
  { key: "soldAllTime", label: "Sold (all time)", sort: "soldAllTime", optional: "soldAllTime", cell: (r) => r.soldAllTime },
  { key: "avgAllTime", label: "Avg/day (all time)", optional: "avgAllTime", cell: (r, now) => perDayText(perDay(r, "allTime", now)) },
  { key: "revAllTime", label: "Revenue (all time)", sort: "revAllTime", optional: "revAllTime", cell: (r) => money(r.revenueAllTime) },
  { key: "sku", label: "Barcode", cell: (r) => r.sku ?? "—" },
  { key: "category", label: "Category", cell: (r) => r.categoryName ?? "—" },
];
const money = (v: number | null) => (v == null ? "—" : Helpers.currencyFormat(v));
const productKey = (r: ProductListRow) => r.id;
// Beside an open product in a narrow window the list keeps what finds a product (name, price, stock);
// the panel shows the rest, its actions among them. A narrow list on its own folds the default figures
// first (not columns a person ticked), then the row's actions, so that barcode and category stay in
// sight (catalogue.css).
const KEPT_BESIDE_PANEL = new Set(["name", "price", "stock"]);
const columnClass = (c: Column, ownColumns: boolean) =>
  KEPT_BESIDE_PANEL.has(c.key) ? undefined : c.optional && !ownColumns ? "catalogue-extra catalogue-figure" : "catalogue-extra";
const PRODUCT_ROW_HEIGHT = 42;

/** The `products` section: the products, or the expiring stock when the address asks for it. */
export function ProductsScreen() {
  const [params] = useSearchParams();
  return params.get(PRODUCTS_LIST_PARAM) === EXPIRING_VIEW ? <ExpiringProductsScreen /> : <ProductList />;
}

function ProductList() {
  const shopId = useShopStore((s) => s.shopId);
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [filters, setFilters] = useState<ProductListFilters>(PRODUCT_LIST_FILTERS);
  const [locationId, setLocationId] = useState<string | null>(null);
  const [columnChoice, setColumnChoice] = useState(() => ColumnChoice.load(globalThis.localStorage));
  const [ownColumns, setOwnColumns] = useState(() => ColumnChoice.chosen(globalThis.localStorage));
  const [sortChoice, setSort] = useState<{ key: string; dir: "asc" | "desc" }>(DEFAULT_PRODUCT_SORT);
  // Cost and profit columns and sorts only for those who may see costs.
  const seesCosts = useSeesCosts();
  // Kept as one object while neither changes: the drawn rows are memoised on it.
  const columns = useMemo(() => CostColumns.shown(columnChoice, seesCosts), [columnChoice, seesCosts]);
  const sort = CostColumns.sort(sortChoice, seesCosts);
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<ProductListRow[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loaded, setLoaded] = useState(false);
  // The ask the rows on screen answer: while it is not the current one the table is busy.
  const [answered, setAnswered] = useState<string | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const [kpis, setKpis] = useState<ProductKpis | null>(null);
  const mayRestock = useSectionAccess("restockPlan") === "open";
  const mayEdit = useSectionAccess("editProduct") === "open";
  const masks = useShopMasks();
  const searchRef = useRef<HTMLInputElement | null>(null);
  const listBox = useRef<HTMLElement | null>(null);
  const shown = useRef<ProductListRow[]>([]);
  shown.current = rows;
  const ask = (over: Partial<ProductListAsk> = {}): ProductListAsk => ({
    shopId: shopId!, locationId, search, filters, columns, sortKey: sort.key, sortDir: sort.dir, page, ...over,
  });
  const askRef = useRef(ask);
  askRef.current = ask;
  const [reads] = useState(keyedAsk);
  // The list a person asked for (search, filters, sort, page); read again as the shop's rows change.
  const scopeOf = (text: string, onPage: number) =>
    JSON.stringify([shopId, text, { ...filters, categoryIds: [...filters.categoryIds] }, sort, onPage, locationId, columns]);
  const scopeRef = useRef(scopeOf);
  scopeRef.current = scopeOf;
  const keyOf = (text: string, onPage: number) => `${tick} ${scopeOf(text, onPage)}`;
  const key = keyOf(search, page);
  // The rows a scan found, kept at the head of the list it left, whichever read of that list answers
  // after the scan: the read of the search the scan emptied, or one the shop's changes started, would
  // otherwise take the product off the list and close its panel. Another list lets them go.
  const found = useRef<{ scope: string; rows: ProductListRow[] } | null>(null);
  // An answer is drawn as it comes (flushSync), not in a task of its own that a frame can go before.
  const readList = (text: string, onPage: number, a: ProductListAsk) => {
    const asked = keyOf(text, onPage);
    const scope = scopeOf(text, onPage);
    reads.ask(
      asked,
      () => ProductListRepo.getProductList(productListParams(a)),
      (r) => {
        const kept = found.current?.scope === scope ? found.current : (found.current = null);
        const data = kept ? keepFound(r.data, kept.rows) : r.data;
        letFocusGoFromChangedRow(listBox.current, document.activeElement as HTMLElement | null, "data-product-id", (i) => data[i]?.id);
        flushSync(() => (setRows(data), setHasMore(r.has_more), setLoaded(true), setAnswered(asked)));
      },
      (e) => (setAnswered(asked), showToast(PlainError.own(e), "error")),
    );
  };
  useEffect(() => {
    // Without a shop nothing asked is taken, and the same shop back reads its list again.
    if (shopId) readList(search, page, askRef.current());
    else reads.drop();
  }, [shopId, key]);
  useEffect(() => () => reads.drop(), [reads]);
  // A key in the search box reads at once, while the field draws itself, rather than after that
  // drawing; the list's own read then finds its ask already under way.
  const typed = (text: string) => {
    setSearch(text);
    setPage(1);
    if (shopId) readList(text, 1, ask({ search: text, page: 1 }));
  };
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    ProductExtrasRepo.getProductKPIs({ shopId, locationId, categoryId: null, brandId: filters.brandId, status: filters.status })
      .then((k) => live && setKpis(k))
      .catch(() => live && setKpis(null));
    return () => {
      live = false;
    };
  }, [shopId, locationId, filters.brandId, filters.status, tick]);
  useLocalDbRefresh({ inventory: () => setTick((n) => n + 1), item_barcodes: () => setTick((n) => n + 1), stock_ledger: () => setTick((n) => n + 1) });

  // A scanner types the whole code quickly and ends with Enter; only such bursts are scans here.
  useEffect(() => {
    if (!shopId) return;
    // `emptied`: the code was scanned into the search, which the scan empties (on page 1).
    const find = (raw: string, emptied = false) => {
      const now = askRef.current();
      const scope = emptied ? scopeRef.current("", 1) : scopeRef.current(now.search, now.page);
      void scanOnProducts(
        raw,
        shown.current,
        async (c) => (await ProductListRepo.getProductList(productListParams(askRef.current({ search: c, page: 1 })))).data,
        (read) => CodeHoldersRepo.byProduct(shopId, read),
      ).then((o) => {
        if (o.kind === "invalid") return showToast(o.say, "error");
        if (o.kind === "failed") return showToast(PlainError.own(o.error), "error");
        // The list by the code shows every product holding it, to open the one in hand.
        if (o.kind === "shared") return (typedNow.current(o.code), showToast(o.say));
        found.current = { scope, rows: o.rows };
        setRows((now) => joinRows(now, o.rows));
        setOpenId(o.id);
      });
      return true;
    };
    // A code scanned into a number box here (a price filter) opens its product, as any scan does; one
    // into a dialog's box is refused.
    const offBoxes = NumberBoxScans.take((_code, raw) => !dialogOver() && find(raw));
    const offScans = listenForScans(
      (code, how) => {
        if (!how.byEnter || dialogOver()) return;
        // What the scanner typed into the search goes, at once: the reads its keys started are no
        // longer wanted, and the emptied search's list is read beside the scan's.
        const emptied = how.fromField && searchRef.current !== null && document.activeElement === searchRef.current;
        if (emptied) typedNow.current("");
        find(how.raw, emptied);
      },
      { fieldsTakeScans: true },
    );
    return () => {
      offScans();
      offBoxes();
    };
  }, [shopId]);
  const setPriceRange = useCallback((range: ProductListFilters["priceRange"]) => (setFilters((f) => ({ ...f, priceRange: range })), setPage(1)), []);
  const visible = useMemo(() => COLUMNS.filter((c) => !c.optional || columns[c.optional]), [columns]);
  // The per-day figures count days up to when the rows were read; the rows are drawn again only for
  // new rows, columns or selection, so a keystroke redraws the field, not rows it has not answered.
  const now = useMemo(() => Date.now(), [rows]);
  const renderRow = useCallback(
    (r: ProductListRow, attrs: RowAttrs) => (
      // Kept by place: a new page of rows rewrites these rows' text (see ui/rowsByPlace.ts).
      <tr key={attrs["data-index"]} {...attrs} data-product-id={r.id} aria-selected={r.id === openId} onClick={() => setOpenId(r.id)}>
        {visible.map((c) => (
          <td key={c.key} className={c.key === "stock" ? `catalogue-stock-${stockStatus(r)}` : columnClass(c, ownColumns)}>
            {c.key === "name" ? <span className="ui-clip">{c.cell(r, now)}</span> : c.cell(r, now)}
          </td>
        ))}
        {mayEdit ? <td className="catalogue-row-actions catalogue-actions catalogue-extra"><ProductPageLinks row={r} labelled /></td> : null}
      </tr>
    ),
    [openId, visible, now, mayEdit, ownColumns],
  );
  const set = <K extends keyof ProductListFilters>(k: K, v: ProductListFilters[K]) => (setFilters((f) => ({ ...f, [k]: v })), setPage(1));
  const heldBox = useHeldHeight();
  const holdBox = useCallback((box: HTMLElement | null) => ((listBox.current = box), heldBox(box)), [heldBox]);
  const typedNow = useRef(typed);
  typedNow.current = typed;
  // The head is built again only when what it shows changes: an answer's rows leave its fields alone
  // (React sets a field's name and type anew whenever it draws the field, and the page then lays out
  // the whole head again).
  const head = useMemo(
    () =>
      shopId ? (
        <header className="catalogue-head">
          <h1>Products</h1>
          <ExportButton resource="products" filters={ListExportFilters.products(ask())} />
          <input ref={searchRef} type="search" placeholder="Search or scan a barcode" aria-label="Search products" value={search} onChange={(e) => typedNow.current(e.target.value)} />
          <LocationPicker shopId={shopId} value={locationId} onChange={(id) => (setLocationId(id), setPage(1))} />
          <select aria-label="Status" value={filters.status} onChange={(e) => set("status", e.target.value as ProductListFilters["status"])}>
            <option value="active">Active</option>
            <option value="archived">Archived</option>
          </select>
          <select aria-label="Stock" value={filters.stockFilter ?? ""} onChange={(e) => set("stockFilter", (e.target.value || null) as ProductListFilters["stockFilter"])}>
            <option value="">Any stock</option>
            <option value="in-stock">In stock</option>
            <option value="low-stock">Low stock</option>
            <option value="out-of-stock">Out of stock</option>
          </select>
          <select aria-label="Has variants" value={filters.variants} onChange={(e) => set("variants", e.target.value as ProductListFilters["variants"])}>
            <option value="all">Has variants: all</option>
            <option value="has">With variants</option>
            <option value="no">Without variants</option>
          </select>
          <select aria-label="Performance (30d)" value={filters.performance} onChange={(e) => set("performance", e.target.value as ProductListFilters["performance"])}>
            <option value="normal">Performance (30d): all</option>
            <option value="no-sales">No sales</option>
          </select>
          <select aria-label="Created" value={filters.createdDateKey ?? ""} onChange={(e) => set("createdDateKey", (e.target.value || null) as ProductListFilters["createdDateKey"])}>
            <option value="">Any creation date</option>
            <option value="today">Today</option>
            <option value="last-7d">Last 7d</option>
            <option value="last-30d">Last 30d</option>
          </select>
          <PriceRangeFilter onChange={setPriceRange} />
          <ColumnToggle offered={CostColumns.offered(seesCosts)} columns={columns} onToggle={(c) => (setOwnColumns(true), setColumnChoice((now) => ColumnChoice.toggle(globalThis.localStorage, now, c)))} />
          {mayRestock ? (
            <Button variant="secondary" onClick={() => (RestockFlow.openFromProductList(restockScope(locationId, filters)), void navigate(RESTOCK_PLAN_ADDRESS))}>
              Restock plan
            </Button>
          ) : null}
        </header>
      ) : null,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [shopId, search, filters, locationId, columns, sort.key, sort.dir, page, seesCosts, mayRestock, setPriceRange, navigate],
  );
  if (!shopId) return null;
  const open = rows.find((r) => r.id === openId) ?? null;
  const sortBy = (k: string) => (setSort((s) => ({ key: k, dir: s.key === k && s.dir === "desc" ? "asc" : "desc" })), setPage(1));
  return (
    <main className="screen catalogue-screen" data-page="Products">
      {head}
      {/* The figures' line stands from the start, no figure until read: arriving later, it pushed the
          list down under a click already aimed at a row. */}
      <div className="catalogue-figures" aria-label="Key figures">
        <span>Total products: {kpis ? kpis.totalProducts : NO_FIGURE}</span>
        <Button variant="quiet" disabled={!kpis} onClick={() => void navigate(EXPIRING_STOCK_ADDRESS)}>{`Expiring soon: ${kpis ? kpis.expiringSoon : NO_FIGURE}`}</Button>
        {seesCosts ? <span>Inventory value: {kpis ? Helpers.currencyFormat(kpis.inventoryValue) : NO_FIGURE}</span> : null}
      </div>
      {mayEdit ? <SharedCodesNotice shopId={shopId} onCode={(code) => typedNow.current(code)} /> : null}
      <div className="catalogue-body">
        <div className="catalogue-table-wrap">
          <div className="ui-held-height" ref={holdBox}>
          <WindowedTable
            className="catalogue-table"
            rows={rows}
            rowKey={productKey}
            columns={visible.length + (mayEdit ? 1 : 0)}
            rowHeight={PRODUCT_ROW_HEIGHT}
            more={hasMore}
            busy={answered !== key}
            head={
              <tr>
                {visible.map((c) => (
                  <th key={c.key} className={columnClass(c, ownColumns)} aria-sort={c.sort && sort.key === c.sort ? (sort.dir === "asc" ? "ascending" : "descending") : undefined}>
                    {c.sort ? (
                      <button type="button" onClick={() => sortBy(c.sort!)}>{c.label}{sort.key === c.sort ? (sort.dir === "asc" ? " ▲" : " ▼") : ""}</button>
                    ) : c.label}
                  </th>
                ))}
                {mayEdit ? <th className="catalogue-actions catalogue-extra" aria-label="Actions" /> : null}
              </tr>
            }
            renderRow={renderRow}
          />
          </div>
          {loaded && rows.length === 0 ? <p className="catalogue-empty">No products match.</p> : null}
          <div className="catalogue-pages">
            <Button variant="secondary" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>Previous</Button>
            <span>Page {page}</span>
            <Button variant="secondary" disabled={!hasMore} onClick={() => setPage((p) => p + 1)}>Next</Button>
          </div>
        </div>
        {open ? (
          <ProductDetailPanel
            row={open}
            shopId={shopId}
            locationId={locationId}
            masks={masks}
            patches={{
              patchRow: (patch) => {
                const patched = (r: ProductListRow) => (r.id === open.id ? { ...r, ...patch } : r);
                if (found.current) found.current = { ...found.current, rows: found.current.rows.map(patched) };
                setRows((now) => now.map(patched));
              },
              reload: () => setTick((n) => n + 1),
            }}
            onClose={() => setOpenId(null)}
          />
        ) : null}
      </div>
    </main>
  );
}
