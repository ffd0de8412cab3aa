// What a member may write through sync push: for each table a till may push, the resource whose
// rights its changes need, the actions an insert, an update and a delete need, and the ownership
// rules the REST routes writing the same rows keep. Rights are always read from this server's own
// roles and permissions (never from anything a till sent), through the same check the REST routes
// use, so a change refused there is refused here too.

import { holdsRightIn, NO_RIGHT_MESSAGE } from "./restRights.js";
import type { Row, Store } from "./store.js";

export const CREATE = 2;
export const UPDATE = 4;
export const DELETE = 8;

/**
 * What an action needs: every bit of a number; any one entry of a list (a line written while its
 * record is made, or while it is edited); "owner": the shop's owner only; null: nobody, the owner
 * included (the server's own flows make that change).
 */
export type Need = number | readonly number[] | "owner" | null;

export type PushAction = "insert" | "update" | "delete";

interface GuardArgs {
  store: Store;
  shopId: string;
  actor: string;
  action: PushAction;
  before: Row | null;
  after: Row | null;
}

export interface TableRight {
  /** The resource the rights are read on; some tables' rows belong to the record they serve. */
  resource: string | ((row: Row) => string);
  insert: Need | ((row: Row) => Need);
  update: Need;
  delete: Need;
  /** What setting `deleted_at` on a live row needs, when not what a delete needs. */
  softDelete?: Need;
  /** Columns only the server's own flows set (a handover sets the owner, the deletion flow deletes). */
  serverColumns?: readonly string[];
  /** A member's own rows (`column` holds their id), whose `columns` they may change without the right. */
  own?: { column: string; columns: readonly string[] };
  /** The table's ownership rules, past the right: the refusal's text, or null. */
  guard?: (g: GuardArgs) => string | null;
}

const EDIT: Need = [CREATE, UPDATE];
const ANY_WRITE: Need = [CREATE, UPDATE, DELETE];
/** A line withdrawn while its record is edited, or with the whole record. */
const LINE_GONE: Need = [UPDATE, DELETE];

const ownerOf = (store: Store, shopId: string): unknown => store.getRow("shops", shopId)?.owner_id;
const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** A sale's, purchase's or transfer's stock moves under that record's right; the rest is stock work. */
function stockResource(row: Row): string {
  const ref = text(row.ref_type);
  const why = text(row.reason) || text(row.batch_source);
  if (ref === "sales" || why === "sale") return "sales";
  if (ref === "purchases" || ref === "purchase_returns" || why.startsWith("purchase")) return "purchases";
  if (ref === "inventory_transfers" || why === "transfer") return "transfers";
  return "inventory";
}

/** Money rows belong to the sale, expense or purchase they pay; money moved between accounts is finances. */
function moneyResource(row: Row): string {
  if (row.sales_id != null) return "sales";
  if (row.expense_id != null) return "expenses";
  if (row.purchase_id != null) return "purchases";
  return "finances";
}

/** Nobody changes the owner's access hours: the owner's access is never limited. */
function notTheOwnersRow({ store, shopId, before, after }: GuardArgs): string | null {
  const owner = ownerOf(store, shopId);
  return [before, after].some((r) => r !== null && r.user_id === owner) ? "The owner's access can't be changed" : null;
}

/**
 * As the product switch route: being listed on the storefront is the shop's settings, whoever may
 * change the product otherwise.
 */
function listingNeedsSettings({ store, shopId, actor, action, before, after }: GuardArgs): string | null {
  if (action !== "update" || before === null || after === null) return null;
  if (Number(before.is_public ?? 0) === Number(after.is_public ?? 0)) return null;
  return holdsRightIn(store, shopId, actor, "store_settings", UPDATE) ? null : NO_RIGHT_MESSAGE;
}

/** As the staff routes: the owner's role never changes; the owner role and one's own role only by the owner. */
function roleLinkRules({ store, shopId, actor, action, before, after }: GuardArgs): string | null {
  const owner = ownerOf(store, shopId);
  const people: unknown[] = [before?.user_id, after?.user_id].filter((u) => u !== undefined);
  if (people.includes(owner)) return "The owner's role can't be changed";
  if (action === "delete" || after === null) return null;
  const role = typeof after.role_id === "string" ? store.getRow("roles", after.role_id) : null;
  if (!role || role.deleted_at != null || role.shop_id !== shopId) return "No such role";
  const member = store.allRows("shop_members").some((m) => m.shop_id === shopId && m.user_id === after.user_id && m.deleted_at == null);
  if (!member) return "No such member";
  if ((role.slug === "owner" || people.includes(actor)) && actor !== owner) return "Only the shop's owner may give this role";
  return null;
}

