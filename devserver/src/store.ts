// Shop state and its change log, in one SQLite database.
//
// Rows are kept as JSON per (table, id), so the set of tables is data (see tables.ts) and no table
// name is ever written into SQL. Every accepted write takes the next tick of one counter: the tick
// gives the change its id (the delta cursor), its LSN and the rows' sync_seq, so all three grow together.

import Database from "better-sqlite3";
import { formatLsn, lsnKey } from "./lsn.js";
import type { TableDef } from "./tables.js";

export type Row = Record<string, unknown>;
export type ChangeEvent = "INSERT" | "UPDATE" | "DELETE";

export interface Change {
  id: number;
  lsn: string;
  shopId: string;
  table: string;
  event: ChangeEvent;
  row: Row | null;
  oldRow: Row | null;
}

/** A change as the sync protocol carries it. */
export interface SyncEvent {
  event: string;
  table: string;
  row: Row | null;
  old_row: Row | null;
  lsn: string;
  shop_id: string;
}

export function toSyncEvent(c: Change): SyncEvent {
  return { event: c.event, table: c.table, row: c.row, old_row: c.oldRow, lsn: c.lsn, shop_id: c.shopId };
}

export interface Seed {
  tables: Record<string, Row[]>;
}

export interface StoreOptions {
  tables: TableDef[];
  seed: Seed;
  /** LSN of the seeded state; later writes count up from it. */
  lsnStart: bigint;
  /** Change ids are idBase + tick, so a cursor from another run of the server is recognisably foreign. */
  idBase: number;
  /** Clock for row timestamps; tests may pin it. */
  now?: () => Date;
  /**
   * The database file; none keeps everything in memory. A file that already holds a shop is opened
   * as it is: its rows and positions continue, and the seed and the start given here are not used.
   */
  file?: string;
}

export interface Tick {
  id: number;
  lsn: string;
  lsnValue: bigint;
}

/** LSN distance between two consecutive ticks. */
const LSN_STEP = 0x28n;

export class Store {
  readonly db: Database.Database;
  readonly tables: Map<string, TableDef>;
  private readonly seed: Seed;
  private lsnStart: bigint;
  private idBase: number;
  private readonly now: () => Date;
  private tickNo = 0;
  private last!: Tick;
  /** Oldest position the change log still answers from: the seed's or the last reset's. */
  private floor!: Tick;
  private listeners: Array<(changes: Change[]) => void> = [];
  private finishers: Array<(w: Writer, changes: Change[]) => void> = [];

  constructor(opts: StoreOptions) {
    this.tables = new Map(opts.tables.map((t) => [t.name, t]));
    this.seed = opts.seed;
    this.lsnStart = opts.lsnStart;
    this.idBase = opts.idBase;
    this.now = opts.now ?? (() => new Date());
    if (opts.file) {
      this.db = new Database(opts.file);
      // WAL with a sync at every commit: a write is on the disk before its answer goes out, so
      // neither a killed double nor a machine that loses power forgets a write it acknowledged.
      this.db.pragma("journal_mode = WAL");
      this.db.pragma("synchronous = FULL");
    } else {
      this.db = new Database(":memory:");
      this.db.pragma("journal_mode = MEMORY");
    }
    this.db.exec(`
      CREATE TABLE IF NOT EXISTS rows (
        tbl TEXT NOT NULL, id TEXT NOT NULL, shop_id TEXT, data TEXT NOT NULL,
        PRIMARY KEY (tbl, id)) WITHOUT ROWID;
      -- A stock key's ledger and batches are read for every movement (sales, counts, corrections).
      CREATE INDEX IF NOT EXISTS rows_by_item ON rows (tbl, shop_id, json_extract(data, '$.item_id'));
      CREATE TABLE IF NOT EXISTS changes (
        id INTEGER PRIMARY KEY, lsn TEXT NOT NULL, lsn_key TEXT NOT NULL, shop_id TEXT NOT NULL,
        tbl TEXT NOT NULL, event TEXT NOT NULL, row TEXT, old_row TEXT);
      CREATE INDEX IF NOT EXISTS changes_by_shop ON changes (shop_id, id);
      CREATE TABLE IF NOT EXISTS turns (id TEXT PRIMARY KEY, shop_id TEXT NOT NULL, seller_id TEXT, started_at TEXT);
      -- Which batches each stock movement took units from (qty > 0) or put units back into (qty < 0),
      -- so that units coming back go where they came from. The server's own bookkeeping: never sent.
      CREATE TABLE IF NOT EXISTS batch_draws (seq INTEGER PRIMARY KEY, ledger_id TEXT NOT NULL, batch_id TEXT NOT NULL, qty REAL NOT NULL);
      CREATE INDEX IF NOT EXISTS batch_draws_by_ledger ON batch_draws (ledger_id);
      -- The log's positions, written in the same transaction as every change, so a reopened file
      -- goes on counting where it stopped and a till's stored position stays known.
      CREATE TABLE IF NOT EXISTS positions (one INTEGER PRIMARY KEY CHECK (one = 1), data TEXT NOT NULL);
    `);
    const kept = this.db.prepare("SELECT data FROM positions").get() as { data: string } | undefined;
    if (kept) this.restorePositions(JSON.parse(kept.data) as KeptPositions);
    else this.loadSeed();
  }

