// The four sync endpoints under /v1/shops/{shop}/sync/: info, table, delta and push.

import { createHash } from "node:crypto";
import { normalBarcode, takenByText } from "./barcodeForm.js";
import { ApiFail, RawJson } from "./http.js";
import { parseLsn } from "./lsn.js";
import { PushActors } from "./pushActor.js";
import { pushRefusal, type PushedChange } from "./pushRights.js";
import { serverColumns } from "./saleEffects.js";
import type { DevServer } from "./server.js";
import { toSyncEvent, type Row, type Store, type SyncEvent } from "./store.js";
import { tooLongName } from "./textLimits.js";

const TABLE_PAGE_MAX = 1000;
const DELTA_PAGE_MAX = 1000;
const DELTA_PAGE_DEFAULT = 500;

function limitOf(q: URLSearchParams, dflt: number, max: number): number {
  const raw = q.get("limit");
  if (raw === null) return dflt;
  if (!/^\d+$/.test(raw) || Number(raw) < 1) throw new ApiFail(400, "bad_request", "limit must be a positive integer");
  return Math.min(Number(raw), max);
}

export function info(store: Store, shopId: string): unknown {
  return {
    current_lsn: store.currentLsn,
    tables: [...store.tables.values()].map((t) => ({ name: t.name, row_count: store.countRows(t.name, shopId) })),
  };
}

// Cursors are opaque to the till; this one carries the last id of the page.
const CURSOR_PREFIX = "c1.";

function encodeCursor(lastId: string): string {
  return CURSOR_PREFIX + Buffer.from(lastId, "utf8").toString("base64url");
}

function decodeCursor(c: string): string {
  if (!c.startsWith(CURSOR_PREFIX)) throw new ApiFail(400, "invalid_cursor", "Cursor not recognised");
  const body = c.slice(CURSOR_PREFIX.length);
  if (!/^[A-Za-z0-9_-]+$/.test(body)) throw new ApiFail(400, "invalid_cursor", "Cursor not recognised");
  return Buffer.from(body, "base64url").toString("utf8");
}

/** Rows go out as the store keeps their JSON text: a page of a large table is never parsed again. */
export function table(store: Store, shopId: string, q: URLSearchParams): RawJson {
  const name = q.get("name");
  if (!name) throw new ApiFail(400, "bad_request", "name is required");
  if (!store.table(name)) throw new ApiFail(404, "not_found", `Table ${name} is not offered`);
  const limit = limitOf(q, TABLE_PAGE_MAX, TABLE_PAGE_MAX);
  const cursor = q.get("cursor");
  const after = cursor ? decodeCursor(cursor) : "";
  const page = store.pageRowsJson(name, shopId, after, limit);
  const next = page.more && page.lastId !== null ? encodeCursor(page.lastId) : "";
  return new RawJson(
    Buffer.concat([
      Buffer.from('{"rows":['),
      page.json,
      Buffer.from(`],"next_cursor":${JSON.stringify(next)},"has_more":${page.more}}`),
    ]),
  );
}

function refreshPage(store: Store, shopId: string): unknown {
  const ev: SyncEvent = { event: "REFRESH", table: "", row: null, old_row: null, lsn: store.currentLsn, shop_id: shopId };
  return { events: [ev], next_after_id: 0, has_more: false };
}

/**
 * Changes after a position: the first page by LSN ("from_lsn"), the following ones by change id
 * ("after_id"). A position the log cannot answer from (unreadable, older than the log's floor, or
 * beyond its head, as after a reset or a restart) is answered with a REFRESH event: the till must
 * download the shop again.
 */
