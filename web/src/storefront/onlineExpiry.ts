// When units near their expiry stop selling online (`ONLINE_EXPIRY`): the steps the control moves
// through and its texts, for the shop and for one product. Pure.

export const ONLINE_EXPIRY = {
  steps: [0, 1, 2, 3, 5, 7, 14, 30] as readonly number[],
  shopLabel: "Off online",
  productLabel: "Off online before expiry",
  sooner: "Sooner to expiry",
  further: "Further from expiry",
  useDefault: "Use Brenvik's",
  useShop: "Use the shop's",
  saveFailed: "Couldn't save that. Try again.",
  title: "Expiring stock",
} as const;

export const OnlineExpiryRules = {
  /** The next step above `days`, or null at the top. A value between steps goes to the next one up. */
  further(days: number): number | null {
    return ONLINE_EXPIRY.steps.find((s) => s > days) ?? null;
  },

  /** The next step below `days`, or null at the bottom. */
  sooner(days: number): number | null {
    return [...ONLINE_EXPIRY.steps].reverse().find((s) => s < days) ?? null;
  },

  valueText(days: number): string {
    return days === 0 ? "On the day" : days === 1 ? "1 day before" : `${days} days before`;
  },

  note(days: number): string {
    const when = days === 0 ? "on their expiry date" : `${days === 1 ? "1 day" : `${days} days`} before their expiry date`;
    return `Units stop selling online ${when}, so no buyer gets something that's about to go off. An item with nothing else left drops out of search. The till still sells them.`;
  },

  /** A product's value as shown: its own, or the shop's marked as such. */
  productValueText(own: number | null, shopDays: number): string {
    return own === null ? `${OnlineExpiryRules.valueText(shopDays)} · shop` : OnlineExpiryRules.valueText(own);
  },
};
