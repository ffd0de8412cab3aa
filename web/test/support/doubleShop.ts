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