export function delta(store: Store, shopId: string, q: URLSearchParams): unknown {
  const limit = limitOf(q, DELTA_PAGE_DEFAULT, DELTA_PAGE_MAX);
  const afterRaw = q.get("after_id");
  const fromRaw = q.get("from_lsn");
  let changes;
  if (afterRaw !== null) {
    if (!/^\d+$/.test(afterRaw)) throw new ApiFail(400, "bad_request", "after_id must be a non-negative integer");
    const afterId = Number(afterRaw);
    if (afterId < store.floorTick.id || afterId > store.currentTick.id) return refreshPage(store, shopId);
    changes = store.changesAfterId(shopId, afterId, limit + 1);
  } else if (fromRaw !== null) {
    const from = parseLsn(fromRaw);
    if (from === null || from < store.floorTick.lsnValue || from > store.currentTick.lsnValue) {
      return refreshPage(store, shopId);
    }
    changes = store.changesAfterLsn(shopId, from, limit + 1);
  } else {
    throw new ApiFail(400, "bad_request", "from_lsn or after_id is required");
  }
  const hasMore = changes.length > limit;
  const page = hasMore ? changes.slice(0, limit) : changes;
  return {
    events: page.map(toSyncEvent),
    next_after_id: page.length ? page[page.length - 1].id : 0,
    has_more: hasMore,
  };
}

interface PushError {
  code: string;
  message?: string;
  conflict_fields?: string[];
  server_row?: unknown;
}
interface PushResult {
  index: number;
  ok: boolean;
  error?: PushError;
}

// Values compare as the till's write path compares them: booleans as 1/0, objects as JSON text,
// and two non-null values as equal when their text forms are.
function norm(v: unknown): unknown {
  if (v === undefined || v === null) return null;
  if (typeof v === "boolean") return v ? 1 : 0;
  if (typeof v === "object") return JSON.stringify(v);
  return v;
}

export function sameValue(a: unknown, b: unknown): boolean {
  const x = norm(a);
  const y = norm(b);
  return x === y || (x !== null && y !== null && String(x) === String(y));
}

function sameInstant(a: string, b: unknown): boolean {
  if (typeof b !== "string") return false;
  const x = Date.parse(a);
  const y = Date.parse(b);
  return Number.isFinite(x) && Number.isFinite(y) ? x === y : a === b;
}

// Columns the server stamps itself; a till's values for them never decide anything.
const STAMPED = new Set(["id", "created_at", "updated_at", "sync_seq"]);

