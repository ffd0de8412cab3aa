// The trend as bars of this period's revenue beside a line of the comparison's, drawn in SVG.

import { hourText, type Granularity } from "./periods";
import type { TrendRow } from "./reportTypes";

const W = 720;
const H = 180;
const PAD = 24;

const tick = (bucket: string, granularity: Granularity) => (granularity === "hour" ? hourText(Number(bucket)) : bucket.slice(8, 10).replace(/^0/, ""));

export function TrendChart({ rows, granularity, money }: { rows: TrendRow[]; granularity: Granularity; money: (n: number) => string }) {
  const top = Math.max(1, ...rows.map((r) => Math.max(r.revenue, r.previous_revenue ?? 0)));
  const step = (W - PAD * 2) / Math.max(1, rows.length);
  const y = (v: number) => H - PAD - (v / top) * (H - PAD * 2);
  const line = rows
    .map((r, i) => (r.previous_revenue === null ? null : `${PAD + step * i + step / 2},${y(r.previous_revenue)}`))
    .filter((p): p is string => p !== null)
    .join(" ");
  const every = Math.ceil(rows.length / 12);
  return (
    <svg className="reports-trend" viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Revenue trend">
      {rows.map((r, i) => (
        <rect key={r.bucket} className="reports-bar" x={PAD + step * i + step * 0.15} y={y(r.revenue)} width={step * 0.7} height={H - PAD - y(r.revenue)}>
          <title>{`${r.bucket}: ${money(r.revenue)}${r.previous_revenue === null ? "" : ` (before: ${money(r.previous_revenue)})`}`}</title>
        </rect>
      ))}
      {line ? <polyline className="reports-line" points={line} fill="none" /> : null}
      {rows.map((r, i) =>
        i % every === 0 ? (
          <text key={`t-${r.bucket}`} x={PAD + step * i + step / 2} y={H - 6} textAnchor="middle" className="reports-tick">
            {tick(r.bucket, granularity)}
          </text>
        ) : null,
      )}
    </svg>
  );
}
