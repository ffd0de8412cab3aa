// The shop form's fields, their checks and the body a create or an edit sends. Pure. The name field
// is named as the edition labels it.
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";
import { APP_BRAND, brandMark, type AppBrand } from "./brand";

export const SHOP_FIELDS = ["name", "description", "phone", "email", "address", "city", "state", "country", "zip_code"] as const;
export type ShopField = (typeof SHOP_FIELDS)[number];
export type ShopFormValues = Record<ShopField, string>;

/** Longest accepted value of each field, counted in characters after trimming. */
export const SHOP_FIELD_LIMITS: Record<ShopField, number> = {
  name: NAME_LIMITS.shops.name.max,
  description: 160,
  phone: 20,
  email: Number.POSITIVE_INFINITY,
  address: 200,
  city: 100,
  state: 100,
  country: 100,
  zip_code: 20,
};

const LABELS: Record<ShopField, string> = {
  name: APP_BRAND.shop.nameField,
  description: "Description",
  phone: "Phone",
  email: "Email",
  address: "Address",
  city: "City",
  state: "State",
  country: "Country",
  zip_code: "Zip code",
};

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

/** The form's texts in `brand`'s words: the heading, the toasts and the name's check say what it calls a shop. */
export function shopFormCopy(brand: AppBrand) {
  const noun = brand.shop.noun;
  return {
    nameRequired: `${brand.shop.nameField} is required`,
    newTitle: `New ${noun}`,
    editTitle: `Edit ${noun}`,
    created: `${capital(noun)} created! Welcome to ${brandMark(brand)}.`,
    updated: `${capital(noun)} updated successfully.`,
  } as const;
}

export const SHOP_FORM_COPY = {
  ...shopFormCopy(APP_BRAND),
  badEmail: "Enter a valid email",
  createNote: "You can add contact details and an address later",
  editNote: "Changes apply immediately",
  save: "Save changes",
  saving: "Saving…",
  uploadLogo: "Upload logo",
  replaceLogo: "Replace logo",
  uploading: "Uploading…",
  logoFailed: "The logo didn't upload.",
  retry: "Retry",
  remove: "Remove",
  waitForLogo: "Wait for the logo to upload, or remove it.",
  failed: "Something went wrong. Please try again.",
  useLocation: "Use my location",
  locating: "Finding you…",
} as const;

export const emptyShopForm = (): ShopFormValues => ({
  name: "", description: "", phone: "", email: "", address: "", city: "", state: "", country: "", zip_code: "",
});

/** The form's values from a shop row (missing or non-text columns read as empty). */
export function shopFormFrom(row: Record<string, unknown> | null | undefined): ShopFormValues {
  const out = emptyShopForm();
  for (const f of SHOP_FIELDS) {
    const v = row?.[f];
    out[f] = typeof v === "string" ? v : "";
  }
  return out;
}

const chars = (s: string) => [...s].length;
// One @, something on both sides, a dot inside the domain, no blanks: what a person can mistype.
const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

export function tooLongText(field: ShopField): string {
  if (field === "name") return NAME_LIMITS.shops.name.text;
  if (field === "description") return `The description can be at most ${SHOP_FIELD_LIMITS.description} characters`;
  return `${LABELS[field]} can be at most ${SHOP_FIELD_LIMITS[field]} characters`;
}

/** Each failing field's message, checked on the trimmed values; an empty object when all pass. */
export function checkShopForm(values: ShopFormValues): Partial<Record<ShopField, string>> {
  const errors: Partial<Record<ShopField, string>> = {};
  for (const f of SHOP_FIELDS) {
    const v = values[f].trim();
    if (f === "name" && v === "") errors.name = SHOP_FORM_COPY.nameRequired;
    else if ((f === "name" ? characterCount(v) : chars(v)) > SHOP_FIELD_LIMITS[f]) errors[f] = tooLongText(f);
    else if (f === "email" && v !== "" && !EMAIL.test(v)) errors.email = SHOP_FORM_COPY.badEmail;
  }
  return errors;
}

/** A new shop's fields: trimmed, empty ones left as none, the e-mail falling back to the person's. */
export function newShopFields(values: ShopFormValues, userEmail: string | null): Record<ShopField, string | null> {
  const out = {} as Record<ShopField, string | null>;
  for (const f of SHOP_FIELDS) {
    const v = values[f].trim();
    out[f] = v === "" ? null : v;
  }
  if (out.email === null && userEmail && userEmail.trim() !== "") out.email = userEmail.trim();
  return out;
}

/** An edit's fields: every field trimmed, empty text for none (the server clears what is empty). */
export function editedShopFields(values: ShopFormValues): ShopFormValues {
  const out = emptyShopForm();
  for (const f of SHOP_FIELDS) out[f] = values[f].trim();
  return out;
}

/** City, state and country of a shop row (those present), else its e-mail: the switcher's second line. */
export function shopPlaceLine(row: Record<string, unknown>): string {
  const part = (k: string) => (typeof row[k] === "string" ? (row[k] as string).trim() : "");
  const place = ["city", "state", "country"].map(part).filter((s) => s !== "").join(", ");
  return place !== "" ? place : part("email");
}

/** The letter shown in place of a missing logo. */
export function shopInitial(name: unknown): string {
  const first = typeof name === "string" ? [...name.trim()][0] : undefined;
  return first ? first.toLocaleUpperCase() : "?";
}