/** One row per table a till may push; a table without a row here is the owner's alone. */
export const PUSH_RIGHTS: Readonly<Record<string, TableRight>> = {
  shops: { resource: "store_settings", insert: null, update: UPDATE, delete: null, serverColumns: ["owner_id", "public_id", "deleted_at"] },
  shop_settings: { resource: "store_settings", insert: UPDATE, update: UPDATE, delete: null },
  shop_locations: { resource: "store_settings", insert: UPDATE, update: UPDATE, delete: DELETE },
  staff_access_hours: { resource: "staff", insert: UPDATE, update: UPDATE, delete: UPDATE, guard: notTheOwnersRow },
  shop_payment_methods: { resource: "finances", insert: CREATE, update: UPDATE, delete: DELETE },
  member_payment_methods: {
    resource: "staff", insert: UPDATE, update: UPDATE, delete: UPDATE,
    own: { column: "user_id", columns: ["is_default"] },
  },
  member_locations: { resource: "staff", insert: UPDATE, update: UPDATE, delete: UPDATE },
  user_shop_roles: { resource: "staff", insert: UPDATE, update: UPDATE, delete: "owner", guard: roleLinkRules },
  measurements: { resource: "inventory", insert: CREATE, update: UPDATE, delete: DELETE },
  item_categories: { resource: "inventory", insert: CREATE, update: UPDATE, delete: DELETE },
  inventory: { resource: "inventory", insert: CREATE, update: UPDATE, delete: DELETE, guard: listingNeedsSettings },
  item_options: { resource: "inventory", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  item_category_lists: { resource: "inventory", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  item_barcodes: { resource: "inventory", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  product_assets: { resource: "inventory", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  item_pricing: { resource: "inventory", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  stock_ledger: { resource: stockResource, insert: EDIT, update: UPDATE, delete: DELETE },
  stock_batches: { resource: stockResource, insert: EDIT, update: UPDATE, delete: DELETE },
  removed_item_categories: { resource: "inventory", insert: CREATE, update: UPDATE, delete: DELETE },
  customers: { resource: "customers", insert: CREATE, update: UPDATE, delete: DELETE },
  sales: { resource: "sales", insert: CREATE, update: UPDATE, delete: DELETE },
  sold_items: { resource: "sales", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  transactions: {
    resource: moneyResource, insert: (row) => (moneyResource(row) === "finances" ? UPDATE : ANY_WRITE), update: UPDATE, delete: DELETE,
  },
  reminders: {
    resource: (row) => (row.type === "purchase" ? "purchases" : "sales"), insert: EDIT, update: UPDATE, delete: UPDATE,
  },
  sales_refunds: { resource: "sales", insert: UPDATE, update: UPDATE, delete: DELETE },
  sales_refund_items: { resource: "sales", insert: UPDATE, update: UPDATE, delete: DELETE },
  item_brands: { resource: "inventory", insert: CREATE, update: UPDATE, delete: DELETE },
  suppliers: { resource: "purchases", insert: CREATE, update: UPDATE, delete: DELETE },
  purchases: { resource: "purchases", insert: CREATE, update: UPDATE, delete: DELETE },
  purchased_items: { resource: "purchases", insert: EDIT, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
  purchase_returns: { resource: "purchases", insert: EDIT, update: UPDATE, delete: DELETE },
  purchase_return_items: { resource: "purchases", insert: EDIT, update: UPDATE, delete: DELETE },
  expense_categories: { resource: "expenses", insert: CREATE, update: UPDATE, delete: DELETE },
  expenses: { resource: "expenses", insert: CREATE, update: UPDATE, delete: DELETE },
  purchase_wishlist: { resource: "purchases", insert: UPDATE, update: UPDATE, delete: DELETE },
  purchase_wishlist_items: { resource: "purchases", insert: UPDATE, update: UPDATE, delete: DELETE, softDelete: LINE_GONE },
};

/** One pushed change as the server would apply it. */
export interface PushedChange {
  table: string;
  /** The server's row; null for a new one. */
  before: Row | null;
  /** The row once changed; null for a delete. */
  after: Row | null;
  /** The columns the change sets. */
  changed: readonly string[];
}

const isSoftDelete = (before: Row | null, after: Row | null) => before !== null && after !== null && before.deleted_at == null && after.deleted_at != null;

/** A change that withdraws a live row is a delete, whether it removes the row or stamps `deleted_at`. */
function actionOf(before: Row | null, after: Row | null): PushAction {
  if (after === null || isSoftDelete(before, after)) return "delete";
  return before === null ? "insert" : "update";
}

function needOf(rule: TableRight, action: PushAction, before: Row | null, after: Row | null): Need {
  if (action === "insert") return typeof rule.insert === "function" ? rule.insert(after!) : rule.insert;
  if (action === "delete" && rule.softDelete !== undefined && isSoftDelete(before, after)) return rule.softDelete;
  return rule[action];
}

function holds(store: Store, shopId: string, actor: string, resource: string, need: Need): boolean {
  if (need === null) return false;
  if (need === "owner") return ownerOf(store, shopId) === actor;
  const options = typeof need === "number" ? [need] : need;
  return options.some((bits) => holdsRightIn(store, shopId, actor, resource, bits));
}

/** Why `actor` may not make `change` in the shop, or null when they may. */
export function pushRefusal(store: Store, shopId: string, actor: string, change: PushedChange): string | null {
  const { before, after, changed } = change;
  const rule = PUSH_RIGHTS[change.table];
  if (!rule) return ownerOf(store, shopId) === actor ? null : NO_RIGHT_MESSAGE;
  const fixed = changed.find((k) => rule.serverColumns?.includes(k));
  if (fixed !== undefined) return `${fixed} is not changed this way`;

  const action = actionOf(before, after);
  const need = needOf(rule, action, before, after);
  // A change is judged on the row as it was and as it would be, so moving a row under another
  // record (another resource) needs the rights of both.
  const rows = [before, after].filter((r): r is Row => r !== null);
  const resources = new Set(rows.map((r) => (typeof rule.resource === "function" ? rule.resource(r) : rule.resource)));
  const allowed = [...resources].every((res) => holds(store, shopId, actor, res, need));
  if (!allowed && !ownRowChange(rule, actor, action, change)) return NO_RIGHT_MESSAGE;
  return rule.guard?.({ store, shopId, actor, action, before, after }) ?? null;
}

function ownRowChange(rule: TableRight, actor: string, action: PushAction, { before, after, changed }: PushedChange): boolean {
  const own = rule.own;
  if (!own || action !== "update" || before === null || after === null) return false;
  return before[own.column] === actor && after[own.column] === actor && changed.every((k) => own.columns.includes(k));
}