  private keepPositions(): void {
    const tick = (t: Tick) => ({ id: t.id, lsn: t.lsn, lsnValue: t.lsnValue.toString() });
    const data: KeptPositions = {
      lsnStart: this.lsnStart.toString(), idBase: this.idBase, tickNo: this.tickNo, last: tick(this.last), floor: tick(this.floor),
    };
    this.db.prepare("INSERT INTO positions (one, data) VALUES (1, ?) ON CONFLICT(one) DO UPDATE SET data = excluded.data").run(JSON.stringify(data));
  }

  private restorePositions(p: KeptPositions): void {
    const tick = (t: KeptPositions["last"]): Tick => ({ id: t.id, lsn: t.lsn, lsnValue: BigInt(t.lsnValue) });
    this.lsnStart = BigInt(p.lsnStart);
    this.idBase = p.idBase;
    this.tickNo = p.tickNo;
    this.last = tick(p.last);
    this.floor = tick(p.floor);
  }

  onCommit(fn: (changes: Change[]) => void): void {
    this.listeners.push(fn);
  }

  /** `fn` runs inside every write just before it commits, and may add rows of its own to it. */
  beforeCommit(fn: (w: Writer, changes: Change[]) => void): void {
    this.finishers.push(fn);
  }

  get currentLsn(): string {
    return this.last.lsn;
  }

  get currentTick(): Tick {
    return this.last;
  }

  get floorTick(): Tick {
    return this.floor;
  }

  nowIso(): string {
    return this.now().toISOString();
  }

  /** Puts the seeded data back. The log restarts empty at a new floor; positions keep counting up. */
  reset(): void {
    this.db.transaction(() => {
      this.db.exec("DELETE FROM rows; DELETE FROM changes; DELETE FROM turns; DELETE FROM batch_draws;");
      this.loadSeed();
    })();
  }

  private nextTick(): Tick {
    this.tickNo += 1;
    const lsnValue = this.lsnStart + BigInt(this.tickNo - 1) * LSN_STEP;
    return { id: this.idBase + this.tickNo, lsn: formatLsn(lsnValue), lsnValue };
  }

  private loadSeed(): void {
    const t = this.nextTick();
    const stamp = this.nowIso();
    const insert = this.db.prepare("INSERT INTO rows (tbl, id, shop_id, data) VALUES (?, ?, ?, ?)");
    this.db.transaction(() => {
      for (const [name, rows] of Object.entries(this.seed.tables)) {
        const def = this.tables.get(name);
        if (!def) throw new Error(`seed: unknown table ${name}`);
        for (const src of rows) {
          const row: Row = { ...src };
          if (def.columns.includes("sync_seq")) row.sync_seq = t.id;
          if (def.columns.includes("created_at") && row.created_at == null) row.created_at = stamp;
          if (def.columns.includes("updated_at") && row.updated_at == null) row.updated_at = stamp;
          // A seeded movement happened, and was confirmed, when the shop was seeded, as a written one is.
          if (name === "stock_ledger") {
            row.occurred_at ??= stamp;
            row.made_at ??= stamp;
          }
          insert.run(name, String(row.id), scopeOf(name, row), JSON.stringify(row));
        }
      }
      this.last = t;
      this.floor = t;
      this.keepPositions();
    })();
  }

