// The "productPerformance" section: "Sales metrics per product" over a period — key figures, the
// revenue trend, brand, category and location comparisons and the products 25 at a time, with one
// product's detail beside them — and, on its second tab, the dead stock.
import { useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { ExportButton } from "../exports/ExportSheet";
import { LagosDays } from "../periods/lagosDays";
import { FigureCard } from "../salesLog/FigureCard";
import { Helpers } from "../selling/money";
import { actingUserId } from "../staff/actingUser";
import { LocationSelect } from "../stockRemovals/RemovalsParts";
import { Button } from "../ui/Button";
import { DeadStockView } from "./DeadStockView";
import { ProductDetailPanel } from "./ProductDetailPanel";
import { ComparisonPanel, NamedSelect, SortChoice, TrendBars, useBrandsAndCategories } from "./PerfParts";
import {
  initialPerfFilters, lastSaleText, marginText, PP_GRANULARITIES, PP_SORT_OPTIONS, PP_TEXTS, PP_TIME_FILTERS, periodOf, unitsText, velocityText,
  type PerfFilters, type PerfTimeFilter,
} from "./perfRules";
import { forgetPerfViews, queryOf, usePerfData } from "./usePerfData";
import "../salesLog/salesLog.css";
import "../stockRemovals/stockRemovals.css";
import "./productPerformance.css";

export function ProductPerformanceScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const userId = actingUserId();
  const [filters, setFilters] = useState<PerfFilters>(() => initialPerfFilters(LagosDays.today()));
  const [tab, setTab] = useState<"products" | "dead">("products");
  const [reload, setReload] = useState(0);
  const [openItem, setOpenItem] = useState<string | null>(null);
  const { brands, categories } = useBrandsAndCategories(shopId);
  const { view, failure, loading, more } = usePerfData(shopId, userId, filters, reload);

  const set = (patch: Partial<PerfFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const pickTime = (timeFilter: PerfTimeFilter) => {
    const { start, end } = periodOf(timeFilter, LagosDays.today(), { start: filters.startDate, end: filters.endDate });
    set({ timeFilter, startDate: start, endDate: end });
  };
  const refresh = () => {
    forgetPerfViews();
    setReload((n) => n + 1);
  };
  const k = view?.kpis;
  const categoryName = new Map(categories.map((c) => [c.id, c.name]));

  return (
    <main className="screen removals-screen perf-screen" data-page="Product performance">
      <div className="removals-head">
        <h1>{PP_TEXTS.title}</h1>
        <div className="removals-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === "products"} onClick={() => setTab("products")}>
            Products
          </button>
          <button type="button" role="tab" aria-selected={tab === "dead"} onClick={() => setTab("dead")}>
            Dead Stock
          </button>
        </div>
        <ExportButton resource="product_performance" filters={{ start_date: filters.startDate, end_date: filters.endDate }} />
        <Button variant="secondary" onClick={refresh} busy={loading}>
          Refresh
        </Button>
      </div>
      {!shopId ? null : tab === "dead" ? (
        <DeadStockView shopId={shopId} userId={userId} days={filters.deadStockDays} onDays={(deadStockDays) => set({ deadStockDays })} reload={reload} />
      ) : (
        <>
          <section className="removals-filters">
            <div className="removals-tabs" role="group" aria-label="Period">
              {PP_TIME_FILTERS.map(([id, label]) => (
                <button key={id} type="button" aria-selected={filters.timeFilter === id} onClick={() => pickTime(id)}>
                  {label}
                </button>
              ))}
            </div>
            {filters.timeFilter === "custom" ? (
              <>
                <label>
                  From
                  <input type="date" value={filters.startDate} max={filters.endDate} onChange={(e) => e.target.value && set({ startDate: e.target.value })} />
                </label>
                <label>
                  To
                  <input type="date" value={filters.endDate} min={filters.startDate} onChange={(e) => e.target.value && set({ endDate: e.target.value })} />
                </label>
              </>
            ) : null}
            <LocationSelect value={filters.locationId} onChange={(locationId) => set({ locationId })} />
            <NamedSelect label="Brand" all="All brands" value={filters.brandId} options={brands} onChange={(brandId) => set({ brandId })} />
            <label>
              Category
              <select value="" onChange={(e) => e.target.value && !filters.categoryIds.includes(e.target.value) && set({ categoryIds: [...filters.categoryIds, e.target.value] })}>
                <option value="">{filters.categoryIds.length ? "Add a category" : "All categories"}</option>
                {categories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {c.name}
                  </option>
                ))}
              </select>
            </label>
            {filters.categoryIds.map((id) => (
              <span key={id} className="saleslog-chip">
                {categoryName.get(id) ?? id}
                <button type="button" aria-label="Remove category" onClick={() => set({ categoryIds: filters.categoryIds.filter((c) => c !== id) })}>
                  ×
                </button>
              </span>
            ))}
            <label>
              Search
              <input type="search" placeholder="Product name" value={filters.search} onChange={(e) => set({ search: e.target.value })} />
            </label>
          </section>
          {failure ? (
            <p className="removals-error" role="alert">
              {failure}
            </p>
          ) : null}
          <section className="saleslog-figures">
            <FigureCard label="Units Sold" value={unitsText(k?.units_sold ?? 0)} delta={null} />
            <FigureCard label="Revenue" value={money(k?.revenue ?? 0)} delta={null} />
            <FigureCard label="Profit" value={money(k?.profit ?? 0)} delta={null} />
            <FigureCard label="Margin" value={k ? marginText(k.revenue, k.no_cost_revenue, k.margin_pct) : "—"} delta={null} />
            <FigureCard label="Active SKUs" value={`${k?.products_sold ?? 0} / ${k?.active_products ?? 0}`} delta={null} />
            {k && k.need_cost_count > 0 ? <FigureCard label="Need a cost price" value={String(k.need_cost_count)} delta={null} /> : null}
          </section>
          <section className="perf-panel">
            <div className="perf-panel-head">
              <h2>Revenue trend</h2>
              <div className="removals-tabs" role="group" aria-label="Granularity">
                {PP_GRANULARITIES.map(([id, label]) => (
                  <button key={id} type="button" aria-selected={filters.granularity === id} onClick={() => set({ granularity: id })}>
                    {label}
                  </button>
                ))}
              </div>
            </div>
            <TrendBars points={view?.trend ?? []} label="Revenue trend" />
          </section>
          <div className="perf-comparisons">
            <ComparisonPanel
              title="Brand Comparison"
              empty={PP_TEXTS.noBrands}
              heads={["Brand", "Revenue", "Units", "Margin"]}
              rows={(view?.brands ?? []).map((b) => ({ key: b.brand_id, cells: [b.name, money(b.revenue), unitsText(b.units_sold), `${b.margin_pct.toFixed(1)}%`] }))}
            />
            <ComparisonPanel
              title="Category Comparison"
              empty={PP_TEXTS.noCategories}
              heads={["Category", "Revenue", "Units", "Top brands"]}
              rows={(view?.categories ?? []).map((c) => ({
                key: c.category_id,
                cells: [c.name, money(c.revenue), unitsText(c.units_sold), c.top_brands.map((b) => b.name).join(", ") || "—"],
              }))}
            />
            <ComparisonPanel
              title="Location Comparison"
              empty={PP_TEXTS.noLocations}
              heads={["Location", "Revenue", "Units", "Profit"]}
              rows={(view?.locations ?? []).map((l) => ({ key: l.location_id, cells: [l.name, money(l.revenue), unitsText(l.units_sold), money(l.profit)] }))}
            />
          </div>
          <div className="removals-body">
            <div className="removals-list">
              <div className="perf-panel-head">
                <SortChoice options={PP_SORT_OPTIONS} value={filters.sortKey} dir={filters.sortDir} onChange={(sortKey, sortDir) => set({ sortKey, sortDir })} />
              </div>
              {view && view.rows.length === 0 && !loading ? (
                <p className="removals-empty">No products sold in this period.</p>
              ) : (
                <table className="removals-table">
                  <thead>
                    <tr>
                      <th>Product</th>
                      <th className="num">Units</th>
                      <th className="num">Revenue</th>
                      <th className="num">Profit</th>
                      <th className="num">Margin</th>
                      <th className="num">Velocity</th>
                      <th className="num">Last Sale</th>
                      <th className="num">Stock</th>
                    </tr>
                  </thead>
                  <tbody>
                    {(view?.rows ?? []).map((r) => (
                      <tr key={r.item_id} className="removals-open" aria-selected={openItem === r.item_id} onClick={() => setOpenItem(r.item_id)}>
                        <td>
                          {r.name}
                          {r.category_name || r.brand_name ? <span className="removals-muted">{` · ${[r.category_name, r.brand_name].filter(Boolean).join(" · ")}`}</span> : null}
                        </td>
                        <td className="num">{unitsText(r.units_sold)}</td>
                        <td className="num">{money(r.revenue)}</td>
                        <td className="num">{money(r.profit)}</td>
                        <td className="num">{marginText(r.revenue, r.no_cost_revenue, r.margin_pct)}</td>
                        <td className="num">{velocityText(r.velocity)}</td>
                        <td className="num">{lastSaleText(r.days_since_last_sale)}</td>
                        <td className="num">{r.stock_qty === null ? "—" : unitsText(r.stock_qty)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
              {view?.hasMore ? (
                <Button variant="secondary" onClick={() => void more()}>
                  Load more
                </Button>
              ) : null}
            </div>
            {openItem ? <ProductDetailPanel query={queryOf(shopId, filters, userId)} itemId={openItem} onClose={() => setOpenItem(null)} /> : null}
          </div>
        </>
      )}
    </main>
  );
}
