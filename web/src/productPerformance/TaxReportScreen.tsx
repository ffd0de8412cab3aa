// The "taxReport" section: a month's sales and the tax collected per product, from the server, 50
// products a page, with the month's key figures and its export to a spreadsheet.
import { useEffect, useRef, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { LagosDays } from "../periods/lagosDays";
import { FigureCard } from "../salesLog/FigureCard";
import { Helpers } from "../selling/money";
import { LocationSelect } from "../stockRemovals/RemovalsParts";
import { Button } from "../ui/Button";
import { NamedSelect, SortChoice, useBrandsAndCategories } from "./PerfParts";
import { unitsText } from "./perfRules";
import {
  initialTaxFilters, MONTHS, TAX_REPORT_PAGE_SIZE, TAX_SORT_OPTIONS, TAX_TEXTS, TaxReportRepo, taxReportExportRows,
  type TaxItemsPage, type TaxKpis, type TaxReportFilters,
} from "./taxReport";
import { saveToDownloads } from "../exports/downloads";
import { TaxConfigurationMenu } from "../settings/TaxConfigurationMenu";
import { XLSX_MIME, toXlsx } from "../exports/spreadsheet";
import "../salesLog/salesLog.css";
import "../stockRemovals/stockRemovals.css";
import "./productPerformance.css";
import { PlainError } from "../api/errors";

export type TaxSheet = ReturnType<typeof taxReportExportRows>;

/** The month's sheet as an Excel file in the Downloads folder, named for its title. */
async function writeTaxSheet(sheet: TaxSheet): Promise<void> {
  const book = await toXlsx(sheet.title.slice(0, 31), sheet.headers, sheet.rows);
  await saveToDownloads(`${sheet.title.replace(/[^A-Za-z0-9 -]/g, "").replace(/ +/g, "-").toLowerCase()}.xlsx`, book, XLSX_MIME);
}

export function TaxReportScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const today = LagosDays.today();
  const [filters, setFilters] = useState<TaxReportFilters>(() => initialTaxFilters(today));
  const [page, setPage] = useState(1);
  const [kpis, setKpis] = useState<TaxKpis | null>(null);
  const [items, setItems] = useState<TaxItemsPage | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const [reload, setReload] = useState(0);
  const { brands, categories } = useBrandsAndCategories(shopId);
  const ask = useRef(0);

  useEffect(() => {
    if (!shopId) return;
    const n = ++ask.current;
    Promise.all([TaxReportRepo.kpis(shopId, filters, { today }), TaxReportRepo.items(shopId, filters, page, { today })])
      .then(([k, i]) => {
        if (n !== ask.current) return;
        setKpis(k);
        setItems(i);
        setFailure(null);
      })
      .catch((e) => n === ask.current && setFailure(PlainError.own(e, TAX_TEXTS.loadFailed)));
  }, [shopId, JSON.stringify(filters), page, reload]);

  const set = (patch: Partial<TaxReportFilters>) => {
    setPage(1);
    setFilters((f) => ({ ...f, ...patch }));
  };
  const pages = items ? Math.max(1, Math.ceil(items.total_count / TAX_REPORT_PAGE_SIZE)) : 1;
  const thisYear = Number(today.slice(0, 4));
  const exportSheet = async () => {
    if (!shopId) return;
    setExporting(true);
    try {
      await writeTaxSheet(taxReportExportRows(await TaxReportRepo.exportRows(shopId, filters)));
    } catch (e) {
      setFailure(PlainError.own(e, TAX_TEXTS.loadFailed));
    } finally {
      setExporting(false);
    }
  };

  return (
    <main className="screen removals-screen perf-screen" data-page="Tax report">
      <div className="removals-head">
        <h1>{TAX_TEXTS.title}</h1>
        <TaxConfigurationMenu />
        <Button variant="secondary" onClick={() => (TaxReportRepo.forget(), setReload((r) => r + 1))}>
          Refresh
        </Button>
        <Button onClick={() => void exportSheet()} busy={exporting}>
          {TAX_TEXTS.export}
        </Button>
      </div>
      <section className="removals-filters">
        <label>
          Month
          <select value={filters.month} onChange={(e) => set({ month: Number(e.target.value) })}>
            {MONTHS.map((m, i) => (
              <option key={m} value={i + 1}>
                {m}
              </option>
            ))}
          </select>
        </label>
        <label>
          Year
          <select value={filters.year} onChange={(e) => set({ year: Number(e.target.value) })}>
            {[0, 1, 2, 3, 4].map((back) => (
              <option key={back} value={thisYear - back}>
                {thisYear - back}
              </option>
            ))}
          </select>
        </label>
        <LocationSelect value={filters.locationId} onChange={(locationId) => set({ locationId })} />
        <NamedSelect label="Brand" all="All brands" value={filters.brandId} options={brands} onChange={(brandId) => set({ brandId })} />
        <NamedSelect label="Category" all="All categories" value={filters.categoryId} options={categories} onChange={(categoryId) => set({ categoryId })} />
        <label>
          Search
          <input type="search" placeholder="Product name" value={filters.search} onChange={(e) => set({ search: e.target.value })} />
        </label>
        <SortChoice options={TAX_SORT_OPTIONS} value={filters.sortCol} dir={filters.sortDir} onChange={(sortCol, sortDir) => set({ sortCol, sortDir })} />
      </section>
      {failure ? (
        <p className="removals-error" role="alert">
          {failure}
        </p>
      ) : null}
      <section className="saleslog-figures">
        <FigureCard label="Gross Sales" value={money(kpis?.gross_sales ?? 0)} delta={null} />
        <FigureCard label="Tax Collected" value={money(kpis?.total_tax_collected ?? 0)} delta={null} />
        <FigureCard label="Net Sales" value={money(kpis?.net_sales ?? 0)} delta={null} />
        <FigureCard label="Taxable Sales" value={money(kpis?.taxable_sales ?? 0)} delta={null} />
        <FigureCard label="Exempt Sales" value={money(kpis?.exempt_sales ?? 0)} delta={null} />
        <FigureCard label="Qty Sold" value={unitsText(kpis?.total_qty_sold ?? 0)} delta={null} />
        <FigureCard label="Transactions" value={String(kpis?.transaction_count ?? 0)} delta={null} />
      </section>
      {items && items.items.length === 0 ? (
        <p className="removals-empty">{TAX_TEXTS.empty}</p>
      ) : (
        <table className="removals-table">
          <thead>
            <tr>
              <th>Product</th>
              <th className="num">Tax rate</th>
              <th className="num">Qty Sold</th>
              <th className="num">Gross Sales</th>
              <th className="num">Tax Collected</th>
              <th className="num">Net Sales</th>
            </tr>
          </thead>
          <tbody>
            {(items?.items ?? []).map((r) => (
              <tr key={r.item_id}>
                <td>
                  {r.product_name}
                  {r.category_name ? <span className="removals-muted">{` · ${r.category_name}`}</span> : null}
                </td>
                <td className="num">{r.tax_rate > 0 ? `${r.tax_rate}%` : "Exempt"}</td>
                <td className="num">{unitsText(r.qty_sold)}</td>
                <td className="num">{money(r.gross_sales)}</td>
                <td className="num">{money(r.tax_collected)}</td>
                <td className="num">{money(r.net_sales)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {pages > 1 ? (
        <div className="perf-panel-head">
          <Button variant="secondary" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
            Previous
          </Button>
          <span>{`Page ${page} of ${pages}`}</span>
          <Button variant="secondary" disabled={page >= pages} onClick={() => setPage((p) => p + 1)}>
            Next
          </Button>
        </div>
      ) : null}
    </main>
  );
}