function isObject(v: unknown): v is Row {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function fail(index: number, code: string, message?: string): PushResult {
  return { index, ok: false, error: message === undefined ? { code } : { code, message } };
}

/**
 * What each till's previous push applied, so that the same batch sent again (its answer was lost)
 * changes nothing and is answered as applied. Checking against the stored rows alone is not enough:
 * a batch that edits one row twice would find its first edit overtaken by its second.
 */
export class RecentPushes {
  private last = new Map<string, Set<string>>();

  applied(key: string): Set<string> {
    return this.last.get(key) ?? new Set();
  }

  remember(key: string, fingerprints: Set<string>): void {
    this.last.set(key, fingerprints);
  }

  clear(): void {
    this.last.clear();
  }
}

function canonical(v: unknown): string {
  if (Array.isArray(v)) return `[${v.map(canonical).join(",")}]`;
  if (isObject(v)) {
    return `{${Object.keys(v)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonical(v[k])}`)
      .join(",")}}`;
  }
  return JSON.stringify(v) ?? "null";
}

function fingerprint(m: unknown): string {
  return createHash("sha256").update(canonical(m)).digest("base64url");
}

export interface PushContext {
  dev: DevServer;
  shopId: string;
  /** The signed-in principal: a person, or a paired till ("device:<id>"). */
  userId: string;
}

/** Why a till's change made in nobody's selling turn is refused. */
const NO_SELLER = "Sign in with your PIN first.";

export function push(ctx: PushContext, body: unknown): unknown {
  const { dev, shopId } = ctx;
  const store = dev.store;
  if (!isObject(body) || !Array.isArray(body.mutations)) {
    throw new ApiFail(400, "bad_request", "Body must be an object with a \"mutations\" array");
  }
  if (body.turns !== undefined) {
    if (!Array.isArray(body.turns)) throw new ApiFail(400, "bad_request", "\"turns\" must be an array");
    // A till names the seller of a turn it began offline; a turn the server already holds, in any
    // shop, keeps its seller.
    for (const t of body.turns) {
      if (isObject(t) && typeof t.id === "string" && t.id !== "") store.notePushedTurn(shopId, t as { id: string });
    }
  }
  const actors = new PushActors(dev, shopId, ctx.userId);
  // The user stands for the till: one push of a shop is in flight at a time, so its retry directly
  // follows the push whose answer was lost.
  const key = `${shopId}\n${ctx.userId}`;
  const before = dev.recentPushes.applied(key);
  const applied = new Set<string>();
  const results: PushResult[] = body.mutations.map((m, index) => {
    let r: PushResult;
    try {
      r = pushOne(ctx, actors, before, m, index);
    } catch (e) {
      console.error(`push: mutation ${index} failed:`, e);
      r = fail(index, "server_error", "The change could not be stored");
    }
    if (r.ok) applied.add(fingerprint(m));
    return r;
  });
  dev.recentPushes.remember(key, applied);
  return { results };
}

/**
 * A barcode row that would give its code to a second product: another live row of the shop holds the
 * same code (compared in its form) for another product or variant. The shop's own forms refuse it as
 * its create does, and so does a push, so that no till sells one product for another by one code.
 */
function codeTaken(store: Store, shopId: string, rowId: string, after: Row, index: number): PushResult | null {
  if (after.deleted_at != null) return null;
  const code = normalBarcode(after.barcode);
  if (code === "") return null;
  const target = (r: Row) => `${String(r.item_id)}/${String(r.option_id ?? "")}`;
  const others = store
    .allRows("item_barcodes")
    .filter((b) => b.shop_id === shopId && b.id !== rowId && b.deleted_at == null && target(b) !== target(after) && normalBarcode(b.barcode) === code);
  if (others.length === 0) return null;
  const nameOf = (other: Row) => {
    const item = store.getRow("inventory", String(other.item_id));
    const option = other.option_id == null ? null : store.getRow("item_options", String(other.option_id));
    return item ? (option ? `${String(item.name)} · ${String(option.name)}` : String(item.name)) : "another product";
  };
  // Named as a look-up of the pushed spelling names it: the one holding it so, else every one.
  return fail(index, "duplicate_barcode", `${String(after.barcode)} already belongs to ${takenByText(others, String(after.barcode ?? ""), target, nameOf)}`);
}

/**
 * The columns by which a barcode row gives its code to a product. An edit of anything else (which code
 * of the product is its first, say) gives no code, so a row that shared its form with another before,
 * as an older version left them, saves it as it did.
 */
const GIVES_CODE = new Set(["barcode", "item_id", "option_id", "deleted_at"]);

/** The refusal of a change by the mutation's actor (judged on the server's own roles), or null. */
function refusalOf(ctx: PushContext, actors: PushActors, m: Row, change: PushedChange, index: number): PushResult | null {
  const actor = actors.of(m.turn_id);
  const why = actor === null ? NO_SELLER : pushRefusal(ctx.dev.store, ctx.shopId, actor, change);
  return why === null ? null : fail(index, "forbidden", why);
}

function pushOne(ctx: PushContext, actors: PushActors, appliedBefore: Set<string>, m: unknown, index: number): PushResult {
  const { shopId } = ctx;
  const store = ctx.dev.store;
  const rules = ctx.dev.pushRules;
  if (!isObject(m)) return fail(index, "invalid_mutation", "A mutation must be an object");
  const op = m.operation;
  const rowId = op === "delete" ? m.id : isObject(m.row) ? m.row.id : undefined;

  const rule = rules.take(m.table, rowId, op);
  if (rule) {
    if (rule.code === null) return { index, ok: false };
    const error: PushError = { code: rule.code };
    if (rule.conflictFields) error.conflict_fields = rule.conflictFields;
    if (rule.serverRow !== undefined) error.server_row = rule.serverRow;
    return { index, ok: false, error };
  }
  if (appliedBefore.has(fingerprint(m))) return { index, ok: true };

  const def = typeof m.table === "string" ? store.table(m.table) : undefined;
  if (!def || !def.writable) return fail(index, "table_not_writable", `Table ${String(m.table)} does not take changes`);
  if (op !== "upsert" && op !== "delete") return fail(index, "invalid_mutation", "operation must be upsert or delete");
  if (typeof rowId !== "string" || rowId === "") return fail(index, "invalid_row", "The change needs a text id");
  const known = typeof m.known_updated_at === "string" ? m.known_updated_at : null;
  const current = store.getRow(def.name, rowId);
  // Ids are unique per table across shops: a row another shop owns, or one shared by every shop,
  // is not this shop's to change.
  if (current && def.columns.includes("shop_id") && current.shop_id !== shopId) {
    return fail(index, "forbidden", "The row belongs to another shop");
  }
  // The till's copy is stale when it names an updated_at the server's row no longer has.
  const stale = known !== null && current !== null && !sameInstant(known, current.updated_at);

  if (op === "delete") {
    if (!current) return { index, ok: true }; // already gone: a repeated delete is harmless
    const refused = refusalOf(ctx, actors, m, { table: def.name, before: current, after: null, changed: [] }, index);
    if (refused) return refused;
    if (stale) return { index, ok: false, error: { code: "conflict", conflict_fields: [], server_row: current } };
    store.write(shopId, (w) => w.delete(def.name, rowId));
    return { index, ok: true };
  }

  const row = m.row as Row;
  const values: Row = {};
  for (const [k, v] of Object.entries(row)) if (def.columns.includes(k)) values[k] = v;
  if (def.columns.includes("shop_id") && values.shop_id != null && values.shop_id !== shopId) {
    return fail(index, "forbidden", "The row belongs to another shop");
  }
  if (def.name === "shops" && rowId !== shopId) return fail(index, "forbidden", "The row belongs to another shop");
  const long = tooLongName(def.name, values); if (long) return fail(index, "invalid_row", long);

  if (current) {
    const changed = Object.keys(values).filter((k) => !STAMPED.has(k) && !sameValue(values[k], current[k]));
    // The server already holds this row as sent: a retried push is answered as applied.
    if (changed.length === 0) return { index, ok: true };
    const after: Row = { ...current };
    for (const k of changed) after[k] = values[k];
    const refused = refusalOf(ctx, actors, m, { table: def.name, before: current, after, changed }, index);
    if (refused) return refused;
    const base = isObject(m.base) ? m.base : null;
    // A field conflicts when the till changes it and the server's value moved away from what the
    // till started from (its base value, or, without one, any change since known_updated_at). A
    // column the server's row has never held has not moved: the till's base is its own default
    // (a product pushed without `is_active` is active on the till).
    const conflicts = changed.filter((k) => (base && k in base ? k in current && !sameValue(current[k], base[k]) : stale));
    if (conflicts.length > 0) {
      return { index, ok: false, error: { code: "conflict", conflict_fields: conflicts, server_row: current } };
    }
    if (def.name === "item_barcodes" && changed.some((k) => GIVES_CODE.has(k))) {
      const taken = codeTaken(store, shopId, rowId, after, index);
      if (taken) return taken;
    }
    const update: Row = { id: rowId };
    for (const k of changed) update[k] = values[k];
    store.write(shopId, (w) => w.upsert(def.name, { ...update, ...serverColumns(store, w, def.name, update, current) }));
    return { index, ok: true };
  }

  const inserted = { ...values, id: rowId };
  const changed = Object.keys(inserted).filter((k) => !STAMPED.has(k));
  const refused = refusalOf(ctx, actors, m, { table: def.name, before: null, after: inserted, changed }, index);
  if (refused) return refused;
  if (def.name === "item_barcodes") {
    const taken = codeTaken(store, shopId, rowId, { shop_id: shopId, ...inserted }, index);
    if (taken) return taken;
  }
  store.write(shopId, (w) => {
    const row = { ...values, id: rowId };
    w.upsert(def.name, { ...row, ...serverColumns(store, w, def.name, row, null) });
  });
  return { index, ok: true };
}
