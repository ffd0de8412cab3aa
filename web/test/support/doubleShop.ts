// A till's shop database beside the backend double's shop: the double's REST and sync calls for one
// shop, its tables downloaded into the local schema as the first sync does, and the push body the
// sync engine builds from the till's outbox.
import { expect } from "vitest";
import { SQLite } from "../../src/db/registry";
import type { DevServer } from "./backend";
import type { NativeDouble } from "./nativeDouble";

export type ShopApi = (path: string, body?: unknown) => Promise<any>;

/** Calls under /v1/shops/{shop}/ with the double, shop and token current at each call; anything but 200 fails the test. */
export function shopApi(dev: () => DevServer, shopId: () => string, token: () => string): ShopApi {
  return async (path, body) => {
    const res = await fetch(`${dev().url}/v1/shops/${shopId()}/${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { Authorization: `Bearer ${token()}`, "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    expect(res.status, path).toBe(200);
    return res.json();
  };
}

/** The double's rows of each table, stored locally as server rows (no outbox rows). */
export async function downloadTables(api: ShopApi, tables: readonly string[]): Promise<void> {
  const store = SQLite.getLocalStore();
  for (const table of tables) await store.applyServerRows(table, (await api(`sync/table?name=${table}&limit=1000`)).rows);
}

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

/**
 * One push of the till's pending outbox rows as the sync engine makes it, with the turns they name,
 * and each row's status from its result as the engine sets it (a refused push leaves them pending).
 * Answers the HTTP status.
 */
export async function pushPending(d: NativeDouble, dev: DevServer, shopId: string, token: string): Promise<number> {
  const rows = d.db.prepare("SELECT * FROM sync_outbox WHERE shop_id = ? AND status = 'pending' ORDER BY id").all(shopId) as Record<string, any>[];
  if (rows.length === 0) return 200;
  const turnIds = [...new Set(rows.map((r) => r.turn_id).filter((t) => typeof t === "string"))];
  const turns = turnIds.map((id) => d.db.prepare("SELECT id, seller_id, started_at FROM sync_turns WHERE id = ?").get(id));
  const mutations = rows.map((r) => ({
    table: r.table_name, operation: r.operation,
    ...(r.operation === "delete" ? { id: r.row_id } : { row: JSON.parse(r.payload) }),
    ...(r.base ? { base: JSON.parse(r.base) } : {}),
    ...(r.known_updated_at ? { known_updated_at: r.known_updated_at } : {}),
    ...(r.turn_id ? { turn_id: r.turn_id, made_at: r.created_at } : {}),
  }));
  const res = await fetch(`${dev.url}/v1/shops/${shopId}/sync/push`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ mutations, ...(turns.length ? { turns } : {}) }),
  });
  if (res.status !== 200) return res.status;
  const { results } = (await res.json()) as { results: Array<{ index: number; ok: boolean; error?: { code?: string } }> };
  const mark = d.db.prepare("UPDATE sync_outbox SET status = ? WHERE id = ?");
  for (const r of results) mark.run(r.ok ? "synced" : r.error?.code === "conflict" ? "conflict" : "failed", rows[r.index]!.id);
  return 200;
}
