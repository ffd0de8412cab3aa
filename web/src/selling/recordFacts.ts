// What recording a sale reads before its write transaction, asked of the till's database in one query:
// each page-to-database round trip costs more than the reads themselves. The answer comes as one JSON
// text per query, so that the write transaction can ask the same query again and refuse to commit
// when the text differs (`factsGuards`): the checks then hold against the data as it stands when the
// sale is written, however long ago the facts were read. Page thread only; stateless.
import { failureMentions } from "../api/errors";
import { EnsureLocalArgsRepo, PERMISSION_MASK_SQL } from "../db/repo/guards";
import type { HostDbAdapter } from "../db/host";
import type { Row } from "../native/bridge";
import { roundMoney } from "./money";
import type { CostBatch } from "./recordRules";

/** What the checks and the costing need to know of one line. */
export interface LineFacts {
  balance: number;
  name: string | null;
  baseCost: number;
  batches: CostBatch[];
  /** The latest live hold on the line's key, read only at a public location. */
  hold: { qty: number; freesAt: string | null } | null;
  /** Positive stock of the key over the shop's public locations, read only at a public location. */
  publicStock: number;
}

export interface SaleFacts {
  lines: LineFacts[];
  isPublic: boolean;
  walkIn: string | null;
  customer: { name: string; owing_cap: unknown; outstanding: number } | null;
}

export interface FactsScope {
  shopId: string;
  locationId: string;
  sellerId: string;
  customerId: string | null;
  /** Holds last touched before this have lapsed. */
  holdsSince: string;
  keys: readonly { item: string; option: string | null }[];
}

const num = (v: unknown) => Number(v ?? 0) || 0;

// Every branch of the compound query gives these columns in this order; a branch leaves out what is
// not its own. Rows: the head (i = -1, kind 0), one per line (kind 1), then the line's batches (kind 2).
const COLUMNS = [
  "i", "kind", "actions_mask", "is_public", "walk_in", "customer_id", "customer_name", "owing_cap", "outstanding",
  "balance", "name", "base_cost", "hold", "public_stock",
  "cost", "qty_remaining", "undated", "expiry_date", "created_at", "batch_id",
] as const;
type Column = (typeof COLUMNS)[number];

function branch(cols: Partial<Record<Column, string>>, from: string): string {
  return `SELECT ${COLUMNS.map((c) => `${cols[c] ?? "NULL"} AS ${c}`).join(", ")} ${from}`;
}

const ITEM = "json_extract(j.value, '$.item')";
const OPTION = "json_extract(j.value, '$.option')";
const PUBLIC = "(SELECT is_public FROM shop_locations WHERE id = ? LIMIT 1)";

// The seller's mask, the location, the walk-in customer and the chosen customer with what they owe.
const HEAD = branch(
  {
    i: "-1", kind: "0", actions_mask: PERMISSION_MASK_SQL, is_public: PUBLIC,
    walk_in: "(SELECT id FROM customers WHERE shop_id = ? AND is_default = 1 AND deleted_at IS NULL LIMIT 1)",
    customer_id: "c.id", customer_name: "c.name", owing_cap: "c.owing_cap",
    outstanding: `(SELECT COALESCE(SUM(s.amount_due), 0) FROM sales s
      WHERE s.shop_id = ? AND s.customer_id = c.id AND s.deleted_at IS NULL AND s.amount_due > 0)`,
  },
  "FROM (SELECT 1) LEFT JOIN customers c ON c.id = ? AND c.deleted_at IS NULL",
);
const headParams = (s: FactsScope) => [s.sellerId, s.shopId, "sales", s.locationId, s.shopId, s.shopId, s.customerId];

