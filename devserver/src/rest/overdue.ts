// When a sale or purchase is overdue, one rule for the logs' overdue filters and the dashboard's count,
// as the till reads it: its latest live reminder (newest first, ties broken by id) is due before the
// shop's day. An older reminder that a newer one moved on no longer counts.
import type { Row, Store } from "../store.js";

/** The day the shop's clock shows at `t` ("YYYY-MM-DD"): the machine's own zone, as the till's is. */
export function shopDay(t: number): string {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/** The live reminder a sale (`sale_id`) or purchase (`purchase_id`) goes by, if any. */
export function latestReminder(store: Store, column: "sale_id" | "purchase_id", id: unknown, shopId?: string): Row | null {
  return (
    store
      .allRows("reminders")
      .filter((r) => r[column] === id && r.deleted_at == null && (shopId === undefined || r.shop_id === shopId))
      .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)) || String(b.id).localeCompare(String(a.id)))[0] ?? null
  );
}

/** Whether the reminder it goes by was due before `today`; one without a reminder never is. */
export function pastDue(store: Store, column: "sale_id" | "purchase_id", id: unknown, today: string, shopId?: string): boolean {
  const due = latestReminder(store, column, id, shopId)?.due_on;
  return typeof due === "string" && due.slice(0, 10) < today;
}
