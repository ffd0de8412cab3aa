// The dashboard's section catalogue and the rules that decide whether a section opens. Pure data and
// pure functions: the hooks in useSectionAccess.ts and the side menu read them with the person's masks.
import { RESOURCE_LABELS, resourceLabel } from "../staff/permissions";

/** READ 1, CREATE 2, UPDATE 4, DELETE 8. */
export const ACTION = { READ: 1, CREATE: 2, UPDATE: 4, DELETE: 8 } as const;

export interface SectionRight {
  /** A resource of the role rights, or "any": open to everyone signed in to the shop. */
  resource: string;
  /** Any bit shared with the person's mask for the resource opens the section. */
  mask: number;
}

export interface SectionRecord {
  id: string;
  title: string;
  right: SectionRight;
  /** The text in the side menu, for sections that are in it. */
  label?: string;
}

export interface NavGroup {
  /** Null for the group without a heading. */
  heading: string | null;
  items: Array<{ id: string; label: string }>;
}

const R = ACTION.READ;
const C = ACTION.CREATE;
const U = ACTION.UPDATE;
const D = ACTION.DELETE;
const ANY: SectionRight = { resource: "any", mask: 0 };
const right = (resource: string, mask: number): SectionRight => ({ resource, mask });

type Entry = [id: string, label: string, title: string, right: SectionRight];

const MENU: Array<[string | null, Entry[]]> = [
  [null, [["overview", "Overview", "Overview", ANY]]],
  [
    "Sales",
    [
      ["sales", "Sales", "Sales", right("sales", C)],
      ["salesLogs", "Sales log", "Sales log", right("sales", R)],
      ["salesRefunds", "Sales refunds", "Sales Refunds", right("sales", U)],
      ["orders", "Online orders", "Orders", right("orders", R)],
      ["orderHistory", "Order history", "Order History", right("orders", R)],
      ["reviews", "Reviews", "Reviews", right("orders", U)],
      ["customers", "Customers", "Customers", right("customers", R)],
    ],
  ],
  [
    "Inventory",
    [
      ["products", "Products", "Products", right("inventory", R)],
      ["createProduct", "Create product", "Create Product", right("inventory", C)],
      ["categories", "Categories", "Categories", right("inventory", R)],
      ["brands", "Brands", "Brands", right("inventory", C)],
      ["campaigns", "Campaigns", "Campaigns", right("discounts_and_freebies", U)],
      ["offers", "Order offers", "Order offers", right("discounts_and_freebies", U)],
      ["stockCount", "Count stock", "Count Stock", right("inventory", U)],
      ["labels", "Labels", "Labels", right("inventory", R)],
      ["stockRemovals", "Stock removals", "Stock Removals", right("inventory", U)],
      ["imports", "Import", "Import", right("inventory", C)],
    ],
  ],
  [
    "Transfers",
    [
      ["transfers", "Transfers", "Transfers", right("transfers", C)],
      ["transferLogs", "Transfer log", "Transfer Log", right("transfers", R)],
    ],
  ],
  [
    "Purchases",
    [
      ["purchases", "Purchases", "Purchases", right("purchases", C)],
      ["purchaseLogs", "Purchase log", "Purchase Log", right("purchases", R)],
      ["restockPlan", "Restock plan", "Restock Plan", right("purchases", C)],
      ["purchaseReturns", "Stock returns", "Stock Returns", right("purchases", U)],
      ["suppliers", "Suppliers", "Suppliers", right("purchases", R)],
    ],
  ],
  [
    "Reports",
    [
      ["analytics", "Analytics", "Analytics", right("finances", R)],
      ["productPerformance", "Product performance", "Product Performance", right("finances", R)],
      ["onlineInsights", "Online insights", "Online insights", right("reports", R)],
      ["taxReport", "Tax report", "Tax Report", right("finances", R)],
      ["transactions", "Transactions", "Transactions", right("finances", R)],
      ["expenses", "Expenses", "Expenses", right("expenses", R)],
      ["wallet", "Wallet", "Wallet", right("finances", R)],
    ],
  ],
  [
    "Team",
    [
      ["staff", "Staff", "Staff", right("staff", R)],
      ["permissions", "Permissions", "Permissions", right("staff", C)],
      ["staffActivity", "Activity", "Staff activity", right("staff", R)],
    ],
  ],
  [
    "Settings",
    [
      ["settings", "Settings", "Settings", right("store_settings", R)],
      ["payments", "Payments", "Payments", right("finances", R)],
      ["onlineStore", "Online store", "Storefront", right("store_settings", C)],
      ["account", "Account", "Account", ANY],
    ],
  ],
];

