// The plan's groups as the store's current plan, grouping and quantities give them.
import { useMemo } from "react";
import { groupLines, type RestockGroup } from "./restockGroups";
import { useRestockPlanStore } from "./restockPlanStore";

export function useRestockGroups(): RestockGroup[] {
  const plan = useRestockPlanStore((s) => s.plan);
  const group = useRestockPlanStore((s) => s.settings.group);
  const qty = useRestockPlanStore((s) => s.qty);
  const qtyText = useRestockPlanStore((s) => s.qtyText);
  return useMemo(() => groupLines(plan?.lines ?? [], group, qty, qtyText), [plan, group, qty, qtyText]);
}
