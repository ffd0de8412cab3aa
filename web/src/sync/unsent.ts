// What this computer still has to send, summed up per shop in the words people use for their work.
// Pure: the rows come from PendingWrites, the screens and the sign-out check read the summary.
import type { FlushOutcome } from "./syncLifecycle";

export type OutboxStatus = "pending" | "syncing" | "conflict" | "failed";

/** One row per shop, table and status, as PendingWrites.unsent answers. */
export interface UnsentRow {
  shop_id: string;
  shop_name: string | null;
  table_name: string;
  status: string;
  /** Distinct row ids. */
  n: unknown;
  /** Earliest created_at of those outbox rows. */
  oldest: unknown;
  /** Sales only: grand total of the non-deleted sales among them; null for other tables. */
  value: unknown;
}

/** A code the shop refused because another product holds it, as PendingWrites.refusedCodes answers. */
export interface RefusedCodeRow {
  shop_id: string;
  code: unknown;
  /** The product (and variant) it was given to on this computer, when the product is here. */
  product: unknown;
  /** The shop's own sentence, naming the product that holds the code, when it gave one. */
  why: unknown;
}

export interface RefusedCode {
  code: string;
  product: string | null;
  why: string | null;
}

export interface UnsentKind {
  count: number;
  /** Null when none of the kind's tables carries money. */
  value: number | null;
  label: string;
}

export interface UnsentShop {
  shopId: string;
  shopName: string;
  waiting: number;
  stuck: number;
  conflicts: number;
  kinds: UnsentKind[];
  /** Codes among the refused changes, newest first. */
  refusedCodes: RefusedCode[];
  salesValue: number;
  /** Milliseconds since the epoch, or null. */
  oldestAt: number | null;
}

export interface UnsentSummary {
  waiting: number;
  salesValue: number;
  stuck: number;
  conflicts: number;
  shops: UnsentShop[];
}

export const EMPTY_UNSENT: UnsentSummary = Object.freeze({ waiting: 0, salesValue: 0, stuck: 0, conflicts: 0, shops: [] }) as UnsentSummary;

export const UNKNOWN_SHOP_NAME = "Another shop";

const OTHER: readonly [string, string] = ["other change", "other changes"];

const NOUNS: Record<string, readonly [string, string]> = {
  sales: ["sale", "sales"],
  sales_refunds: ["refund", "refunds"],
  expenses: ["expense", "expenses"],
  purchases: ["purchase", "purchases"],
  purchase_returns: ["purchase return", "purchase returns"],
  inventory_transfers: ["transfer", "transfers"],
  removed_items: ["stock removal", "stock removals"],
  stock_batches: ["stock batch", "stock batches"],
  inventory: ["product", "products"],
  item_pricing: ["price change", "price changes"],
  customers: ["customer", "customers"],
  suppliers: ["supplier", "suppliers"],
  transactions: ["payment", "payments"],
  stock_ledger: ["stock movement", "stock movements"],
};

// A child row travels with its parent: when the parent has unsent rows too, it is one change.
const PARENTS: Record<string, readonly string[]> = {
  sold_items: ["sales"],
  transactions: ["sales", "sales_refunds", "purchases", "expenses"],
  transaction_snapshots: ["sales", "transactions"],
  sales_refund_items: ["sales_refunds"],
  purchased_items: ["purchases"],
  purchase_return_items: ["purchase_returns"],
  transfer_items: ["inventory_transfers"],
  stock_ledger: ["sales", "sales_refunds", "purchases", "purchase_returns", "inventory_transfers", "removed_items", "stock_batches"],
  reminders: ["sales", "purchases"],
  item_options: ["inventory"],
  item_barcodes: ["inventory"],
  item_pricing: ["inventory"],
  item_category_lists: ["inventory"],
  product_assets: ["inventory"],
};

const WAITING = new Set(["pending", "syncing"]);
const STUCK = new Set(["conflict", "failed"]);

