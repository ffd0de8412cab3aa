// Pieces the product performance screens share: the revenue bars of a trend and a comparison table.
import type { ReactNode } from "react";
import type { TrendPoint } from "./perfTypes";

/** Revenue per bucket as plain SVG bars, every bucket drawn (an empty one as a flat line). */
export function TrendBars({ points, label }: { points: TrendPoint[]; label: string }) {
  const top = Math.max(1, ...points.map((p) => p.revenue));
  const w = Math.max(points.length, 1);
  return (
    <svg className="perf-trend" viewBox={`0 0 ${w * 10} 100`} preserveAspectRatio="none" role="img" aria-label={label}>
      {points.map((p, i) => {
        const h = Math.max(1, (p.revenue / top) * 96);
        return (
          <rect key={p.bucket} x={i * 10 + 1} y={100 - h} width={8} height={h} rx={1}>
            <title>{`${p.bucket}: ${p.revenue} (${p.units_sold} units)`}</title>
          </rect>
        );
      })}
    </svg>
  );
}

export function ComparisonPanel({ title, empty, heads, rows }: { title: string; empty: string; heads: string[]; rows: Array<{ key: string; cells: ReactNode[] }> }) {
  return (
    <section className="perf-panel">
      <h2>{title}</h2>
      {rows.length === 0 ? (
        <p className="removals-muted">{empty}</p>
      ) : (
        <table className="removals-table">
          <thead>
            <tr>
              {heads.map((h, i) => (
                <th key={h} className={i > 0 ? "num" : undefined}>
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.key}>
                {r.cells.map((c, i) => (
                  <td key={i} className={i > 0 ? "num" : undefined}>
                    {c}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
