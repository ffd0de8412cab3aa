// The cash shortage alert's amount as typed: what the field keeps of each keystroke and which text
// reads as an amount. Pure.

/** The field's text after a keystroke: digits and one point, two decimals, 13 digits before a point. */
export function typedAmount(next: string, previous: string): string {
  const cleaned = next.replace(/[^\d.]/g, "");
  const point = cleaned.indexOf(".");
  if (point === -1) return cleaned.length > 13 ? previous : cleaned;
  const whole = cleaned.slice(0, point);
  const decimals = cleaned.slice(point + 1).replace(/\./g, "");
  if (decimals.length > 2) return previous;
  return `${whole}.${decimals}`;
}

/** The amount the text names, or null: digits with up to 2 decimals, or a point and 1 or 2 digits. */
export function parseAmount(text: string): number | null {
  const t = text.replace(/[,\s]/g, "");
  if (!/^(\d+(\.\d{0,2})?|\.\d{1,2})$/.test(t)) return null;
  return Number(t);
}

export const CASH_ALERT_TEXTS = {
  title: "Cash shortage alert",
  intro: "Get notified when a drawer count comes up short.",
  field: "Notify me when a drawer is short by more than",
  ownerOnly: "Only the owner can change this.",
  notAnAmount: "Enter an amount of 0 or more.",
  loadFailed: "Couldn't load this.",
  saveFailed: "Couldn't save. Check your connection and try again.",
  saved: "Saved",
} as const;
