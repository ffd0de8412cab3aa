// The plan's lines in groups: by urgency in the order the server sent them, or by supplier with the
// costliest first and the lines without one last. A line the budget cannot pay for stays in its group
// but not in the group's cost. Pure.
import { lineKey, type RestockLine } from "./restockTypes";
import type { RestockGrouping } from "./restockSettings";
import { NO_SUPPLIER, OVER_BUDGET, RESTOCK_URGENCY_LABELS } from "./restockWords";
import { restockQtyRefusal } from "./restockSettings";
import { figureFrom, readWhole, sumOf, typedValue } from "../ui/typedNumbers";

export interface RestockGroup {
  id: string;
  title: string;
  lines: RestockLine[];
  /** What the group's lines the budget pays for cost, as their boxes stand; null while one holds no quantity. */
  cost: number | null;
  /** A supplier group, which can be saved as a list named after the supplier. */
  supplier: boolean;
}

export const isOverBudget = (l: RestockLine) => l.budget === OVER_BUDGET;

/** The quantity chosen for a line, else the suggested one. */
export const lineQty = (l: RestockLine, qty: Record<string, number>) => qty[lineKey(l)] ?? l.qty;
export const lineCost = (l: RestockLine, qty: Record<string, number>) => lineQty(l, qty) * (Number(l.unit_cost) || 0);

/** A line's quantity as its box stands: the chosen or suggested one until something is typed, then the typed one while it is one, else null. */
export function typedLineQty(l: RestockLine, qty: Record<string, number>, qtyText: Readonly<Record<string, string>>): number | null {
  const text = qtyText[lineKey(l)];
  if (text === undefined) return lineQty(l, qty);
  return restockQtyRefusal(text) === null ? typedValue(readWhole(text)) : null;
}

/** A line's cost as its box stands; null while the box holds no quantity, never the cost of the one it held before. */
export const typedLineCost = (l: RestockLine, qty: Record<string, number>, qtyText: Readonly<Record<string, string>>): number | null =>
  figureFrom([typedLineQty(l, qty, qtyText)], (q) => q * (Number(l.unit_cost) || 0));

export function groupLines(lines: readonly RestockLine[], by: RestockGrouping, qty: Record<string, number> = {}, qtyText: Readonly<Record<string, string>> = {}): RestockGroup[] {
  const groups = new Map<string, RestockGroup & { order: number }>();
  for (const l of lines) {
    const id = by === "urgency" ? l.urgency : (l.supplier_id ?? l.supplier ?? "");
    const title = by === "urgency" ? (RESTOCK_URGENCY_LABELS[l.urgency] ?? l.urgency) : l.supplier || NO_SUPPLIER;
    const g = groups.get(id) ?? { id, title, lines: [], cost: 0, order: 0, supplier: by === "supplier" && id !== "" };
    g.lines.push(l);
    if (!isOverBudget(l)) {
      g.cost = sumOf([g.cost, typedLineCost(l, qty, qtyText)]);
      // The order follows the quantities taken, so that the groups stay in place while a box is typed in.
      g.order += lineCost(l, qty);
    }
    groups.set(id, g);
  }
  const out = [...groups.values()];
  if (by === "supplier") out.sort((a, b) => Number(!a.supplier) - Number(!b.supplier) || b.order - a.order);
  return out.map(({ order: _order, ...g }) => g);
}

export interface PicksSummary {
  lines: number;
  /** Null while a picked line's box holds no quantity, as is `cost`. */
  units: number | null;
  cost: number | null;
}

export function picksSummary(lines: readonly RestockLine[], selected: readonly string[], qty: Record<string, number>, qtyText: Readonly<Record<string, string>> = {}): PicksSummary {
  const picked = new Set(selected);
  const chosen = lines.filter((l) => picked.has(lineKey(l)));
  return {
    lines: chosen.length,
    units: sumOf(chosen.map((l) => typedLineQty(l, qty, qtyText))),
    cost: sumOf(chosen.map((l) => typedLineCost(l, qty, qtyText))),
  };
}
