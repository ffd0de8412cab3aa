// The settings hub's cards (`SETTING_SECTIONS`) in their groups, and which of them a person sees
// here. Pure data and pure functions; the hub screen reads them with the person's masks.
import { CASH_COUNT_ENABLED } from "../api/endpoints";
import { NavRuntime, SectionAccess, type Masks, type NavPlace } from "../app/navigation";

export interface SettingCard {
  title: string;
  description: string;
  section: string;
  desktopOnly?: boolean;
  ownerOnly?: boolean;
  destructive?: boolean;
}

export interface SettingGroup {
  title: string;
  cards: SettingCard[];
}


export const SETTINGS_SUBTITLE = {
  shop: "Manage your store preferences",
  till: "Set up the printer and screens on this till",
} as const;

const CASH_CARD: SettingCard = { title: "Cash shortage alert", description: "Get notified when a drawer count comes up short", section: "cashSettings" };

export function settingSections(cashCounts: boolean = CASH_COUNT_ENABLED): SettingGroup[] {
  return [
    {
      title: "Store",
      cards: [
        { title: "Receipt Designer", description: "Customise receipt layout, paper size, and default delivery method", section: "receiptDesigner" },
        { title: "Tax", description: "Set default tax rate and whether tax is inclusive or exclusive", section: "taxSettings" },
        { title: "Currency", description: "Choose the currency used across sales, reports, and receipts", section: "currencySettings" },
        { title: "Pricing", description: "Markups, how prices round, and what a blank cost is saved as", section: "pricingSettings" },
        ...(cashCounts ? [CASH_CARD] : []),
        { title: "Removing items", description: "Ask for a manager's PIN before items come off a sale", section: "tillApprovals" },
        { title: "Order emails", description: "Choose who gets an email when a marketplace order comes in", section: "orderEmails" },
      ],
    },
    {
      title: "Hardware",
      cards: [
        { title: "Printer", description: "Set up the receipt printer on this till", section: "printerSetup", desktopOnly: true },
        { title: "Customer Display", description: "Show the cart, totals and promotions on a second screen or pole display", section: "customerDisplay", desktopOnly: true },
        { title: "Price Checker", description: "A scanner where shoppers check prices and see your promotions", section: "priceCheckerSettings" },
      ],
    },
    {
      title: "Data",
      cards: [{ title: "Storage", description: "View and manage local media cache, set size limits, and clear cached files", section: "storage", desktopOnly: true }],
    },
    {
      title: "Operations",
      cards: [
        { title: "Shop Hours", description: "Manage opening hours and holiday overrides", section: "shopHours" },
        { title: "Trusted Devices", description: "Manage approved computers and browsers", section: "trustedDevices" },
      ],
    },
    {
      title: "Ownership",
      cards: [
        { title: "Hand over shop", description: "Give this shop to someone who works in it", section: "shopHandover", ownerOnly: true },
        { title: "Delete shop", description: "Everyone loses access. You have 30 days to restore it", section: "deleteShop", ownerOnly: true, destructive: true },
      ],
    },
  ];
}

/** The groups with the cards this person may open here; a group left without cards is dropped. */
export function visibleSettingGroups(o: { masks: Masks; place: NavPlace; isOwner: boolean; cashCounts?: boolean }): SettingGroup[] {
  const keep = (c: SettingCard) =>
    (!c.desktopOnly || o.place.desktop) && (!c.ownerOnly || o.isOwner) && (o.isOwner || SectionAccess.allows(c.section, o.masks, o.place)) && NavRuntime.allows(c.section, o.place);
  return settingSections(o.cashCounts).map((g) => ({ title: g.title, cards: g.cards.filter(keep) })).filter((g) => g.cards.length > 0);
}

/** The hub's subtitle: the shop's for its owner or anyone the hub's own right lets in, else the till's. */
export function settingsSubtitle(isOwner: boolean, masks: Masks): string {
  return isOwner || SectionAccess.ownRule("settings", masks) ? SETTINGS_SUBTITLE.shop : SETTINGS_SUBTITLE.till;
}
