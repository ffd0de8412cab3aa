// The one write path for shop data. Page thread only; one instance per page load, built by the boot
// once the schema is in place and the engine is configured. The column cache and the turn-columns flag
// live as long as the instance.
import type { AdapterTx, HostDbAdapter } from "../db/host";
import { localEventBus, localWriteBus } from "../db/buses";
import { quoteIdent } from "../db/params";
import type { Row } from "../native/bridge";
import { OutboxTurn } from "./outboxTurn";

export interface NetworkStatus {
  isOnline(): boolean;
  onOnline(cb: () => void): () => void;
  onOffline(cb: () => void): () => void;
}

export interface LocalStoreOptions {
  db: HostDbAdapter;
  network: NetworkStatus;
  apiBaseUrl: string;
  getAccessToken: () => Promise<string | null>;
  /** Without a server set every table counts as a server table. */
  serverTables?: readonly string[];
}

export type Payload = Record<string, unknown>;

export interface WriteRequest {
  shopId: string;
  tableName: string;
  operation: "upsert" | "delete";
  rowId: string;
  payload?: Payload;
  knownUpdatedAt?: string | null;
  /**
   * The caller made `rowId` just now (a random UUID), so the row is not read back before it is
   * written: it is inserted, and an id that did exist fails the insert and the whole transaction.
   */
  isNew?: boolean;
}

export interface Writer {
  write(request: WriteRequest): Promise<void>;
  /**
   * A statement run in the transaction at this point, before the writes made after it, whose failure
   * undoes the whole transaction: how a read that the writes were built on is made to hold when they
   * commit. It writes nothing and records no outbox row.
   */
  check(sql: string, values: unknown[]): Promise<void>;
}

/** What one batch has queued so far, by table and id: the row as the batch leaves it, or null when deleted. */
type Overlay = Map<string, Row | null>;

interface Batch {
  tx: AdapterTx;
  overlay: Overlay;
  tables: Set<string>;
  shops: Set<string>;
  turnColumnsQueued: boolean;
}

const NOT_DIFFED = new Set(["id", "created_at", "sync_seq", "updated_at"]);

/** A value as SQL gets it: absent becomes NULL, objects and arrays their JSON text. */
export function sqlValue(v: unknown): unknown {
  if (v === undefined || v === null) return null;
  if (typeof v === "object") return JSON.stringify(v);
  return v;
}

function compared(v: unknown): unknown {
  if (v === undefined || v === null) return null;
  if (v === true) return 1;
  if (v === false) return 0;
  if (typeof v === "object") return JSON.stringify(v);
  return v;
}

/** Equal when identical, or both present with the same text form: 5 equals "5", true equals 1. */
export function sameValue(next: unknown, stored: unknown): boolean {
  const a = compared(next);
  const b = stored === undefined ? null : stored;
  if (a === b) return true;
  return a !== null && b !== null && String(a) === String(b);
}

/** The outbox payload and base of an upsert, or null when nothing changed. */
export function diffRow(rowId: string, payload: Payload, current: Row | null, columns: ReadonlySet<string>): { payload: Payload; base: Payload } | null {
  if (!current) {
    const out: Payload = {};
    for (const [k, v] of Object.entries(payload)) if (k !== "sync_seq" && k !== "updated_at") out[k] = v;
    return { payload: out, base: {} };
  }
  const change: Payload = { id: rowId };
  const base: Payload = {};
  let any = false;
  for (const [k, v] of Object.entries(payload)) {
    if (NOT_DIFFED.has(k) || !columns.has(k)) continue;
    if (sameValue(v, current[k])) continue;
    change[k] = v;
    base[k] = current[k] ?? null;
    any = true;
  }
  return any ? { payload: change, base } : null;
}

export class LocalStore {
  readonly db: HostDbAdapter;
  readonly network: NetworkStatus;
  readonly apiBaseUrl: string;
  readonly getAccessToken: () => Promise<string | null>;
  private readonly serverTables: ReadonlySet<string> | null;
  private readonly columnCache = new Map<string, Set<string>>();
  private turnColumnsReady = false;