const OUTSIDE_MENU: Array<[string, string, SectionRight]> = [
  ["editProduct", "Edit Product", right("inventory", C)],
  ["reports", "Reports", right("reports", R)],
  ["receiptDesigner", "Receipt Designer", right("store_settings", R)],
  ["taxSettings", "Tax Settings", right("store_settings", R)],
  ["currencySettings", "Currency", right("store_settings", R)],
  ["pricingSettings", "Pricing", right("store_settings", R)],
  ["cashSettings", "Cash shortage alert", right("store_settings", R)],
  ["tillApprovals", "Removing items", right("store_settings", R)],
  ["orderEmails", "Order emails", right("store_settings", R)],
  ["priceCheckerSettings", "Price checker", right("store_settings", R)],
  ["shopHours", "Shop Hours", right("store_settings", R)],
  ["staffAccess", "Staff Access", right("store_settings", R)],
  ["trustedDevices", "Trusted Devices", right("staff", R)],
  ["storage", "Storage", ANY],
  ["customerDisplay", "Customer Display", ANY],
  ["printerSetup", "Printer", ANY],
  ["askHistory", "Past requests", ANY],
  ["ownership", "Shops and account", ANY],
  ["deleteShop", "Delete shop", ANY],
  ["shopHandover", "Hand over shop", ANY],
  ["deleteAccount", "Delete account", ANY],
];

/** Every section by id, with its title (`PAGE_TITLES`) and required right (`REQUIRED_ROLES`). */
export const SECTIONS: ReadonlyMap<string, SectionRecord> = new Map<string, SectionRecord>([
  ...MENU.flatMap(([, items]) => items.map(([id, label, title, r]): [string, SectionRecord] => [id, { id, label, title, right: r }])),
  ...OUTSIDE_MENU.map(([id, title, r]): [string, SectionRecord] => [id, { id, title, right: r }]),
]);

/** A section's title from the catalogue: the heading of every screen whose own texts name no other. */
export function sectionTitle(id: string): string {
  const s = SECTIONS.get(id);
  if (!s) throw new Error(`No section ${id}`);
  return s.title;
}

/** The side menu's groups in order (`NAV_GROUPS`). */
export const NAV_GROUPS: readonly NavGroup[] = MENU.map(([heading, items]) => ({
  heading,
  items: items.map(([id, label]) => ({ id, label })),
}));

/** Rules of the same table that guard actions rather than sections. */
export const ACTION_RULES: Readonly<Record<string, SectionRight>> = {
  shopHoursEdit: right("store_settings", U),
  trustedDevicesEdit: right("staff", U),
  staffEdit: right("staff", U),
  cookRegister: right("sales", C),
  cookOrders: right("sales", R | C),
  cookReports: right("reports", R),
  cookVoidApprove: right("sales", D),
  cookMenu: right("inventory", R),
  cookMenuAdd: right("inventory", C),
  cookMenuEdit: right("inventory", U),
  cookMenuDelete: right("inventory", D),
  cookSoldOut: right("inventory", U),
  cookDiscount: right("discounts_and_freebies", C),
  cookDeals: right("discounts_and_freebies", U),
  cookSettings: right("store_settings", C),
};

/** A hub section and the sections it leads to, in order (`SECTION_HUBS`). */
export const SECTION_HUBS: Readonly<Record<string, readonly string[]>> = {
  settings: [
    "receiptDesigner", "taxSettings", "currencySettings", "pricingSettings", "cashSettings", "tillApprovals",
    "orderEmails", "printerSetup", "customerDisplay", "priceCheckerSettings", "storage", "shopHours", "trustedDevices",
  ],
};

