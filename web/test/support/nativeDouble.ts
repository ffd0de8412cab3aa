// A stand-in for the native core's SQL commands over a real SQLite database, following the core's
// rules: ":name" placeholders rewritten outside literals and comments, JSON values bound by type,
// row objects keyed in ascending name order, transactions rolled back at the first failing op.
import Database from "better-sqlite3";
import { vi } from "vitest";
import type { EventMessage, NativeBridge } from "../../src/native/bridge";
import { sqlFunctionModules } from "./sqlFunctions";

export function rewriteNamedParams(sql: string, params: Record<string, unknown>): { sql: string; values: unknown[] } {
  let out = "";
  const values: unknown[] = [];
  let i = 0;
  const n = sql.length;
  const isStart = (c: string | undefined) => c !== undefined && /[A-Za-z_]/.test(c);
  const isPart = (c: string | undefined) => c !== undefined && /[A-Za-z0-9_]/.test(c);
  while (i < n) {
    const c = sql[i]!;
    if (c === "'") {
      let j = i + 1;
      while (j < n) {
        if (sql[j] === "'") {
          if (sql[j + 1] === "'") {
            j += 2;
            continue;
          }
          break;
        }
        j += 1;
      }
      out += sql.slice(i, Math.min(j + 1, n));
      i = j + 1;
    } else if (c === "-" && sql[i + 1] === "-") {
      const end = sql.indexOf("\n", i);
      const stop = end === -1 ? n : end + 1;
      out += sql.slice(i, stop);
      i = stop;
    } else if (c === "/" && sql[i + 1] === "*") {
      const end = sql.indexOf("*/", i + 2);
      const stop = end === -1 ? n : end + 2;
      out += sql.slice(i, stop);
      i = stop;
    } else if (c === ":" && isStart(sql[i + 1])) {
      let j = i + 1;
      while (isPart(sql[j])) j += 1;
      const name = sql.slice(i + 1, j);
      out += "?";
      values.push(Object.prototype.hasOwnProperty.call(params, name) ? params[name] : null);
      i = j;
    } else {
      out += c;
      i += 1;
    }
  }
  return { sql: out, values };
}

function bindValue(v: unknown): unknown {
  if (v === null || v === undefined) return null;
  if (typeof v === "boolean") return v ? 1 : 0;
  if (typeof v === "number") return Number.isInteger(v) && Number.isSafeInteger(v) ? BigInt(v) : v;
  if (typeof v === "string") return v;
  return JSON.stringify(v);
}

function rowObject(row: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(row).sort()) {
    const v = row[key];
    if (v === null || typeof v === "string") out[key] = v;
    else if (typeof v === "bigint") out[key] = Number(v);
    else if (typeof v === "number") out[key] = Number.isFinite(v) ? v : null;
    else out[key] = null;
  }
  return out;
}

export interface NativeDouble {
  db: Database.Database;
  bridge: NativeBridge;
  calls: { cmd: string; args: unknown }[];
  /** Replace or add a command handler. */
  handlers: Map<string, (args: Record<string, unknown>) => unknown>;
  emitEvent(event: string, payload: unknown): void;
  close(): void;
}

const SYNC_TABLES_SQL = `
CREATE TABLE IF NOT EXISTS sync_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT, shop_id TEXT NOT NULL, table_name TEXT NOT NULL, operation TEXT NOT NULL,
  row_id TEXT NOT NULL, payload TEXT NOT NULL, known_updated_at TEXT, base TEXT, turn_id TEXT,
  status TEXT NOT NULL DEFAULT 'pending', attempt_count INTEGER NOT NULL DEFAULT 0,
  issue_type TEXT, last_error TEXT, server_row TEXT, conflict_fields TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));
CREATE TABLE IF NOT EXISTS sync_turns (id TEXT PRIMARY KEY, seller_id TEXT NOT NULL, started_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sync_meta (shop_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT, PRIMARY KEY (shop_id, key));
`;

const CATALOG_SQL = `
CREATE TABLE IF NOT EXISTS catalog_products (id TEXT PRIMARY KEY NOT NULL, brand_id TEXT NOT NULL,
  subcategory_id TEXT NOT NULL, name TEXT NOT NULL, normalized_name TEXT NOT NULL, slug TEXT NOT NULL UNIQUE,
  tags TEXT NOT NULL, last_updated_at TEXT NOT NULL);
CREATE VIRTUAL TABLE IF NOT EXISTS catalog_products_fts USING fts5(product_id, name,
  tokenize='unicode61 remove_diacritics 2', prefix='2 3 4');
CREATE TABLE IF NOT EXISTS _catalog_seed_lock (key TEXT PRIMARY KEY);
`;