function num(v: unknown): number {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

function text(v: unknown): string | null {
  return typeof v === "string" && v.trim() !== "" ? v : null;
}

function time(v: unknown): number | null {
  if (typeof v === "number") return Number.isFinite(v) ? v : null;
  if (typeof v !== "string") return null;
  const t = Date.parse(v);
  return Number.isFinite(t) ? t : null;
}

export function nounLabel(count: number, nouns: readonly [string, string]): string {
  return `${count} ${count === 1 ? nouns[0] : nouns[1]}`;
}

interface ShopAcc {
  shopId: string;
  shopName: string | null;
  tables: Map<string, { count: number; value: number | null }>;
  stuck: number;
  conflicts: number;
  oldestAt: number | null;
}

function kindsOf(acc: ShopAcc): UnsentKind[] {
  const byNoun = new Map<string, { nouns: readonly [string, string]; count: number; value: number | null }>();
  for (const [table, t] of acc.tables) {
    if ((PARENTS[table] ?? []).some((p) => acc.tables.has(p))) continue;
    const nouns = NOUNS[table] ?? OTHER;
    const kind = byNoun.get(nouns[0]) ?? { nouns, count: 0, value: null };
    kind.count += t.count;
    if (t.value !== null) kind.value = (kind.value ?? 0) + t.value;
    byNoun.set(nouns[0], kind);
  }
  const kinds = [...byNoun.values()];
  // Array sort is stable: kinds of equal size keep the order their tables were first seen in.
  kinds.sort((a, b) => Number(a.nouns === OTHER) - Number(b.nouns === OTHER) || b.count - a.count);
  return kinds.map((k) => ({ count: k.count, value: k.value, label: nounLabel(k.count, k.nouns) }));
}

/**
 * Rows of PendingWrites.unsent → totals and one entry per shop, the selected shop first; the refused
 * codes (PendingWrites.refusedCodes) go with their shops.
 */
export function summarizeUnsent(rows: readonly UnsentRow[], selectedShopId: string | null, refused: readonly RefusedCodeRow[] = []): UnsentSummary {
  const shops = new Map<string, ShopAcc>();
  for (const row of rows) {
    let acc = shops.get(row.shop_id);
    if (!acc) {
      acc = { shopId: row.shop_id, shopName: null, tables: new Map(), stuck: 0, conflicts: 0, oldestAt: null };
      shops.set(row.shop_id, acc);
    }
    if (!acc.shopName && typeof row.shop_name === "string" && row.shop_name) acc.shopName = row.shop_name;
    const n = num(row.n);
    if (WAITING.has(row.status)) {
      const t = acc.tables.get(row.table_name) ?? { count: 0, value: null };
      t.count += n;
      if (row.value !== null && row.value !== undefined) t.value = (t.value ?? 0) + num(row.value);
      acc.tables.set(row.table_name, t);
      const oldest = time(row.oldest);
      if (oldest !== null && (acc.oldestAt === null || oldest < acc.oldestAt)) acc.oldestAt = oldest;
    } else if (STUCK.has(row.status)) {
      acc.stuck += n;
      if (row.status === "conflict") acc.conflicts += n;
    }
  }
  const list: UnsentShop[] = [...shops.values()].map((acc) => {
    const kinds = kindsOf(acc);
    return {
      shopId: acc.shopId,
      shopName: acc.shopName ?? UNKNOWN_SHOP_NAME,
      waiting: kinds.reduce((s, k) => s + k.count, 0),
      stuck: acc.stuck,
      conflicts: acc.conflicts,
      kinds,
      refusedCodes: refused.flatMap((r) => {
        const code = text(r.code);
        return r.shop_id === acc.shopId && code !== null ? [{ code, product: text(r.product), why: text(r.why) }] : [];
      }),
      salesValue: acc.tables.get("sales")?.value ?? 0,
      oldestAt: acc.oldestAt,
    };
  });
  list.sort((a, b) => Number(b.shopId === selectedShopId) - Number(a.shopId === selectedShopId) || b.waiting - a.waiting);
  const sum = (f: (s: UnsentShop) => number) => list.reduce((s, shop) => s + f(shop), 0);
  return {
    waiting: sum((s) => s.waiting),
    salesValue: sum((s) => s.salesValue),
    stuck: sum((s) => s.stuck),
    conflicts: sum((s) => s.conflicts),
    shops: list,
  };
}

export const LATE_AFTER_MS = 120_000;

/** Waiting changes worth showing unasked: another shop's, or the selected shop's after two minutes. */
export function hasLateUnsent(summary: UnsentSummary, selectedShopId: string | null, now: number): boolean {
  return summary.shops.some(
    (s) => s.waiting > 0 && (s.shopId !== selectedShopId || (s.oldestAt !== null && now - s.oldestAt > LATE_AFTER_MS)),
  );
}

export type UnsentResult = Exclude<FlushOutcome["result"], "sent">;

/** The result to report for a set of flushes: any offline shop wins, else the first failure. */
export function worstResult(outcomes: readonly FlushOutcome[], leaveOut: readonly string[] = []): UnsentResult | null {
  const failing = outcomes.filter((o) => o.result !== "sent" && !leaveOut.includes(o.shopId));
  if (failing.length === 0) return null;
  if (failing.some((o) => o.result === "offline")) return "offline";
  return failing[0]!.result as UnsentResult;
}