// Per line, in cart order: the stock on hand at the key, the item's name and its base cost (of the
// variant when the line has one; an item-level price first otherwise); at a public location, the
// line's latest live hold and the key's stock over the public locations.
const LINES = branch(
  {
    i: "CAST(j.key AS INTEGER)", kind: "1",
    balance: `(SELECT b.quantity FROM stock_balance_lc b WHERE b.shop_id = ? AND b.item_id = ${ITEM}
       AND b.location_id = ? AND b.option_id IS ${OPTION} LIMIT 1)`,
    name: `(SELECT name FROM inventory WHERE id = ${ITEM} LIMIT 1)`,
    base_cost: `(SELECT p.cost_price FROM item_pricing p WHERE p.item_id = ${ITEM} AND p.is_base = 1
       AND p.deleted_at IS NULL AND (${OPTION} IS NULL OR p.option_id = ${OPTION})
       ORDER BY (p.option_id IS NOT NULL) LIMIT 1)`,
    hold: `CASE WHEN ${PUBLIC} = 1 THEN (SELECT json_array(h.qty, h.frees_at) FROM held_stock h
       WHERE h.shop_id = ? AND h.item_id = ${ITEM} AND h.option_id IS ${OPTION}
         AND h.qty > 0 AND h.deleted_at IS NULL AND h.updated_at > ? ORDER BY h.updated_at DESC LIMIT 1) END`,
    public_stock: `CASE WHEN ${PUBLIC} = 1 THEN (SELECT COALESCE(SUM(CASE WHEN b.quantity > 0 THEN b.quantity ELSE 0 END), 0)
       FROM stock_balance_lc b JOIN shop_locations l ON l.id = b.location_id
      WHERE b.shop_id = ? AND b.item_id = ${ITEM} AND b.option_id IS ${OPTION}
        AND l.shop_id = b.shop_id AND l.is_public = 1 AND l.is_archived = 0 AND l.deleted_at IS NULL) END`,
  },
  "FROM json_each(?) j",
);
const lineParams = (s: FactsScope) => [
  s.shopId, s.locationId, s.locationId, s.shopId, s.holdsSince, s.locationId, s.shopId,
  // An empty cart reads no line.
  JSON.stringify(s.keys),
];

// One branch per line's batches, its key bound as values, so that the view's running totals are
// worked out for that key alone. Exactly the line's variant: an item-level line never draws from a
// variant's batches.
function batchBranch(i: number): string {
  return branch(
    {
      i: String(i), kind: "2", cost: "cost", qty_remaining: "qty_remaining", undated: "expiry_date IS NULL",
      expiry_date: "expiry_date", created_at: "created_at", batch_id: "id",
    },
    `FROM stock_batches_effective
      WHERE shop_id = ? AND item_id = ? AND location_id = ? AND option_id IS ? AND deleted_at IS NULL AND qty_remaining > 0`,
  );
}

const ORDER_BY = ["i", "kind", "undated", "expiry_date", "created_at", "batch_id"] as const;
const ORDER = ` ORDER BY ${ORDER_BY.join(", ")}`;

// SQLite takes at most 500 branches in one compound query; a long cart reads its later lines'
// batches in further queries, asked side by side with the first.
const BATCH_BRANCHES = 200;

function queries(s: FactsScope): { sql: string; params: unknown[] }[] {
  const out: { sql: string; params: unknown[] }[] = [];
  for (let first = 0; first === 0 || first < s.keys.length; first += BATCH_BRANCHES) {
    const part = s.keys.slice(first, first + BATCH_BRANCHES);
    const branches = part.map((_, n) => batchBranch(first + n));
    const params = part.flatMap((k) => [s.shopId, k.item, s.locationId, k.option]);
    if (first === 0) {
      branches.unshift(HEAD, LINES);
      params.unshift(...headParams(s), ...lineParams(s));
    }
    // One row: the part's rows as a JSON array of arrays in COLUMNS order.
    const sql = `SELECT json_group_array(json_array(${COLUMNS.join(", ")})) AS facts FROM (${branches.join(" UNION ALL ")}${ORDER})`;
    out.push({ sql, params });
  }
  return out;
}

/** SQLite's order: NULL, then numbers, then texts by their code units. */
function sqlOrder(a: unknown, b: unknown): number {
  const rank = (v: unknown) => (v === null || v === undefined ? 0 : typeof v === "number" ? 1 : 2);
  const d = rank(a) - rank(b);
  if (d !== 0) return d;
  if (typeof a === "number" && typeof b === "number") return a - b;
  const x = String(a ?? ""), y = String(b ?? "");
  return x < y ? -1 : x > y ? 1 : 0;
}