// The core answers each command in a later turn of the page's event loop. Answered in the same turn,
// a file's commands ran as one stretch that never let the loop turn: on a loaded machine that held
// the worker past vitest's own 60 s limit on its calls to the runner ("Timeout calling onTaskUpdate"),
// and no test's time limit could fire. A test that fakes the timers settles the page's work by its
// clock, which moves no real turn on: there the answer comes at once, as before.
const nextTurn = (): Promise<void> | undefined => (vi.isFakeTimers() ? undefined : new Promise<void>((resolve) => setImmediate(resolve)));

export function createNativeDouble(path = ":memory:", label = "main"): NativeDouble {
  const db = new Database(path);
  for (const module of sqlFunctionModules()) db.loadExtension(module);
  db.pragma("journal_mode = WAL");
  const calls: { cmd: string; args: unknown }[] = [];
  const listeners = new Map<string, Set<(m: EventMessage<unknown>) => void>>();

  const run = (sql: string, params: Record<string, unknown>) => {
    const r = rewriteNamedParams(sql, params);
    return { sql: r.sql, values: r.values.map(bindValue) };
  };

  // Each of the core's connections keeps its last 100 prepared statements, so a read the page repeats
  // is not compiled again; the double keeps them too, so a repeated read costs here what it costs there.
  const prepared = new Map<string, Database.Statement>();
  const prepare = (sql: string): Database.Statement => {
    let stmt = prepared.get(sql);
    if (stmt) prepared.delete(sql);
    else stmt = db.prepare(sql);
    prepared.set(sql, stmt);
    if (prepared.size > 100) prepared.delete(prepared.keys().next().value!);
    return stmt;
  };

  const changes = () => Number((prepare("SELECT total_changes() AS n").get() as { n: number }).n);

  // Counts each statement's own changes: a SELECT or DDL adds nothing.
  const execute = (sql: string, params: Record<string, unknown>) => {
    const r = run(sql, params);
    const before = changes();
    const stmt = prepare(r.sql);
    if (stmt.reader) stmt.all(...r.values);
    else stmt.run(...r.values);
    return changes() - before;
  };

  const handlers = new Map<string, (args: Record<string, unknown>) => unknown>();
  handlers.set("query_local", (a) => {
    const r = run(String(a.sql), a.params as Record<string, unknown>);
    const stmt = prepare(r.sql);
    if (!stmt.reader) {
      stmt.run(...r.values);
      return [];
    }
    return (stmt.all(...r.values) as Record<string, unknown>[]).map(rowObject);
  });
  handlers.set("execute_local", (a) => ({ rowsAffected: execute(String(a.sql), a.params as Record<string, unknown>) }));
  handlers.set("execute_local_transaction", (a) => {
    const ops = a.ops as { sql: string; params?: Record<string, unknown> }[];
    db.exec("BEGIN");
    try {
      for (const op of ops) execute(op.sql, op.params ?? {});
      db.exec("COMMIT");
    } catch (e) {
      db.exec("ROLLBACK");
      throw e;
    }
    return null;
  });
  handlers.set("hydrate_catalog", () => {
    db.exec(CATALOG_SQL);
    return null;
  });
  handlers.set("sync_configure", () => {
    db.exec(SYNC_TABLES_SQL);
    return null;
  });
  handlers.set("db_use_user", () => false);

  const bridge: NativeBridge = {
    label,
    config: { apiBase: "http://127.0.0.1:8787" },
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const h = handlers.get(cmd);
      let answer: { ok: true; value: unknown } | { ok: false; error: string };
      try {
        if (!h) throw `Command ${cmd} not found`;
        answer = { ok: true, value: h((args ?? {}) as Record<string, unknown>) };
      } catch (e) {
        // The core answers failures with a plain display text.
        answer = { ok: false, error: e instanceof Error ? e.message : String(e) };
      }
      await nextTurn();
      if (!answer.ok) throw answer.error;
      return answer.value;
    },
    listen(event, cb) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(cb);
      return Promise.resolve(() => set.delete(cb));
    },
    emit: () => Promise.resolve(null),
    emitTo: () => Promise.resolve(null),
  };

  return {
    db,
    bridge,
    calls,
    handlers,
    emitEvent(event, payload) {
      let id = 0;
      for (const cb of listeners.get(event) ?? []) cb({ event, id: id++, payload });
    },
    close: () => db.close(),
  };
}
