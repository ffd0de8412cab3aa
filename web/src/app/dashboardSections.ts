// The dashboard's sections that have a screen so far, chosen by the `tab` query parameter, and the
// right each needs. Any other tab value shows the overview.

export type SectionId = "trustedDevices" | "staffActivity" | "printerSetup" | "customerDisplay" | "storage" | "tillApprovals" | "sales" | "staff" | "permissions" | "asks";

export interface SectionRight {
  /** A resource of the role rights, or "any": open to everyone signed in to the shop. */
  resource: string;
  /** READ 1, CREATE 2, UPDATE 4, DELETE 8; any shared bit opens the section. */
  mask: number;
}

export interface SectionRecord {
  id: SectionId;
  title: string;
  right: SectionRight;
}

export const SECTIONS: Record<SectionId, SectionRecord> = {
  trustedDevices: { id: "trustedDevices", title: "Trusted Devices", right: { resource: "staff", mask: 1 } },
  staffActivity: { id: "staffActivity", title: "Staff activity", right: { resource: "staff", mask: 1 } },
  printerSetup: { id: "printerSetup", title: "Printer", right: { resource: "staff", mask: 1 } },
  customerDisplay: { id: "customerDisplay", title: "Customer display", right: { resource: "store_settings", mask: 1 } },
  storage: { id: "storage", title: "Storage", right: { resource: "any", mask: 0 } },
  tillApprovals: { id: "tillApprovals", title: "Removing items", right: { resource: "store_settings", mask: 1 } },
  sales: { id: "sales", title: "Sales", right: { resource: "sales", mask: 2 } },
  staff: { id: "staff", title: "Staff", right: { resource: "staff", mask: 1 } },
  permissions: { id: "permissions", title: "Permissions", right: { resource: "staff", mask: 2 } },
  asks: { id: "asks", title: "Requests", right: { resource: "any", mask: 0 } },
};

export const RESOURCE_LABEL: Record<string, string> = { staff: "Staff", store_settings: "Store settings", sales: "Sales" };
const ACTION_WORDS: Array<[number, string]> = [
  [1, "View"],
  [2, "Add"],
  [4, "Edit"],
  [8, "Remove"],
];

export const SECTION_LOCKED_TEXT = "Your role doesn't include this yet. The shop owner can turn it on in Permissions.";

export const DashboardSections = {
  /** The section the `tab` parameter names, or null for the overview. */
  of(tab: string | null): SectionRecord | null {
    return tab !== null && Object.hasOwn(SECTIONS, tab) ? SECTIONS[tab as SectionId] : null;
  },

  /** "open", "waiting" while the person's rights are not known yet, else "locked". */
  access(section: SectionRecord, masks: Record<string, number> | null): "open" | "waiting" | "locked" {
    if (section.right.resource === "any") return "open";
    if (masks === null) return "waiting";
    return ((masks[section.right.resource] ?? 0) & section.right.mask) !== 0 ? "open" : "locked";
  },

  /** The text of a right: the resource's label, then the words of its bits. */
  rightText(right: SectionRight): string {
    const label = RESOURCE_LABEL[right.resource] ?? right.resource;
    const words = ACTION_WORDS.filter(([bit]) => (right.mask & bit) !== 0).map(([, w]) => w);
    return words.length ? `${label} · ${words.join(" or ")}` : label;
  },
};
