import { invoke, type ExecOp, type Params, type Row } from "../native/bridge";
import { normaliseParams, toNamedParams } from "./params";

export interface TxCollector {
  execute(sql: string, params?: Params): Promise<{ rowsAffected: number }>;
  query(sql: string, params?: Params): Promise<Row[]>;
}

/** Direct wrappers of the native SQL commands; a failing command rejects with its error text. */
export const LocalDb = {
  query(sql: string, params: Params = {}): Promise<Row[]> {
    return invoke("query_local", { sql, params: normaliseParams(params) });
  },

  async queryOne(sql: string, params: Params = {}): Promise<Row | null> {
    const rows = await LocalDb.query(sql, params);
    return rows[0] ?? null;
  },

  execute(sql: string, params: Params = {}): Promise<{ rowsAffected: number }> {
    return invoke("execute_local", { sql, params: normaliseParams(params) });
  },

  // Writes are only collected; reads inside fn run at once and do not see them.
  async withTransaction(fn: (tx: TxCollector) => Promise<void> | void): Promise<void> {
    const ops: ExecOp[] = [];
    await fn({
      execute(sql, params = {}) {
        ops.push({ sql, params: normaliseParams(params) });
        return Promise.resolve({ rowsAffected: 0 });
      },
      query: (sql, params = {}) => LocalDb.query(sql, params),
    });
    if (ops.length > 0) await invoke("execute_local_transaction", { ops });
  },

  transaction(ops: { sql: string; params?: Params }[]): Promise<null> {
    return invoke("execute_local_transaction", {
      ops: ops.map((op) => ({ sql: op.sql, params: normaliseParams(op.params) })),
    });
  },

  useUser(userId: string): Promise<boolean> {
    return invoke("db_use_user", { userId });
  },

  getAllAsync(sql: string, values: unknown[] = []): Promise<Row[]> {
    const named = toNamedParams(sql, values);
    return LocalDb.query(named.sql, named.params);
  },
};
