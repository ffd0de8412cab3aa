// The push body the sync engine builds from the till's outbox: one mutation per row, in order, with
// its base and selling turn, and the turns themselves.
import type { NativeDouble } from "./nativeDouble";

export function outboxPushBody(d: NativeDouble): { mutations: unknown[]; turns: unknown[] } {
  const rows = d.db.prepare("SELECT o.*, o.created_at AS made_at FROM sync_outbox o ORDER BY id").all() as Record<string, any>[];
  const turns = d.db.prepare("SELECT id, seller_id, started_at FROM sync_turns").all();
  return {
    mutations: rows.map((r) => ({
      table: r.table_name, operation: r.operation, row: JSON.parse(r.payload), ...(r.base ? { base: JSON.parse(r.base) } : {}),
      ...(r.turn_id ? { turn_id: r.turn_id, made_at: r.made_at } : {}),
    })),
    turns,
  };
}
