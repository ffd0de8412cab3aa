// "Dead Stock": active products with stock that sold nothing in the last 30, 60 or 90 days, the money
// tied up in them at cost, the most first.
import { useEffect, useState } from "react";
import { useShopStore } from "../identity/shopStore";
import { Helpers } from "../selling/money";
import { ProductPerformanceRepo } from "./perfRepo";
import { PP_DEAD_STOCK_THRESHOLDS, PP_TEXTS, unitsText } from "./perfRules";
import type { DeadStockRow } from "./perfTypes";
import { perfFailureText } from "./usePerfData";

export function DeadStockView({ shopId, userId, days, onDays, reload }: { shopId: string; userId: string | null; days: number; onDays: (d: number) => void; reload: number }) {
  const currency = useShopStore((s) => s.currency);
  const money = (n: number) => Helpers.currencyFormat(n, currency);
  const [rows, setRows] = useState<DeadStockRow[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setFailure(null);
    ProductPerformanceRepo.deadStock(shopId, days, userId)
      .then((r) => live && setRows(r))
      .catch((e) => live && setFailure(perfFailureText(e, PP_TEXTS.deadStockFailed)));
    return () => {
      live = false;
    };
  }, [shopId, userId, days, reload]);

  const tied = Math.round((rows ?? []).reduce((n, r) => n + r.stock_value, 0));
  return (
    <section className="perf-panel">
      <div className="perf-panel-head">
        <h2>Dead Stock</h2>
        <label>
          No sales in
          <select value={days} onChange={(e) => onDays(Number(e.target.value))}>
            {PP_DEAD_STOCK_THRESHOLDS.map((d) => (
              <option key={d} value={d}>{`${d} days`}</option>
            ))}
          </select>
        </label>
      </div>
      {failure ? <p className="removals-error">{failure}</p> : null}
      {rows === null ? null : rows.length === 0 ? (
        <p className="removals-empty">{PP_TEXTS.noDeadStock}</p>
      ) : (
        <>
          <p>
            Tied up at cost <strong>{money(tied)}</strong>
          </p>
          <table className="removals-table">
            <tbody>
              {rows.map((r) => (
                <tr key={r.item_id}>
                  <td>
                    {r.name}
                    {r.category_name ? <span className="removals-muted">{` · ${r.category_name}`}</span> : null}
                  </td>
                  <td>{r.bucket === "never_sold" ? "Never sold" : `Last sale ${r.last_sale_day}`}</td>
                  <td className="num">{`${unitsText(r.stock_qty)} in stock`}</td>
                  <td className="num">{money(r.stock_value)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </section>
  );
}