  table(name: string): TableDef | undefined {
    return this.tables.get(name);
  }

  getRow(table: string, id: string): Row | null {
    const r = this.db.prepare("SELECT data FROM rows WHERE tbl = ? AND id = ?").get(table, id) as
      | { data: string }
      | undefined;
    return r ? (JSON.parse(r.data) as Row) : null;
  }

  /**
   * Up to `limit` rows of one table visible to a shop (its own and shared ones), in id order, after a
   * given id, as their stored JSON texts joined with ","; with the last row's id and whether more rows
   * follow. The text comes out of SQLite as bytes and is never made into JavaScript values.
   */
  pageRowsJson(table: string, shopId: string, afterId: string, limit: number): { json: Buffer; lastId: string | null; more: boolean } {
    // The ordered subquery feeds group_concat in id order; an ORDER BY inside the aggregate would sort
    // the page a second time.
    const page = this.db
      .prepare(
        "SELECT CAST(group_concat(data, ',') AS BLOB) AS json, max(id) AS lastId FROM (" +
          "SELECT id, data FROM rows WHERE tbl = ? AND (shop_id IS NULL OR shop_id = ?) AND id > ? ORDER BY id LIMIT ?)",
      )
      .get(table, shopId, afterId, limit) as { json: Buffer | null; lastId: string | null };
    const more =
      page.lastId !== null &&
      this.db
        .prepare("SELECT 1 FROM rows WHERE tbl = ? AND (shop_id IS NULL OR shop_id = ?) AND id > ? LIMIT 1")
        .get(table, shopId, page.lastId) !== undefined;
    return { json: page.json ?? Buffer.alloc(0), lastId: page.lastId, more };
  }

  /** Every row of a table, whatever shop it belongs to, in id order. */
  allRows(table: string): Row[] {
    const rows = this.db.prepare("SELECT data FROM rows WHERE tbl = ? ORDER BY id").all(table) as Array<{ data: string }>;
    return rows.map((r) => JSON.parse(r.data) as Row);
  }

  countRows(table: string, shopId: string): number {
    const r = this.db
      .prepare("SELECT COUNT(*) AS n FROM rows WHERE tbl = ? AND (shop_id IS NULL OR shop_id = ?)")
      .get(table, shopId) as { n: number };
    return r.n;
  }

  changesAfterLsn(shopId: string, after: bigint, limit: number): Change[] {
    const rows = this.db
      .prepare("SELECT * FROM changes WHERE shop_id = ? AND lsn_key > ? ORDER BY id LIMIT ?")
      .all(shopId, lsnKey(after), limit) as ChangeRecord[];
    return rows.map(fromRecord);
  }

  changesAfterId(shopId: string, afterId: number, limit: number): Change[] {
    const rows = this.db
      .prepare("SELECT * FROM changes WHERE shop_id = ? AND id > ? ORDER BY id LIMIT ?")
      .all(shopId, afterId, limit) as ChangeRecord[];
    return rows.map(fromRecord);
  }

  /** The shop's owner and its active members may use it. */
  /** Principals that are not people (paired tills), each allowed exactly one shop. */
  readonly principalShops = new Map<string, string>();

  canAccess(userId: string, shopId: string): boolean {
    const shop = this.getRow("shops", shopId);
    if (!shop || shop.deleted_at != null) return false;
    const pinned = this.principalShops.get(userId);
    if (pinned !== undefined) return pinned === shopId;
    if (shop.owner_id === userId) return true;
    const member = this.db
      .prepare(
        `SELECT 1 FROM rows WHERE tbl = 'shop_members' AND shop_id = ?
           AND json_extract(data, '$.user_id') = ?
           AND COALESCE(json_extract(data, '$.is_active'), 1) NOT IN (0, 'false')
           AND json_extract(data, '$.deleted_at') IS NULL`,
      )
      .get(shopId, userId);
    return member !== undefined;
  }

