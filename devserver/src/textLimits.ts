// The longest names the web application's forms let a person type, per table and column: the double
// refuses a longer one however it arrives, written through REST or pushed by a till, as the backend
// does, and in the form's own words. A name of thousands of characters breaks every list, cart and
// receipt that shows it.

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/**
 * How many characters `text` shows as: an emoji, a letter with a combining accent or a family emoji
 * joined from several people each count one, as the forms count them. A count of UTF-16 units or code
 * points would refuse here a name the till took (or take one the till refused).
 */
export function characterCount(text: string): number {
  let n = 0;
  for (const _ of graphemes.segment(text)) n++;
  return n;
}

export interface NameLimit {
  /** Most characters, as seen, after trimming. */
  readonly max: number;
  /** The form's words for a longer name, the one text every refusal of it gives. */
  readonly text: string;
}

const limit = (max: number, text: string): NameLimit => ({ max, text });
const PRODUCT = limit(120, "A name can be at most 120 characters");

/**
 * Table (or form) → column → its limit and text: a copy of the web application's table
 * (web/src/ui/nameLimits.ts, for this program's edition), which a test of the web application checks
 * equal to this one.
 */
export const NAME_LIMITS = {
  inventory: { name: PRODUCT },
  item_options: { name: PRODUCT },
  item_categories: { name: limit(60, "Name can be at most 60 characters") },
  item_brands: { name: limit(120, "Name must be at most 120 characters") },
  suppliers: { name: limit(120, "Name can be at most 120 characters") },
  customers: { name: limit(120, "Name can be at most 120 characters") },
  expense_categories: { name: limit(60, "Max 60 characters") },
  removed_item_categories: { name: limit(50, "Max 50 characters") },
  shops: { name: limit(120, "Shop name can be at most 120 characters") },
  shop_locations: { name: limit(120, "Name can be at most 120 characters") },
  shop_campaigns: { name: limit(80, "The name can be at most 80 characters.") },
  users: { full_name: limit(100, "Name must be 100 characters or less") },
  sign_up: { first_name: limit(100, "First name is too long"), last_name: limit(100, "Last name is too long") },
} as const;

/** The product form's text for a product's or a variant's name past its limit. */
export const PRODUCT_NAME_TEXT = PRODUCT.text;

/** The rule's text when `value` (trimmed) is longer than it allows, else null. */
export function pastLimit(rule: NameLimit, value: string): string | null {
  return characterCount(value.trim()) > rule.max ? rule.text : null;
}

/** The refusal's message for the first name of `row` longer than its table allows; null when none is. */
export function tooLongName(table: string, row: Record<string, unknown>): string | null {
  const limits = (NAME_LIMITS as Record<string, Record<string, NameLimit>>)[table];
  if (!limits) return null;
  for (const [column, rule] of Object.entries(limits)) {
    const value = row[column];
    if (typeof value === "string") {
      const long = pastLimit(rule, value);
      if (long) return long;
    }
  }
  return null;
}
