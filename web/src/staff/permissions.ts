// The rights model: thirteen resources, each with a mask of four actions and two read limits, and the
// rules that keep a mask sensible while an owner edits it. Pure functions; no state, no I/O.
import { PERMISSIONS } from "../db/repo/guards";

export { PERMISSIONS, PERMISSIONS_NAMES } from "../db/repo/guards";

export const ACTION_WORDS: Record<number, string> = { 1: "View", 2: "Add", 4: "Edit", 8: "Remove" };
export const ACTION_LETTERS: Array<[number, "R" | "C" | "U" | "D", string]> = [
  [1, "R", "READ"],
  [2, "C", "CREATE"],
  [4, "U", "UPDATE"],
  [8, "D", "DELETE"],
];

export const PERMISSION_GROUPS: Array<{ name: string; resources: string[] }> = [
  { name: "Operations", resources: ["sales", "orders", "purchases", "transfers", "expenses", "alerts", "discounts_and_freebies"] },
  { name: "Inventory", resources: ["inventory"] },
  { name: "People", resources: ["customers", "staff"] },
  { name: "Business", resources: ["reports", "finances", "store_settings"] },
];

export const ROLE_RESOURCES: string[] = PERMISSION_GROUPS.flatMap((g) => g.resources);

export const RESOURCE_LABELS: Record<string, string> = {
  sales: "Sales",
  orders: "Online orders",
  purchases: "Purchases",
  transfers: "Transfers",
  expenses: "Expenses",
  alerts: "Alerts",
  discounts_and_freebies: "Discounts and freebies",
  inventory: "Inventory",
  customers: "Customers",
  staff: "Staff",
  reports: "Reports",
  finances: "Finances",
  store_settings: "Store settings",
};

export const READ_LOCKED_RESOURCES: ReadonlySet<string> = new Set(["discounts_and_freebies"]);
export const VIEW_OWN_RESOURCES: ReadonlySet<string> = new Set(["sales", "purchases", "transfers", "expenses", "finances"]);
export const READ_WINDOW_RESOURCES: ReadonlySet<string> = new Set([...VIEW_OWN_RESOURCES, "orders"]);
export const READ_WINDOW_STEP_HOURS = 12;
export const OWNER_ROLE_SLUG = "owner";
export const PRICE_CHECKER_ROLE_SLUG = "price_checker";

const { READ, DELETE } = PERMISSIONS;

/** One resource's rights in a role, as the server and the local tables keep them. */
export interface PermissionRecord {
  resource: string;
  actions_mask: number;
  view_own_records: boolean;
  read_window_hours: number | null;
}

/** An editor's draft: per resource, the mask, the own-records flag and the window. */
export interface MaskDraft {
  masks: Record<string, number>;
  viewOwn: Record<string, boolean>;
  hours: Record<string, number | null>;
}

/** A resource's label; an unknown one reads as its words capitalised. */
export function resourceLabel(resource: string): string {
  return RESOURCE_LABELS[resource] ?? resource.split("_").map((w) => (w ? w[0]!.toUpperCase() + w.slice(1) : w)).join(" ");
}

export const RoleMasks = {
  normalize(resource: string, mask: number): number {
    return READ_LOCKED_RESOURCES.has(resource) ? (mask | READ) & ~DELETE : mask;
  },

  /** Flips one bit: without View nothing else stays, and any other right brings View with it. */
  toggle(resource: string, mask: number, bit: number): number {
    let next = mask ^ bit;
    if (bit === READ && (next & READ) === 0) next = 0;
    else if ((next & ~READ) !== 0) next |= READ;
    return RoleMasks.normalize(resource, next);
  },

  has: (mask: number, bits: number): boolean => (mask & bits) === bits,

  fromPermissions(records: ReadonlyArray<Partial<PermissionRecord> & { resource: string }>): MaskDraft {
    const out: MaskDraft = { masks: {}, viewOwn: {}, hours: {} };
    for (const resource of ROLE_RESOURCES) {
      const r = records.find((x) => x.resource === resource);
      out.masks[resource] = RoleMasks.normalize(resource, Number(r?.actions_mask ?? 0));
      out.viewOwn[resource] = Boolean(r?.view_own_records);
      out.hours[resource] = r?.read_window_hours == null ? null : Number(r.read_window_hours);
    }
    return out;
  },

  /** The thirteen records of a draft in resource order, as they are sent. */
  records(d: MaskDraft): PermissionRecord[] {
    return ROLE_RESOURCES.map((resource) => ({
      resource,
      actions_mask: RoleMasks.normalize(resource, d.masks[resource] ?? 0),
      view_own_records: d.viewOwn[resource] ?? false,
      read_window_hours: d.hours[resource] ?? null,
    }));
  },

  same: (a: PermissionRecord[], b: PermissionRecord[]): boolean => JSON.stringify(a) === JSON.stringify(b),

  /** One step of the read window: up from none is one step; down from one step or none is none. */
  stepHours(hours: number | null, direction: 1 | -1): number | null {
    if (direction === 1) return (hours ?? 0) + READ_WINDOW_STEP_HOURS;
    if (hours === null || hours <= READ_WINDOW_STEP_HOURS) return null;
    return hours - READ_WINDOW_STEP_HOURS;
  },
};

export const PermissionsHelpers = {
  /** An operation needs every bit of its action. */
  hasPermission: (mask: number | null | undefined, bits: number): boolean => ((mask ?? 0) & bits) === bits,
  /** A screen or section opens when the masks share a bit. */
  opens: (mask: number | null | undefined, required: number): boolean => ((mask ?? 0) & required) !== 0,

  /**
   * The signed-in masks: a resource read only within limits (own records or a window) still counts
   * as readable; the limits themselves are applied by the repositories.
   */
  signedInMasks(records: ReadonlyArray<PermissionRecord>): Record<string, number> {
    const out: Record<string, number> = {};
    for (const r of records) {
      const scoped = r.view_own_records || r.read_window_hours !== null;
      out[r.resource] = scoped ? r.actions_mask | READ : r.actions_mask;
    }
    return out;
  },
};

/** "Shift Lead #2" → "shift-lead-2". */
export function slugPrefix(name: string): string {
  return name.toLowerCase().replace(/\s+/g, "-").replace(/[^a-z0-9-]/g, "");
}

/** Up to eight base-36 digits after the point of a random fraction. */
export function slugSuffix(random: () => number = Math.random): string {
  const digits = random().toString(36).split(".")[1] ?? "";
  return digits.slice(0, 8);
}

export function slugOf(prefix: string, suffix: string): string {
  return prefix ? `${prefix}-${suffix}` : suffix;
}
