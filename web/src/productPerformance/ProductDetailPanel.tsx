// "Product Detail": one product over the period — its stock state, daily velocity, days of stock, best
// named customers, sales by location and price changes.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { ComparisonPanel, TrendBars } from "./PerfParts";
import { ProductPerformanceRepo } from "./perfRepo";
import { PP_TEXTS, stockLine, stockState, unitsText } from "./perfRules";
import type { PerfDetail, PerfQuery } from "./perfTypes";
import { perfFailureText } from "./usePerfData";

const STATE_CLASS = { "Out of stock": "out", "Low stock": "low", "Healthy stock": "healthy" } as const;

export function ProductDetailPanel({ query, itemId, onClose }: { query: PerfQuery; itemId: string; onClose: () => void }) {
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [detail, setDetail] = useState<PerfDetail | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setDetail(null);
    setFailure(null);
    ProductPerformanceRepo.detail(query, itemId)
      .then((d) => live && setDetail(d))
      .catch((e) => live && setFailure(perfFailureText(e, PP_TEXTS.detailFailed)));
    return () => {
      live = false;
    };
  }, [JSON.stringify(query), itemId]);

  return (
    <aside className="perf-detail" aria-label="Product Detail">
      <div className="perf-detail-head">
        <h2>Product Detail</h2>
        <Button variant="quiet" onClick={onClose} aria-label="Close">
          ×
        </Button>
      </div>
      {failure ? <p className="removals-error">{failure}</p> : null}
      {!detail ? null : (
        <>
          <h3>{detail.name}</h3>
          <p className={`perf-stock perf-stock-${STATE_CLASS[stockState(detail.stock_on_hand, detail.reorder_point)]}`}>
            <strong>{stockState(detail.stock_on_hand, detail.reorder_point)}</strong> {stockLine(detail.stock_on_hand, detail.reorder_point)}
          </p>
          <div className="saleslog-figures">
            <div className="saleslog-figure">
              <span className="saleslog-figure-label">Daily Velocity</span>
              <strong>{detail.velocity.toFixed(2)}</strong>
              <span className="removals-muted">units / day</span>
            </div>
            <div className="saleslog-figure">
              <span className="saleslog-figure-label">Days of Stock</span>
              <strong>{detail.days_of_stock === null ? "—" : Math.round(detail.days_of_stock)}</strong>
              <span className="removals-muted">{detail.days_of_stock === null ? "velocity unknown" : "days remaining"}</span>
            </div>
          </div>
          <TrendBars points={detail.trend} label={`${detail.name}: revenue by day`} />
          <ComparisonPanel
            title="Top Customers"
            empty="No named customers bought it in this period."
            heads={["Customer", "Qty", "Last bought"]}
            rows={detail.top_customers.map((c) => ({ key: c.customer_id, cells: [c.name, unitsText(c.quantity), c.last_purchase_day] }))}
          />
          <ComparisonPanel
            title="By Location"
            empty={PP_TEXTS.noLocations}
            heads={["Location", "Units", "Revenue"]}
            rows={detail.by_location.map((l) => ({ key: l.location_id, cells: [l.name, unitsText(l.units_sold), money(l.revenue)] }))}
          />
          <ComparisonPanel
            title="Price History"
            empty="No price changes yet."
            heads={["Day", "Selling price", "Cost price"]}
            rows={detail.price_history.map((p, i) => ({ key: `${p.day}-${i}`, cells: [p.day, money(p.selling_price), money(p.cost_price)] }))}
          />
        </>
      )}
    </aside>
  );
}
