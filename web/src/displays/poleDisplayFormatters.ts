// What the pole display's lines say. Widths count characters as the page does (UTF-16 code units);
// the native writer fits each line again by Unicode characters, so a line never overflows the display.

export const THANK_YOU_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ["Thank you!", "Have a great day!"],
  ["You're amazing!", "See you soon!"],
  ["We love you!", "Come back soon!"],
  ["Safe journey!", "God bless you!"],
  ["Great choice!", "See you again!"],
  ["Thanks so much!", "You made our day"],
  ["Stay blessed!", "Come back soon!"],
  ["You rock!", "See you next time!"],
  ["Wonderful!", "Have a lovely day"],
  ["Much love!", "Till we meet again"],
];

/** The shop's name on the display, or "our store" when it has none. */
export function shopNameShown(name: string | null | undefined): string {
  return name?.trim() || "our store";
}

/** `text` cut to `width` characters or padded at the end with spaces to it. */
export function fit(text: string, width: number): string {
  const w = Math.max(0, width);
  return text.slice(0, w).padEnd(w, " ");
}

export const PoleDisplayFormatters = {
  /** The item's name cut or padded so that " x" and the quantity still fit after it (the name keeps at least one character). */
  line1(name: string, qty: number, width: number): string {
    const suffix = ` x${String(qty)}`;
    return fit(name, Math.max(1, width - suffix.length)) + suffix;
  },

  /** "Total: " and the total, e.g. "Total: 1250.5", fitted to the width. */
  line2(total: string, width: number): string {
    return fit(`Total: ${total}`, width);
  },

  /** One pair of the table, each pair as likely as another. */
  thankYouLines(width: number, random: () => number = Math.random): [string, string] {
    const pair = THANK_YOU_PAIRS[Math.min(THANK_YOU_PAIRS.length - 1, Math.floor(random() * THANK_YOU_PAIRS.length))]!;
    return [fit(pair[0], width), fit(pair[1], width)];
  },

  welcomeLines(shopName: string, width: number): [string, string] {
    return [fit("Welcome to", width), fit(shopName, width)];
  },
};