/** A part's JSON text as rows, in the query's order (an aggregate keeps its input's order only by habit). */
function rowsOf(text: unknown): Row[] {
  const list = typeof text === "string" ? (JSON.parse(text) as unknown[][]) : [];
  const rows = list.map((values) => Object.fromEntries(COLUMNS.map((c, n) => [c, values[n] ?? null])) as Row);
  return rows.sort((a, b) => {
    for (const c of ORDER_BY) {
      const d = sqlOrder(a[c], b[c]);
      if (d !== 0) return d;
    }
    return 0;
  });
}

function holdOf(value: unknown): LineFacts["hold"] {
  // The hold is made by json_array: it may come as its text or, kept as JSON, as the array itself.
  const pair = typeof value === "string" ? (JSON.parse(value) as unknown) : value;
  if (!Array.isArray(pair)) return null;
  const [qty, freesAt] = pair as [unknown, unknown];
  return { qty: num(qty), freesAt: typeof freesAt === "string" ? freesAt : null };
}

/** The facts, and the text of each query as it answered, for `factsGuards`. */
export interface FactsRead {
  facts: SaleFacts;
  texts: string[];
}

/**
 * The seller's right to record sales and everything the checks and costing read. The refusal comes
 * before any other failure of a later part of a long cart's read.
 */
export async function readSaleFacts(db: HostDbAdapter, s: FactsScope): Promise<FactsRead> {
  const parts = await Promise.allSettled(queries(s).map((q) => db.query(q.sql, q.params)));
  const first = parts[0]!;
  if (first.status === "rejected") throw first.reason;
  const texts = [String(first.value[0]?.facts ?? "[]")];
  const firstRows = rowsOf(texts[0]);
  const head = firstRows.find((r) => r.kind === 0);
  EnsureLocalArgsRepo.ensureMask({ resource: "sales", action: "CREATE" }, head?.actions_mask);
  const rows: Row[] = [...firstRows];
  for (const p of parts.slice(1)) {
    if (p.status === "rejected") throw p.reason;
    const text = String(p.value[0]?.facts ?? "[]");
    texts.push(text);
    rows.push(...rowsOf(text));
  }
  const lineRows = new Map<number, Row>();
  const batches = new Map<number, CostBatch[]>();
  for (const row of rows) {
    const i = Number(row.i);
    if (row.kind === 1) lineRows.set(i, row);
    else if (row.kind === 2) {
      let list = batches.get(i);
      if (!list) batches.set(i, (list = []));
      list.push({ cost: row.cost as number | null, qty_remaining: num(row.qty_remaining) });
    }
  }
  const facts: SaleFacts = {
    lines: s.keys.map((_, i) => {
      const row = lineRows.get(i);
      return {
        balance: num(row?.balance),
        name: (row?.name as string | null | undefined) ?? null,
        baseCost: num(row?.base_cost),
        batches: batches.get(i) ?? [],
        hold: holdOf(row?.hold),
        publicStock: num(row?.public_stock),
      };
    }),
    isPublic: num(head?.is_public) === 1,
    walkIn: typeof head?.walk_in === "string" && head.walk_in !== "" ? head.walk_in : null,
    customer:
      head && head.customer_id !== null && head.customer_id !== undefined
        ? { name: String(head.customer_name), owing_cap: head.owing_cap, outstanding: roundMoney(num(head.outstanding)) }
        : null,
  };
  return { facts, texts };
}

/** The text a guard's failure carries: the facts a sale was checked against are no longer the data's. */
export const FACTS_CHANGED = "sale facts changed";

/**
 * Statements for the start of the sale's write transaction: each asks its query again, now with the
 * scope's times as they stand, and fails the transaction unless the answer is the text read before.
 * SQLite raises errors of its own only in triggers, so the failure is a JSON path error naming
 * FACTS_CHANGED.
 */
export function factsGuards(s: FactsScope, texts: readonly string[]): { sql: string; values: unknown[] }[] {
  const parts = queries(s);
  if (parts.length !== texts.length) throw new Error("the facts were read for another cart");
  return parts.map((q, n) => ({
    sql: `SELECT json_extract('{}', CASE WHEN (${q.sql}) IS ? THEN '$' ELSE '${FACTS_CHANGED}' END)`,
    values: [...q.params, texts[n]],
  }));
}

/** Whether a failed write was refused by a guard of `factsGuards`. */
export function factsChanged(e: unknown): boolean {
  return failureMentions(e, FACTS_CHANGED);
}