  constructor(options: LocalStoreOptions) {
    this.db = options.db;
    this.network = options.network;
    this.apiBaseUrl = options.apiBaseUrl;
    this.getAccessToken = options.getAccessToken;
    this.serverTables = options.serverTables ? new Set(options.serverTables) : null;
  }

  isServerTable(table: string): boolean {
    return this.serverTables === null || this.serverTables.has(table);
  }

  async write(request: WriteRequest): Promise<void> {
    await this.transaction((w) => w.write(request));
  }

  /** Every write made through the writer commits as one native transaction after the callback returns. */
  async transaction(fn: (writer: Writer) => Promise<void> | void): Promise<void> {
    let batch: Batch | null = null;
    await this.db.transaction(async (tx) => {
      const b: Batch = { tx, overlay: new Map(), tables: new Set(), shops: new Set(), turnColumnsQueued: false };
      batch = b;
      await fn({ write: (r) => this.writeIn(b, r), check: (sql, values) => tx.execute(sql, values) });
    });
    const done = batch as Batch | null;
    if (!done) return;
    if (done.turnColumnsQueued) this.turnColumnsReady = true;
    for (const t of done.tables) localEventBus.emit(t);
    for (const s of done.shops) localWriteBus.signal(s);
  }

  /** Rows the REST API returned, stored without an outbox row or a push signal. */
  async applyServerRows(tableName: string, rows: Row[]): Promise<void> {
    if (!rows || rows.length === 0) return;
    const table = quoteIdent(tableName);
    const columns = await this.columns(tableName);
    if (columns.size === 0) return;
    let wrote = false;
    await this.db.transaction(async (tx) => {
      for (const row of rows) {
        const keys = Object.keys(row).filter((k) => columns.has(k));
        if (keys.length === 0) continue;
        const cols = keys.map(quoteIdent);
        const values = keys.map((k) => sqlValue(row[k]));
        const marks = keys.map(() => "?").join(", ");
        const rest = keys.filter((k) => k !== "id" && k !== "created_at");
        let sql: string;
        if (rest.length === 0) {
          sql = `INSERT OR IGNORE INTO ${table} (${cols.join(", ")}) VALUES (${marks})`;
        } else {
          const sets = rest.map((k) => `${quoteIdent(k)} = excluded.${quoteIdent(k)}`).join(", ");
          const guard = keys.includes("updated_at")
            ? ` WHERE excluded."updated_at" > ${table}."updated_at" OR ${table}."updated_at" IS NULL`
            : "";
          sql = `INSERT INTO ${table} (${cols.join(", ")}) VALUES (${marks}) ON CONFLICT ("id") DO UPDATE SET ${sets}${guard}`;
        }
        await tx.execute(sql, values);
        wrote = true;
      }
    });
    if (wrote) localEventBus.emit(tableName);
  }

  private async columns(tableName: string): Promise<Set<string>> {
    let set = this.columnCache.get(tableName);
    if (!set) {
      const rows = await this.db.query("SELECT name FROM pragma_table_info(?)", [tableName]);
      set = new Set(rows.map((r) => String(r.name)));
      // A table that is not there yet may be created later in the page's life; keep asking.
      if (set.size > 0) this.columnCache.set(tableName, set);
    }
    return set;
  }

  /** The row as this batch sees it: what the batch queued for it, else the committed row. */
  private async currentRow(b: Batch, table: string, tableName: string, rowId: string): Promise<Row | null> {
    const key = `${tableName}\u0000${rowId}`;
    if (b.overlay.has(key)) return b.overlay.get(key) ?? null;
    const rows = await b.tx.query(`SELECT * FROM ${table} WHERE "id" = ?`, [rowId]);
    return rows[0] ?? null;
  }

