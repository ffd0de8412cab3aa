// What of an export file a member may have. Costs, and the figures made from them, go only to who may
// read the shop's finances, as the program shows them on its screens (web/src/staff/costRights.ts).
// A role limited to its own records, or to a read window, gets in a file only the records its lists
// would show it: each kind's rows belong to the resource whose list holds such records, and are the
// person's by the column that list narrows on.

import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { RestContext } from "../rest.js";
import { ownEntry } from "../restArgs.js";
import { holdsRight, readAccess, requireRight } from "../restRights.js";
import type { Row } from "../store.js";

// Which records each kind holds, read from the web tree so that the export sheet offers a kind, and
// this double makes it, on one table.
const RIGHTS_FILE = join("web", "src", "exports", "exportRights.json");

function rightsPath(from = dirname(fileURLToPath(import.meta.url))): string {
  for (let dir = from; ; dir = dirname(dir)) {
    const p = join(dir, RIGHTS_FILE);
    if (existsSync(p)) return p;
    if (dirname(dir) === dir) throw new Error(`exports: ${RIGHTS_FILE} not found above ${from}`);
  }
}

let kindRights: Record<string, readonly string[]> | null = null;

/** The resources whose records a kind's file holds: its rows, and what its columns tell of them. */
export function kindResources(resource: string): readonly string[] {
  kindRights ??= JSON.parse(readFileSync(rightsPath(), "utf8")) as Record<string, readonly string[]>;
  const of = ownEntry(kindRights, resource);
  if (!of) throw new Error(`exports: no rights for the export kind ${resource}`);
  return of;
}

/**
 * Refuses a kind whose records the caller may not read, as their lists refuse them: a file is no way
 * round a list's right. (The "reports" right, which every export needs, is checked first.)
 */
export function requireKindRights(c: RestContext, shopId: string, resource: string): void {
  for (const r of kindResources(resource)) requireRight(c, shopId, c.userId, r, 1);
}

/** The right behind costs and profit: read on "finances" (the owner holds every right). */
export const COST_RIGHT = { resource: "finances", bits: 1 } as const;

export function seesCosts(c: RestContext, shopId: string): boolean {
  return holdsRight(c, shopId, c.userId, COST_RIGHT.resource, COST_RIGHT.bits);
}

interface RecordsOf {
  /** The resource whose read limits apply to the kind's rows. */
  resource: string;
  /** The row's record: itself, or the record it is a line of. */
  record: (row: Row, c: RestContext) => Row | null;
  /** The column naming whose record it is. */
  by: string;
}

const itself = (row: Row) => row;
const sale: RecordsOf = { resource: "sales", record: itself, by: "sold_by" };
const money: RecordsOf = { resource: "finances", record: itself, by: "created_by" };

/**
 * Kinds whose rows are records a role may be limited on. Sales, whichever report lists them; sold
 * lines by their sale; movements of money as the transactions list narrows them; purchases, expenses
 * and transfers as their logs do. Kinds not here (products, customers, the stock ledger) list what
 * their screens show every reader.
 */
const KIND_RECORDS: Record<string, RecordsOf> = {
  sales_log: sale, business_summary: sale, online_orders: sale, staff_activity: sale, staff_hours: sale,
  tax_report: { resource: "sales", record: (line, c) => c.dev.store.getRow("sales", String(line.sales_id ?? "")), by: "sold_by" },
  transactions: money, payments: money, wallet_statement: money, payout_statement: money,
  purchases_log: { resource: "purchases", record: itself, by: "purchased_by" },
  expenses: { resource: "expenses", record: itself, by: "created_by" },
  transfers: { resource: "transfers", record: itself, by: "transferred_by" },
};

/**
 * Whether a row of the kind is one the caller's role lets them read: their own when it keeps them to
 * their own records, and none from before their read window. (A kind is refused outright to a role
 * without read on the records it holds: `requireKindRights`.)
 */
export function readableRows(c: RestContext, shopId: string, resource: string): (row: Row) => boolean {
  const kind = ownEntry(KIND_RECORDS, resource);
  const limits = readLimits(c, shopId, resource);
  if (!kind || !limits) return () => true;
  const { ownOnly, floor } = limits;
  return (row) => {
    const record = kind.record(row, c);
    if (!record) return false;
    if (ownOnly !== null && record[kind.by] !== ownOnly) return false;
    // A record without a time cannot be shown to fall within the window.
    return floor === null || Date.parse(String(record.created_at ?? "")) >= floor;
  };
}

/**
 * What keeps the caller to part of a kind's records: whose they must be (null: anyone's) and the
 * earliest time they may read (null: any); null when nothing does. For statements that bind them.
 */
export function readLimits(c: RestContext, shopId: string, resource: string): { ownOnly: string | null; floor: number | null } | null {
  const kind = ownEntry(KIND_RECORDS, resource);
  if (!kind || !holdsRight(c, shopId, c.userId, kind.resource, 1)) return null;
  const { ownOnly, floor } = readAccess(c, kind.resource);
  return ownOnly === null && floor === null ? null : { ownOnly, floor };
}

/**
 * The sales the caller's figures may count, by the home figures' rule: a role kept to its own sales
 * or to a read window counts its own sales only (`by`), and none from before the window (`since`).
 */
export function salesFigureLimits(c: RestContext, shopId: string): { by: string | null; since: string | null } {
  const limits = readLimits(c, shopId, "sales_log");
  return { by: limits ? c.userId : null, since: limits?.floor == null ? null : new Date(limits.floor).toISOString() };
}
