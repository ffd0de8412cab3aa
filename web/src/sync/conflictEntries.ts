// What the conflicts panel shows for one refused change: the record, its table and the clashing values.
// Pure: no React, no bridge.
import type { SyncConflict } from "./syncStatus";

export interface ConflictLine {
  label: string;
  mine: string;
  server: string;
}

export interface ConflictEntry {
  id: number;
  recordLabel: string;
  tableLabel: string;
  lines: ConflictLine[];
}

/** Bookkeeping columns every row has; they never make a clash a person can judge. */
const BOOKKEEPING = new Set(["id", "sync_seq", "updated_at", "created_at", "shop_id"]);
const NAME_KEYS = ["name", "title", "label"] as const;

/** A column or table name as a heading: "item_brands" → "Item brands", "customer_id" → "Customer". */
export function humanizeName(name: string): string {
  const words = name.replace(/_id$/, "").replace(/_/g, " ").trim();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function conflictValueText(value: unknown): string {
  if (value === null || value === undefined || value === "") return "—";
  if (typeof value === "boolean") return value ? "Yes" : "No";
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

function firstName(row: Record<string, unknown> | null): string | null {
  if (!row) return null;
  for (const key of NAME_KEYS) {
    const v = row[key];
    if (v !== null && v !== undefined && v !== "") return String(v);
  }
  return null;
}

export function conflictRecordLabel(c: SyncConflict): string {
  return firstName(c.server) ?? firstName(c.mine) ?? `#${c.rowId.slice(0, 8)}`;
}

const asJson = (v: unknown): string => JSON.stringify(v ?? null);

/** The clashing fields: the engine's list, or else every changed column that differs from the server's row. */
export function conflictFields(c: SyncConflict): string[] {
  if (c.fields.length > 0) return c.fields;
  return Object.keys(c.mine).filter((k) => !BOOKKEEPING.has(k) && asJson(c.mine[k]) !== asJson(c.server?.[k]));
}

export function conflictEntry(c: SyncConflict): ConflictEntry {
  const lines: ConflictLine[] =
    c.operation === "delete"
      ? [{ label: "Record", mine: "Deleted", server: "Still exists" }]
      : conflictFields(c).map((f) => ({
          label: humanizeName(f),
          mine: conflictValueText(c.mine[f]),
          server: c.server ? conflictValueText(c.server[f]) : "Unknown",
        }));
  return { id: c.id, recordLabel: conflictRecordLabel(c), tableLabel: humanizeName(c.table), lines };
}