/** Sections that need the desktop shell's printing, displays or media cache. */
export const DESKTOP_ONLY_SECTIONS: ReadonlySet<string> = new Set(["labels", "printerSetup", "customerDisplay", "storage"]);

/** Sections hidden on a computer paired as a till. */
export const TILL_HIDDEN_SECTIONS: ReadonlySet<string> = new Set(["account"]);

/** Where the application runs: the desktop shell or a plain browser, paired as a till or not. */
export interface NavPlace {
  desktop: boolean;
  till: boolean;
}

export type Masks = Readonly<Record<string, number>>;

export const NavRuntime = {
  /** False only for a desktop-only section in a plain browser. */
  allows(id: string, place: NavPlace): boolean {
    return place.desktop || !DESKTOP_ONLY_SECTIONS.has(id);
  },

  /** The menu groups with the items this place allows; a group left empty is dropped. */
  groups(place: NavPlace): NavGroup[] {
    return NAV_GROUPS.map((g) => ({ heading: g.heading, items: g.items.filter((i) => NavRuntime.allows(i.id, place)) })).filter(
      (g) => g.items.length > 0,
    );
  },

  /** The section the dashboard shows for a candidate id: itself when it has a title and may run here, else the overview. */
  resolve(candidate: string | null, place: NavPlace): string {
    return candidate !== null && SECTIONS.has(candidate) && NavRuntime.allows(candidate, place) ? candidate : "overview";
  },
};

function hidden(id: string, place: NavPlace): boolean {
  return place.till && TILL_HIDDEN_SECTIONS.has(id);
}

export function ruleHolds(r: SectionRight, masks: Masks): boolean {
  return r.resource === "any" || ((masks[r.resource] ?? 0) & r.mask) !== 0;
}

export const SectionAccess = {
  /** The section's own right against the person's masks. Unknown ids never open. */
  ownRule(id: string, masks: Masks): boolean {
    const s = SECTIONS.get(id);
    return !!s && ruleHolds(s.right, masks);
  },

  /** Its own right, or for a hub any child that may run here and is itself allowed. */
  allows(id: string, masks: Masks, place: NavPlace): boolean {
    if (hidden(id, place)) return false;
    if (SectionAccess.ownRule(id, masks)) return true;
    const children = SECTION_HUBS[id] ?? [];
    return children.some((c) => NavRuntime.allows(c, place) && SectionAccess.allows(c, masks, place));
  },

  /** "locked" when hidden here, "open" when allowed, "waiting" while the masks are unknown, else "locked". */
  state(id: string, masks: Masks | null, place: NavPlace): "open" | "waiting" | "locked" {
    if (hidden(id, place)) return "locked";
    // A section open to anyone need not wait for the masks.
    if (SectionAccess.allows(id, masks ?? {}, place)) return "open";
    return masks === null ? "waiting" : "locked";
  },
};

/** Menu search: the allowed menu items whose label contains the trimmed text, in any case. */
export function searchMenu(text: string, masks: Masks, place: NavPlace): Array<{ id: string; label: string }> {
  const q = text.trim().toLowerCase();
  return NavRuntime.groups(place)
    .flatMap((g) => g.items)
    .filter((i) => i.label.toLowerCase().includes(q) && SectionAccess.allows(i.id, masks, place));
}

/** Every resource a role can hold rights on. */
export const RESOURCES: readonly string[] = Object.keys(RESOURCE_LABELS);

const ACTION_WORDS: Array<[number, string]> = [
  [R, "View"],
  [C, "Add"],
  [U, "Edit"],
  [D, "Remove"],
];

export const AccessCopy = {
  /** A resource's label, then " · " and the words of the mask's bits joined by " or ". */
  permission(resource: string, mask: number): string {
    const words = ACTION_WORDS.filter(([bit]) => (mask & bit) !== 0).map(([, w]) => w);
    const label = resourceLabel(resource);
    return words.length ? `${label} · ${words.join(" or ")}` : label;
  },

  /** The text of a right; a right on "any" has none. */
  forRule(r: SectionRight): string | null {
    return r.resource === "any" ? null : AccessCopy.permission(r.resource, r.mask);
  },
};

export const SECTION_LOCKED_TEXT = "Your role doesn't include this yet. The shop owner can turn it on in Permissions.";
