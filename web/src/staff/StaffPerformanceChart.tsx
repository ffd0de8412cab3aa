// The member panel's "Performance · Last 30 days": one bar per day's sales in plain SVG, the window's
// totals beneath, or the empty line when nothing was sold.
import { Helpers } from "../selling/money";
import { barHeights, hadActivity, performanceTotals, type DayFigures } from "./staffPerformance";
import { counted } from "../ui/counted";

const W = 300;
const H = 80;
const GAP = 2;

/** `costs`: whether the reader may see the profit over what goods cost (`seesCosts`). */
export function StaffPerformanceChart({ days, costs }: { days: DayFigures[]; costs: boolean }) {
  if (!hadActivity(days)) return <p>No activity in the last 30 days</p>;
  const heights = barHeights(days);
  const bar = W / days.length;
  const totals = performanceTotals(days);
  return (
    <figure className="staff-chart">
      <svg viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Sales per day, last 30 days" preserveAspectRatio="none">
        {days.map((d, i) => {
          const h = Math.max(heights[i]! * H, d.total_orders > 0 ? 1 : 0);
          return (
            <rect key={d.date} x={i * bar + GAP / 2} y={H - h} width={bar - GAP} height={h}>
              <title>{`${d.date}: ${Helpers.currencyFormat(d.total_sales)} · ${counted(d.total_orders, "order", "orders")}`}</title>
            </rect>
          );
        })}
      </svg>
      <figcaption>
        <span>Sales {Helpers.currencyFormat(totals.sales)}</span>
        <span>Orders {totals.orders}</span>
        {costs ? <span>Profit {Helpers.currencyFormat(totals.profit)}</span> : null}
      </figcaption>
    </figure>
  );
}