  private async writeIn(b: Batch, r: WriteRequest): Promise<void> {
    const table = quoteIdent(r.tableName);
    const server = this.isServerTable(r.tableName);
    const columns = await this.columns(r.tableName);
    if (columns.size === 0) throw new Error(`LocalStore.write: no local table "${r.tableName}"`);
    if (typeof r.rowId !== "string" || r.rowId === "") {
      throw new Error(`LocalStore.write: rowId is required (${r.operation} on "${r.tableName}")`);
    }
    if (server) OutboxTurn.forWrite();
    const key = `${r.tableName}\u0000${r.rowId}`;
    const payload = r.payload ?? {};
    let outbox: { payload: Payload; base: Payload | null } | null = null;

    if (r.operation === "delete") {
      await b.tx.execute(`DELETE FROM ${table} WHERE "id" = ?`, [r.rowId]);
      b.overlay.set(key, null);
      if (server) outbox = { payload, base: null };
    } else {
      const keys = Object.keys(payload);
      if (keys.length === 0) throw new Error("upsert payload must have at least one column");
      for (const k of keys) quoteIdent(k);
      const current = r.isNew && !b.overlay.has(key) ? null : await this.currentRow(b, table, r.tableName, r.rowId);
      if (server) outbox = diffRow(r.rowId, payload, current, columns);
      if (current) {
        const sets = keys.filter((k) => k !== "id");
        if (sets.length > 0) {
          await b.tx.execute(`UPDATE ${table} SET ${sets.map((k) => `${quoteIdent(k)} = ?`).join(", ")} WHERE "id" = ?`, [
            ...sets.map((k) => sqlValue(payload[k])),
            r.rowId,
          ]);
        }
      } else {
        const row: Payload = "id" in payload ? payload : { id: r.rowId, ...payload };
        const cols = Object.keys(row);
        await b.tx.execute(`INSERT INTO ${table} (${cols.map(quoteIdent).join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`, cols.map((k) => sqlValue(row[k])));
      }
      const after: Record<string, unknown> = { ...(current ?? {}) };
      for (const k of keys) if (columns.has(k)) after[k] = compared(payload[k]);
      if (!current && !("id" in payload)) after.id = r.rowId;
      b.overlay.set(key, after as Row);
    }

    b.tables.add(r.tableName);
    if (!outbox) return;
    await this.appendOutbox(b, r, outbox.payload, outbox.base);
    b.shops.add(r.shopId);
  }

  private async appendOutbox(b: Batch, r: WriteRequest, payload: Payload, base: Payload | null): Promise<void> {
    const turn = OutboxTurn.forWrite();
    const values = [r.shopId, r.tableName, r.operation, r.rowId, JSON.stringify(payload), r.knownUpdatedAt ?? null, base === null ? null : JSON.stringify(base)];
    if (!turn) {
      await b.tx.execute(
        "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, known_updated_at, base) VALUES (?, ?, ?, ?, ?, ?, ?)",
        values,
      );
      return;
    }
    if (!this.turnColumnsReady && !b.turnColumnsQueued) {
      const cols = await b.tx.query("SELECT name FROM pragma_table_info('sync_outbox')");
      if (!cols.some((c) => c.name === "turn_id")) await b.tx.execute('ALTER TABLE sync_outbox ADD COLUMN "turn_id" TEXT');
      await b.tx.execute(
        'CREATE TABLE IF NOT EXISTS sync_turns ("id" TEXT PRIMARY KEY, "seller_id" TEXT NOT NULL, "started_at" TEXT NOT NULL)',
      );
      b.turnColumnsQueued = true;
    }
    await b.tx.execute("INSERT OR IGNORE INTO sync_turns (id, seller_id, started_at) VALUES (?, ?, ?)", [turn.id, turn.sellerId, turn.startedAt]);
    await b.tx.execute(
      "INSERT INTO sync_outbox (shop_id, table_name, operation, row_id, payload, known_updated_at, base, turn_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      [...values, turn.id],
    );
  }
}

/** The till's network is always reported as online: the sync engine decides when it is not. */
export const ALWAYS_ONLINE: NetworkStatus = {
  isOnline: () => true,
  onOnline: () => () => {},
  onOffline: () => () => {},
};