  shopsOf(userId: string): string[] {
    return this.allRows("shops").map((s) => String(s.id)).filter((id) => this.canAccess(userId, id));
  }

  /**
   * A turn a till names in a push: stored only when no shop holds its id yet, so a push never renames
   * a turn the server knows, this shop's or another's.
   */
  notePushedTurn(shopId: string, turn: { id: string; seller_id?: unknown; started_at?: unknown }): void {
    this.db
      .prepare("INSERT INTO turns (id, shop_id, seller_id, started_at) VALUES (?, ?, ?, ?) ON CONFLICT(id) DO NOTHING")
      .run(turn.id, shopId, str(turn.seller_id), str(turn.started_at));
  }

  saveTurn(shopId: string, turn: { id: string; seller_id?: unknown; started_at?: unknown }): void {
    this.db
      .prepare(
        "INSERT INTO turns (id, shop_id, seller_id, started_at) VALUES (?, ?, ?, ?) " +
          "ON CONFLICT(id) DO UPDATE SET seller_id = excluded.seller_id, started_at = excluded.started_at",
      )
      .run(turn.id, shopId, str(turn.seller_id), str(turn.started_at));
  }

  turns(shopId: string): Array<{ id: string; seller_id: string | null; started_at: string | null }> {
    return this.db
      .prepare("SELECT id, seller_id, started_at FROM turns WHERE shop_id = ? ORDER BY id")
      .all(shopId) as Array<{ id: string; seller_id: string | null; started_at: string | null }>;
  }

  /** Notes, inside the write that moves them, units a movement took from a batch (or, negative, put back). */
  noteBatchDraw(ledgerId: string, batchId: string, qty: number): void {
    this.db.prepare("INSERT INTO batch_draws (ledger_id, batch_id, qty) VALUES (?, ?, ?)").run(ledgerId, batchId, qty);
  }

  /** What the given movements took from and put back into batches, in the order it happened. */
  batchDraws(ledgerIds: readonly string[]): Array<{ seq: number; ledger_id: string; batch_id: string; qty: number }> {
    if (ledgerIds.length === 0) return [];
    return this.db
      .prepare("SELECT seq, ledger_id, batch_id, qty FROM batch_draws WHERE ledger_id IN (SELECT value FROM json_each(?)) ORDER BY seq")
      .all(JSON.stringify(ledgerIds)) as Array<{ seq: number; ledger_id: string; batch_id: string; qty: number }>;
  }

  /**
   * Runs `fn` in one transaction under one new tick; every write it makes through the given writer
   * shares that tick's LSN. Listeners hear of the changes after the commit. A writer that makes no
   * change gives the tick back, so only accepted writes advance the log.
   */
  write<T>(shopId: string, fn: (w: Writer) => T): { value: T; changes: Change[] } {
    const saved = this.tickNo;
    const before = this.last;
    const tick = this.nextTick();
    const changes: Change[] = [];
    const w = new Writer(this, shopId, tick, changes);
    let value: T;
    try {
      value = this.db.transaction(() => {
        const v = fn(w);
        if (changes.length > 0) for (const f of this.finishers) f(w, [...changes]);
        // Each change needs its own id for the delta cursor; they share the LSN of the tick.
        changes.forEach((c, i) => {
          c.id = tick.id + i;
          this.db
            .prepare(
              "INSERT INTO changes (id, lsn, lsn_key, shop_id, tbl, event, row, old_row) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            )
            .run(c.id, c.lsn, lsnKey(tick.lsnValue), c.shopId, c.table, c.event, json(c.row), json(c.oldRow));
        });
        if (changes.length > 0) {
          // Keep ids unique when one tick held several changes.
          this.tickNo = saved + changes.length;
          this.last = { ...tick, id: tick.id + changes.length - 1 };
          this.keepPositions();
        }
        return v;
      })();
    } catch (e) {
      this.tickNo = saved;
      this.last = before;
      throw e;
    }
    if (changes.length === 0) {
      this.tickNo = saved;
      return { value, changes };
    }
    for (const l of this.listeners) l(changes);
    return { value, changes };
  }

  /** Internal to Writer. */
  putRowRaw(table: string, row: Row): void {
    this.db
      .prepare(
        "INSERT INTO rows (tbl, id, shop_id, data) VALUES (?, ?, ?, ?) " +
          "ON CONFLICT(tbl, id) DO UPDATE SET shop_id = excluded.shop_id, data = excluded.data",
      )
      .run(table, String(row.id), scopeOf(table, row), JSON.stringify(row));
  }

  /** Internal to Writer. */
  deleteRowRaw(table: string, id: string): void {
    this.db.prepare("DELETE FROM rows WHERE tbl = ? AND id = ?").run(table, id);
  }
}

/** The write side of one transaction: stamps rows and records each change. */
export class Writer {
  constructor(
    private readonly store: Store,
    readonly shopId: string,
    private readonly tick: Tick,
    private readonly changes: Change[],
  ) {}

