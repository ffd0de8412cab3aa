// The overview's line of payments overdue: sales whose customers and purchases whose suppliers are
// past the due day of their reminder and still owe. Pure.

export interface OwingCounts {
  sales_owing: number;
  purchases_owing: number;
}

export const OWING_TEXTS = { label: "Payments overdue", none: "None overdue" } as const;

const counted = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The line for what the person may see (sales, purchases); null when neither. */
export function owingLine(c: OwingCounts, show: { sales: boolean; purchases: boolean }): { tone: "ok" | "red"; text: string } | null {
  if (!show.sales && !show.purchases) return null;
  const parts: string[] = [];
  if (show.sales && c.sales_owing > 0) parts.push(counted(c.sales_owing, "sale"));
  if (show.purchases && c.purchases_owing > 0) parts.push(counted(c.purchases_owing, "purchase"));
  return parts.length === 0 ? { tone: "ok", text: OWING_TEXTS.none } : { tone: "red", text: parts.join(" · ") };
}
