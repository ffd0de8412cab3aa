// What the products screen offers for switching a product or a variant on and off and for listing it
// on the storefront, with the question it asks first and the sentence each outcome shows. Pure: the
// person's masks and the shop's partner flag come in as values.
import { ACTION, type Masks } from "../app/navigation";

export type StatusSubject = { kind: "product"; active: boolean; hasVariants: boolean } | { kind: "variant"; active: boolean };
export type StatusAction = "deactivate" | "reactivate";
/** "hidden": the switch is not shown; "works": it changes the listing; "refuses": it says why not. */
export type ListedSwitch = "hidden" | "works" | "refuses";

export const ITEM_STATUS_COPY = {
  deactivate: "Deactivate",
  deactivating: "Deactivating…",
  reactivate: "Reactivate",
  cancel: "Cancel",
  listed: "Listed on storefront",
  needsSettings: "Needs Shop Settings permission",
  deactivated: "Item deactivated — hidden from POS and marketplace.",
  reactivated: "Item reactivated — now visible in POS and marketplace.",
  variantDeactivated: "Variant deactivated.",
  variantReactivated: "Variant reactivated.",
  listedOn: "Item is now visible on marketplace.",
  listedOff: "Item hidden from marketplace.",
  failDeactivate: "Failed to deactivate item. Please try again.",
  failReactivate: "Failed to reactivate item. Please try again.",
  failDeactivateVariant: "Failed to deactivate variant. Please try again.",
  failReactivateVariant: "Failed to reactivate variant. Please try again.",
  failListed: "Failed to update item visibility. Please try again.",
} as const;

/** How long the refusal stays beside the switch. */
export const NEEDS_SETTINGS_MS = 2000;

const has = (masks: Masks | null, resource: string, bit: number) => ((masks?.[resource] ?? 0) & bit) === bit;

export const ItemStatusRules = {
  /** The one action offered for a product or variant, or none: switching needs the inventory update right. */
  offered(subject: StatusSubject, masks: Masks | null): StatusAction | null {
    if (!has(masks, "inventory", ACTION.UPDATE)) return null;
    return subject.active ? "deactivate" : "reactivate";
  },

  /** Only a product being switched off is asked about first; its variants go with it. */
  question(name: string, subject: StatusSubject, action: StatusAction): { title: string; body: string[] } | null {
    if (subject.kind !== "product" || action !== "deactivate") return null;
    return {
      title: `Deactivate “${name}”?`,
      body: [
        subject.hasVariants ? "It and all its variants are hidden from the POS and marketplace." : "It's hidden from the POS and marketplace.",
        "Nothing is deleted, and you can reactivate it any time.",
      ],
    };
  },

  outcome(kind: StatusSubject["kind"], action: StatusAction): string {
    if (kind === "variant") return action === "deactivate" ? ITEM_STATUS_COPY.variantDeactivated : ITEM_STATUS_COPY.variantReactivated;
    return action === "deactivate" ? ITEM_STATUS_COPY.deactivated : ITEM_STATUS_COPY.reactivated;
  },

  /** The sentence shown when the error has no plain one of its own. */
  failure(kind: StatusSubject["kind"], action: StatusAction): string {
    if (kind === "variant") return action === "deactivate" ? ITEM_STATUS_COPY.failDeactivateVariant : ITEM_STATUS_COPY.failReactivateVariant;
    return action === "deactivate" ? ITEM_STATUS_COPY.failDeactivate : ITEM_STATUS_COPY.failReactivate;
  },

  /**
   * The storefront switch shows for a partner shop to whoever may change its settings or its products,
   * but only the settings right changes the listing: being on the marketplace is the shop's storefront.
   */
  listedSwitch(masks: Masks | null, partner: boolean): ListedSwitch {
    const settings = has(masks, "store_settings", ACTION.UPDATE);
    if (!partner || !(settings || has(masks, "inventory", ACTION.UPDATE))) return "hidden";
    return settings ? "works" : "refuses";
  },

  listedOutcome: (isPublic: boolean) => (isPublic ? ITEM_STATUS_COPY.listedOn : ITEM_STATUS_COPY.listedOff),
};
