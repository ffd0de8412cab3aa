// The reports screen's products tab: what sold in the period, what sold without a cost price and the
// stock that is not selling.
import { Helpers } from "../selling/money";
import { FigureCard } from "../salesLog/FigureCard";
import { Button } from "../ui/Button";
import type { ProductFigures, ProductsReport } from "./productsReport";
import { useReportLoad } from "./productsReportLoad";
import { ProductsReportRepo } from "./productsReportRepo";
import type { ReportPeriod } from "./periods";
import "../salesLog/salesLog.css";

export const PRODUCTS_TEXTS = {
  productsSold: "Products sold",
  unitsSold: "Units sold",
  noCostSold: "Sold with no cost price",
  notSelling: "Stock not selling",
  mostProfit: "Most profit",
  addCost: "Add a cost price",
  addCostHint: "These sold without one, so their profit isn't counted in margins.",
  noCost: "No cost",
  nothingSold: "Nothing sold in this period",
} as const;

const money = (n: number) => Helpers.currencyFormat(n);
const units = (n: number) => (Number.isInteger(n) ? String(n) : n.toFixed(2));
const marginText = (m: number | null) => (m === null ? PRODUCTS_TEXTS.noCost : `${Math.round(m * 100)}%`);

function ProductList({ title, hint, rows, value, costs }: { title: string; hint?: string; rows: ProductFigures[]; value: (p: ProductFigures) => string; costs: boolean }) {
  if (rows.length === 0) return null;
  return (
    <section className="saleslog-list" aria-label={title}>
      <h3>{title}</h3>
      {hint ? <p className="saleslog-meta">{hint}</p> : null}
      <table className="saleslog-table">
        <tbody>
          {rows.map((p) => (
            <tr key={p.item_id}>
              <td>{p.name}</td>
              <td className="num">{units(p.units)}</td>
              <td className="num">{value(p)}</td>
              {costs ? <td className="num">{marginText(p.margin)}</td> : null}
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

/** A tab's failed read with its retry, or its first load. */
export function ReportWaiting({ failure, loading, onRetry }: { failure: string | null; loading: boolean; onRetry: () => void }) {
  if (!failure) return <p className="saleslog-empty">{loading ? "Loading…" : ""}</p>;
  return (
    <p className="saleslog-error" role="alert">
      {failure}
      <Button variant="secondary" onClick={onRetry}>
        Retry
      </Button>
    </p>
  );
}

export function ProductsTab({ shopId, period, costs }: { shopId: string; period: ReportPeriod; costs: boolean }) {
  const key = `${shopId}|${period.start}|${period.end}|${period.channel}`;
  const { data, failure, loading, reload } = useReportLoad(() => ProductsReportRepo.products(shopId, period), key);
  if (failure || !data) return <ReportWaiting failure={failure} loading={loading} onRetry={reload} />;
  return <ProductsTabView data={data} busy={loading} costs={costs} />;
}

/** `costs`: whether the reader may see margins, the profit and the stock's value at cost (`seesCosts`). */
export function ProductsTabView({ data, busy = false, costs }: { data: ProductsReport; busy?: boolean; costs: boolean }) {
  return (
    <div className="reports-products" aria-busy={busy}>
      <section className="saleslog-figures">
        <FigureCard label={PRODUCTS_TEXTS.productsSold} value={String(data.totals.products)} delta={null} />
        <FigureCard label={PRODUCTS_TEXTS.unitsSold} value={units(data.totals.units)} delta={null} />
        <FigureCard label={PRODUCTS_TEXTS.noCostSold} value={money(data.totals.revenue_no_cost)} delta={null} />
        <FigureCard label={PRODUCTS_TEXTS.notSelling} value={costs ? `${money(data.unsold.value)} · ${data.unsold.count}` : String(data.unsold.count)} delta={null} />
      </section>
      {data.top_revenue.length === 0 ? <p className="saleslog-empty">{PRODUCTS_TEXTS.nothingSold}</p> : null}
      <ProductList title={PRODUCTS_TEXTS.productsSold} rows={data.top_revenue} value={(p) => money(p.revenue)} costs={costs} />
      {costs ? <ProductList title={PRODUCTS_TEXTS.mostProfit} rows={data.top_profit} value={(p) => money(p.profit)} costs /> : null}
      {costs ? <ProductList title={PRODUCTS_TEXTS.addCost} hint={PRODUCTS_TEXTS.addCostHint} rows={data.top_no_cost} value={(p) => money(p.revenue_no_cost)} costs /> : null}
    </div>
  );
}
