// The longest name each form takes, and the one text that says so wherever the name is refused: under
// the form's field, in a push the server refused, in an answer of the server's REST routes. Counted in
// characters as a person sees them (`characterCount`), after trimming. The shop's backend keeps a copy
// of this table (devserver/src/textLimits.ts, checked equal by a test), so a name the form takes is
// never refused later, nor one it refuses taken by another way in, and the person reads the same words.
import { APP_BRAND, type AppBrand } from "../shops/brand";
import { characterCount } from "./characters";

export interface NameLimit {
  /** Most characters, as seen. */
  readonly max: number;
  /** What the form says of a longer name. */
  readonly text: string;
}

const limit = (max: number, text: string): NameLimit => ({ max, text });

/**
 * Table (or form) → column → its limit. A shop's name is named as the edition labels its field; the
 * shop's backend speaks as this program's edition does.
 */
export function nameLimits(brand: Pick<AppBrand, "shop">) {
  const product = limit(120, "A name can be at most 120 characters");
  return {
    inventory: { name: product },
    item_options: { name: product },
    item_categories: { name: limit(60, "Name can be at most 60 characters") },
    item_brands: { name: limit(120, "Name must be at most 120 characters") },
    suppliers: { name: limit(120, "Name can be at most 120 characters") },
    customers: { name: limit(120, "Name can be at most 120 characters") },
    expense_categories: { name: limit(60, "Max 60 characters") },
    removed_item_categories: { name: limit(50, "Max 50 characters") },
    shops: { name: limit(120, `${brand.shop.nameField} can be at most 120 characters`) },
    shop_locations: { name: limit(120, "Name can be at most 120 characters") },
    shop_campaigns: { name: limit(80, "The name can be at most 80 characters.") },
    users: { full_name: limit(100, "Name must be 100 characters or less") },
    sign_up: { first_name: limit(100, "First name is too long"), last_name: limit(100, "Last name is too long") },
  } as const;
}

export const NAME_LIMITS = nameLimits(APP_BRAND);

/** The limit's text when `name` (trimmed) is longer than it allows, else null. */
export function tooLongName(rule: NameLimit, name: string): string | null {
  return characterCount(name.trim()) > rule.max ? rule.text : null;
}
