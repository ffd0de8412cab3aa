// The longest names the web application's forms let a person type, per table and column: the double
// refuses a longer one however it arrives, written through REST or pushed by a till, as the backend
// does. A name of thousands of characters breaks every list, cart and receipt that shows it.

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

/** Table → column → most characters (as seen, after trimming), from the matching form's rules. */
export const NAME_LIMITS: Readonly<Record<string, Readonly<Record<string, number>>>> = {
  inventory: { name: 120 }, // product form
  item_options: { name: 120 }, // a variant's name in the product form
  item_categories: { name: 60 },
  item_brands: { name: 120 },
  // The supplier form shares its picker and layout with the customer form, and its limit.
  suppliers: { name: 120 },
  customers: { name: 120 },
  expense_categories: { name: 60 },
  removed_item_categories: { name: 50 },
  shops: { name: 120 },
  shop_locations: { name: 120 },
  users: { full_name: 100 }, // profile form
};

/** The product form's text for a product's or a variant's name past its limit. */
export const PRODUCT_NAME_TEXT = `A name can be at most ${NAME_LIMITS.inventory!.name} characters`;
const FORM_TEXTS: Readonly<Record<string, string>> = { inventory: PRODUCT_NAME_TEXT, item_options: PRODUCT_NAME_TEXT };

/** The refusal's message for the first name of `row` longer than its table allows; null when none is. */
export function tooLongName(table: string, row: Record<string, unknown>): string | null {
  const limits = NAME_LIMITS[table];
  if (!limits) return null;
  for (const [column, max] of Object.entries(limits)) {
    const value = row[column];
    if (typeof value === "string" && characterCount(value.trim()) > max) return FORM_TEXTS[table] ?? `${column} can be at most ${max} characters`;
  }
  return null;
}
