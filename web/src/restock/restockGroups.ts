// The plan's lines in groups: by urgency in the order the server sent them, or by supplier with the
// costliest first and the lines without one last. A line the budget cannot pay for stays in its group
// but not in the group's cost. Pure.
import { lineKey, type RestockLine } from "./restockTypes";
import type { RestockGrouping } from "./restockSettings";
import { NO_SUPPLIER, OVER_BUDGET, RESTOCK_URGENCY_LABELS } from "./restockWords";

export interface RestockGroup {
  id: string;
  title: string;
  lines: RestockLine[];
  cost: number;
  /** A supplier group, which can be saved as a list named after the supplier. */
  supplier: boolean;
}

export const isOverBudget = (l: RestockLine) => l.budget === OVER_BUDGET;

/** The quantity chosen for a line, else the suggested one. */
export const lineQty = (l: RestockLine, qty: Record<string, number>) => qty[lineKey(l)] ?? l.qty;
export const lineCost = (l: RestockLine, qty: Record<string, number>) => lineQty(l, qty) * (Number(l.unit_cost) || 0);

export function groupLines(lines: readonly RestockLine[], by: RestockGrouping, qty: Record<string, number> = {}): RestockGroup[] {
  const groups = new Map<string, RestockGroup>();
  for (const l of lines) {
    const id = by === "urgency" ? l.urgency : (l.supplier_id ?? l.supplier ?? "");
    const title = by === "urgency" ? (RESTOCK_URGENCY_LABELS[l.urgency] ?? l.urgency) : l.supplier || NO_SUPPLIER;
    const g = groups.get(id) ?? { id, title, lines: [], cost: 0, supplier: by === "supplier" && id !== "" };
    g.lines.push(l);
    if (!isOverBudget(l)) g.cost += lineCost(l, qty);
    groups.set(id, g);
  }
  const out = [...groups.values()];
  if (by === "supplier") out.sort((a, b) => Number(!a.supplier) - Number(!b.supplier) || b.cost - a.cost);
  return out;
}

export interface PicksSummary {
  lines: number;
  units: number;
  cost: number;
}

export function picksSummary(lines: readonly RestockLine[], selected: readonly string[], qty: Record<string, number>): PicksSummary {
  const picked = new Set(selected);
  const chosen = lines.filter((l) => picked.has(lineKey(l)));
  return {
    lines: chosen.length,
    units: chosen.reduce((n, l) => n + lineQty(l, qty), 0),
    cost: chosen.reduce((n, l) => n + lineCost(l, qty), 0),
  };
}