  /** Writes the merged row; the caller has already kept only the table's columns. */
  upsert(table: string, values: Row): Row {
    const def = this.store.table(table);
    if (!def) throw new Error(`unknown table ${table}`);
    const id = String(values.id);
    const old = this.store.getRow(table, id);
    const row: Row = { ...(old ?? {}), ...values, id };
    const has = (c: string) => def.columns.includes(c);
    let stamp = this.store.nowIso();
    // Two writes within one millisecond must still leave different updated_at values, or a till
    // holding the first could not be told apart from one holding the second.
    const before = typeof old?.updated_at === "string" ? Date.parse(old.updated_at) : NaN;
    if (Number.isFinite(before) && Date.parse(stamp) <= before) stamp = new Date(before + 1).toISOString();
    if (has("shop_id") && row.shop_id == null && table !== "shops") row.shop_id = this.shopId;
    if (has("created_at")) row.created_at = old?.created_at ?? values.created_at ?? stamp;
    if (has("updated_at")) row.updated_at = stamp;
    // The id this change will get; several changes in one tick are numbered in order.
    if (has("sync_seq")) row.sync_seq = this.tick.id + this.changes.length;
    this.store.putRowRaw(table, row);
    this.record(table, old ? "UPDATE" : "INSERT", row, old);
    return row;
  }

  /** Removes the row; false when there was none. */
  delete(table: string, id: string): boolean {
    const old = this.store.getRow(table, id);
    if (!old) return false;
    this.store.deleteRowRaw(table, id);
    this.record(table, "DELETE", null, old);
    return true;
  }

  private record(table: string, event: ChangeEvent, row: Row | null, oldRow: Row | null): void {
    this.changes.push({ id: 0, lsn: this.tick.lsn, shopId: this.shopId, table, event, row, oldRow });
  }
}

interface KeptPositions {
  lsnStart: string;
  idBase: number;
  tickNo: number;
  last: { id: number; lsn: string; lsnValue: string };
  floor: { id: number; lsn: string; lsnValue: string };
}

interface ChangeRecord {
  id: number;
  lsn: string;
  shop_id: string;
  tbl: string;
  event: ChangeEvent;
  row: string | null;
  old_row: string | null;
}

function fromRecord(r: ChangeRecord): Change {
  return {
    id: r.id,
    lsn: r.lsn,
    shopId: r.shop_id,
    table: r.tbl,
    event: r.event,
    row: r.row === null ? null : (JSON.parse(r.row) as Row),
    oldRow: r.old_row === null ? null : (JSON.parse(r.old_row) as Row),
  };
}

/** The shop a row belongs to (null: shared by every shop); a shop's own row belongs to itself. */
function scopeOf(table: string, row: Row): string | null {
  const v = table === "shops" ? row.id : row.shop_id;
  return v == null ? null : String(v);
}

function json(v: unknown): string | null {
  return v === null || v === undefined ? null : JSON.stringify(v);
}

function str(v: unknown): string | null {
  return typeof v === "string" ? v : null;
}
