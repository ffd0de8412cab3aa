// The `products` section: search (a typed barcode ranks its product first), filters, sort columns,
// pages of 20 and the opened product's panel.
import { useEffect, useState } from "react";
import { isWebRuntime } from "../db/repo/conventions";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import {
  PRODUCT_COLUMN_VIEW, PRODUCT_LIST_FILTERS, ProductKpisDbRepo, ProductListRepo, productListParams, stockStatus,
  type ProductKpis, type ProductListFilters, type ProductListRow,
} from "./productListRepo";
import { ProductStock } from "../stock/ProductStock";
import "./catalogue.css";

const SORTS: Array<[string, string]> = [["name", "Name"], ["price", "Price"], ["stock", "Stock"], ["createdAt", "Created date"], ["revAllTime", "Revenue (all time)"], ["soldAllTime", "Sold (all time)"]];
const money = (v: number | null) => (v == null ? "—" : Helpers.currencyFormat(v));

function priceText(r: ProductListRow): string {
  if (r.priceMin != null && r.priceMax != null && r.priceMin !== r.priceMax) return `${money(r.priceMin)} – ${money(r.priceMax)}`;
  return money(r.price);
}

function Panel({ row, onClose }: { row: ProductListRow; onClose(): void }) {
  const status = stockStatus(row);
  return (
    <aside className="catalogue-panel" aria-label="Product detail">
      <h2>{row.name}</h2>
      <p>{row.sku ?? "No barcode"}</p>
      <dl>
        <dt>Price</dt><dd>{priceText(row)}</dd>
        <dt>Cost</dt><dd>{money(row.cost)}</dd>
        <dt>Stock</dt><dd className={`catalogue-stock-${status}`}>{row.stock}</dd>
        <dt>Category</dt><dd>{row.categoryName ?? "—"}</dd>
        <dt>Variants</dt><dd>{row.variantCount}</dd>
        <dt>Status</dt><dd>{row.status === "active" ? "Active" : "Archived"}</dd>
        <dt>Sold (all time)</dt><dd>{row.soldAllTime}</dd>
        <dt>Revenue (all time)</dt><dd>{money(row.revenueAllTime)}</dd>
        <dt>Profit (all time)</dt><dd>{money(row.profitAllTime)}</dd>
      </dl>
      <ProductStock itemId={row.id} />
      <Button variant="secondary" onClick={onClose}>Close</Button>
    </aside>
  );
}

/** The `products` section. */
export function ProductsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const [search, setSearch] = useState("");
  const [filters, setFilters] = useState<ProductListFilters>(PRODUCT_LIST_FILTERS);
  const [sort, setSort] = useState<{ key: string; dir: "asc" | "desc" }>({ key: "createdAt", dir: "desc" });
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<ProductListRow[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const [kpis, setKpis] = useState<ProductKpis | null>(null);
  const key = JSON.stringify([search, { ...filters, categoryIds: [...filters.categoryIds] }, sort, page, tick]);
  useEffect(() => {
    if (!shopId) return;
    let live = true;
    const t = setTimeout(() => {
      const p = productListParams({ shopId, locationId: null, search, filters, columns: PRODUCT_COLUMN_VIEW, sortKey: sort.key, sortDir: sort.dir, page });
      ProductListRepo.getProductList(p)
        .then((r) => live && (setRows(r.data), setHasMore(r.has_more), setLoaded(true)))
        .catch((e) => showToast(e instanceof Error ? e.message : String(e), "error"));
    }, 150);
    return () => ((live = false), clearTimeout(t));
  }, [shopId, key]);
  useEffect(() => {
    if (!shopId || isWebRuntime()) return;
    ProductKpisDbRepo.getProductKPIs({ shopId, locationId: null, categoryId: null, brandId: filters.brandId, status: filters.status })
      .then(setKpis)
      .catch(() => setKpis(null));
  }, [shopId, filters.brandId, filters.status, tick]);
  useLocalDbRefresh({ inventory: () => setTick((n) => n + 1), item_barcodes: () => setTick((n) => n + 1) });
  if (!shopId) return null;
  const set = <K extends keyof ProductListFilters>(k: K, v: ProductListFilters[K]) => (setFilters((f) => ({ ...f, [k]: v })), setPage(1));
  const open = rows.find((r) => r.id === openId) ?? null;
  const sortBy = (k: string) => (setSort((s) => ({ key: k, dir: s.key === k && s.dir === "desc" ? "asc" : "desc" })), setPage(1));
  return (
    <main className="screen catalogue-screen" data-page="Products">
      <header className="catalogue-head">
        <h1>Products</h1>
        <input type="search" placeholder="Search or scan a barcode" aria-label="Search products" value={search} onChange={(e) => (setSearch(e.target.value), setPage(1))} />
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
      </header>
      {kpis ? (
        <div className="catalogue-figures" aria-label="Key figures">
          <span>Total products: {kpis.totalProducts}</span>
          <span>Expiring soon: {kpis.expiringSoon}</span>
          <span>Inventory value: {Helpers.currencyFormat(kpis.inventoryValue)}</span>
        </div>
      ) : null}
      <div className="catalogue-body">
        <div className="catalogue-table-wrap">
          <table className="catalogue-table">
            <thead>
              <tr>
                {SORTS.map(([k, label]) => (
                  <th key={k} aria-sort={sort.key === k ? (sort.dir === "asc" ? "ascending" : "descending") : undefined}>
                    <button type="button" onClick={() => sortBy(k)}>{label}{sort.key === k ? (sort.dir === "asc" ? " ▲" : " ▼") : ""}</button>
                  </th>
                ))}
                <th>Barcode</th>
                <th>Category</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.id} data-product-id={r.id} aria-selected={r.id === openId} onClick={() => setOpenId(r.id)}>
                  <td>{r.name}</td>
                  <td>{priceText(r)}</td>
                  <td className={`catalogue-stock-${stockStatus(r)}`}>{r.stock}</td>
                  <td>{r.createdAt.slice(0, 10)}</td>
                  <td>{money(r.revenueAllTime)}</td>
                  <td>{r.soldAllTime}</td>
                  <td>{r.sku ?? "—"}</td>
                  <td>{r.categoryName ?? "—"}</td>
                </tr>
              ))}
            </tbody>
          </table>
          {loaded && rows.length === 0 ? <p className="catalogue-empty">No products match.</p> : null}
          <div className="catalogue-pages">
            <Button variant="secondary" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>Previous</Button>
            <span>Page {page}</span>
            <Button variant="secondary" disabled={!hasMore} onClick={() => setPage((p) => p + 1)}>Next</Button>
          </div>
        </div>
        {open ? <Panel row={open} onClose={() => setOpenId(null)} /> : null}
      </div>
    </main>
  );
}
