// Pieces the product performance screens share: the brand and category choices of the filters, the
// revenue bars of a trend and a comparison table.
import { useEffect, useState, type ReactNode } from "react";
import { BrandListCache } from "../catalogue/catalogueCache";
import { Helpers } from "../selling/money";
import { Button } from "../ui/Button";
import { ProductPerformanceRepo } from "./perfRepo";
import type { SortDir } from "./perfRules";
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
            <title>{`${p.bucket}: ${Helpers.currencyFormat(p.revenue)} (${p.units_sold} units)`}</title>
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

export type Named = { id: string; name: string };

/** The shop's brands and categories for the filters; none when they cannot be read. */
export function useBrandsAndCategories(shopId: string | null): { brands: Named[]; categories: Named[] } {
  const [brands, setBrands] = useState<Named[]>([]);
  const [categories, setCategories] = useState<Named[]>([]);
  useEffect(() => {
    if (!shopId) return;
    BrandListCache.get(shopId).then((b) => setBrands(b.map((x) => ({ id: x.id, name: x.name ?? "" }))), () => setBrands([]));
    ProductPerformanceRepo.categoryChoices(shopId).then(setCategories, () => setCategories([]));
  }, [shopId]);
  return { brands, categories };
}

/** A labelled choice among named things, `all` (value "") first. */
export function NamedSelect({ label, all, value, options, onChange }: { label: string; all: string; value: string | null; options: Named[]; onChange: (id: string | null) => void }) {
  return (
    <label>
      {label}
      <select value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{all}</option>
        {options.map((o) => (
          <option key={o.id} value={o.id}>
            {o.name}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The sort key among its options and the direction, turned over by its button. */
export function SortChoice<K extends string>({ options, value, dir, onChange }: { options: ReadonlyArray<[K, string]>; value: K; dir: SortDir; onChange: (key: K, dir: SortDir) => void }) {
  return (
    <>
      <label>
        Sort by
        <select value={value} onChange={(e) => onChange(e.target.value as K, dir)}>
          {options.map(([id, label]) => (
            <option key={id} value={id}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <Button variant="quiet" onClick={() => onChange(value, dir === "desc" ? "asc" : "desc")}>
        {dir === "desc" ? "↓ Descending" : "↑ Ascending"}
      </Button>
    </>
  );
}
