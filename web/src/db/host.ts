import { invoke, type ExecOp, type Params, type Row } from "../native/bridge";
import { toNamedParams } from "./params";
import { SQLite } from "./registry";

export interface HostCalls {
  query(sql: string, params: Params): Promise<Row[]>;
  execute(sql: string, params: Params): Promise<void>;
  executeTx(ops: ExecOp[]): Promise<void>;
}

function asError(e: unknown): Error {
  if (e instanceof Error) return e;
  return new Error(typeof e === "string" ? e : String(e));
}

/** The native calls, with every plain-text rejection turned into an Error carrying that text. */
export const HostDbCalls: HostCalls = {
  async query(sql, params) {
    try {
      return await invoke("query_local", { sql, params });
    } catch (e) {
      throw asError(e);
    }
  },
  async execute(sql, params) {
    try {
      await invoke("execute_local", { sql, params });
    } catch (e) {
      throw asError(e);
    }
  },
  async executeTx(ops) {
    try {
      await invoke("execute_local_transaction", { ops });
    } catch (e) {
      throw asError(e);
    }
  },
};

export interface AdapterTx {
  execute(sql: string, values?: unknown[]): Promise<void>;
  query(sql: string, values?: unknown[]): Promise<Row[]>;
}

/** Positional-parameter access used by the write path and the sync lifecycle. */
export class HostDbAdapter {
  constructor(protected readonly calls: HostCalls = HostDbCalls) {}

  execute(sql: string, values: unknown[] = []): Promise<void> {
    const n = toNamedParams(sql, values);
    return this.calls.execute(n.sql, n.params);
  }

  query(sql: string, values: unknown[] = []): Promise<Row[]> {
    const n = toNamedParams(sql, values);
    return this.calls.query(n.sql, n.params);
  }

  async transaction(fn: (tx: AdapterTx) => Promise<void> | void): Promise<void> {
    const ops: ExecOp[] = [];
    await fn({
      execute: (sql, values = []) => {
        ops.push(toNamedParams(sql, values));
        return Promise.resolve();
      },
      query: (sql, values = []) => this.query(sql, values),
    });
    if (ops.length > 0) await this.calls.executeTx(ops);
  }
}

export type SqlArgs = unknown[] | Params | undefined;

export interface HostDb {
  query(sql: string, params?: SqlArgs): Promise<Row[]>;
  getAllAsync(sql: string, params?: SqlArgs): Promise<Row[]>;
  queryOne(sql: string, params?: SqlArgs): Promise<Row | null>;
  getFirstAsync(sql: string, params?: SqlArgs): Promise<Row | null>;
  execute(sql: string, params?: SqlArgs): Promise<void>;
  runAsync(sql: string, params?: SqlArgs): Promise<void>;
  withTransaction(fn: (tx: HostDb) => Promise<void> | void): Promise<void>;
  closeAsync(): Promise<void>;
}

function makeHostDb(calls: HostCalls, write: (sql: string, params: Params) => Promise<void>): HostDb {
  const read = (sql: string, params?: SqlArgs) => {
    const n = toNamedParams(sql, params);
    return calls.query(n.sql, n.params);
  };
  const first = async (sql: string, params?: SqlArgs) => (await read(sql, params))[0] ?? null;
  const exec = (sql: string, params?: SqlArgs) => {
    const n = toNamedParams(sql, params);
    return write(n.sql, n.params);
  };
  const db: HostDb = {
    query: read,
    getAllAsync: read,
    queryOne: first,
    getFirstAsync: first,
    execute: exec,
    runAsync: exec,
    async withTransaction(fn) {
      const queue: ExecOp[] = [];
      const twin = makeHostDb(calls, (sql, params) => {
        queue.push({ sql, params });
        return Promise.resolve();
      });
      await fn(twin);
      if (queue.length > 0) await calls.executeTx(queue);
    },
    closeAsync: () => Promise.resolve(),
  };
  return db;
}

export type HostSqliteDb = HostDb;

export function configureHostSqlite(calls: HostCalls = HostDbCalls): HostSqliteDb {
  const db = makeHostDb(calls, (sql, params) => calls.execute(sql, params));
  SQLite.configure(() => Promise.resolve(db), db);
  return db;
}
