// The online store's set-up rules and texts: the store link, readiness, partner status, the details
// form's checks, store categories, banner files and the payout texts. Pure: no React, no requests.
import { rejectReason } from "../uploads/uploadRules";

export const MAX_STOREFRONT_CATEGORIES = 10;
export const MIN_STOREFRONT_CATEGORIES = 3;
export const MIN_PRODUCTS_PER_CATEGORY = 3;
export const SHOP_DESCRIPTION_MAX = 160;
export const SLUG_MIN = 3;
export const SLUG_MAX = 63;
export const TAGLINE_MAX = 150;
export const PHONE_MAX = 20;
export const HANDLE_MAX = 60;

/** The marketplace's domain: a store lives at "<link>.<domain>". */
export const MARKETPLACE_DOMAIN = "brenvik.store";
/** The maker's site, where a shop applies to become a partner. */
export const PARTNER_SITE = "https://partners.brenvik.app";

export const PRODUCT_SORT_ORDER_OPTIONS: ReadonlyArray<{ value: string; label: string }> = [
  { value: "newest", label: "Newest first" },
  { value: "price_asc", label: "Price: Low to High" },
  { value: "price_desc", label: "Price: High to Low" },
  { value: "top_selling", label: "Top Selling" },
  { value: "alphabetical", label: "Alphabetical" },
  { value: "discounted_first", label: "Discounted first" },
];

export type HandleField = "instagram_handle" | "facebook_handle" | "x_handle" | "tiktok_handle";

export const SOCIAL_HANDLE_FIELDS: ReadonlyArray<{ key: HandleField; label: string }> = [
  { key: "instagram_handle", label: "Instagram" },
  { key: "facebook_handle", label: "Facebook" },
  { key: "x_handle", label: "X (Twitter)" },
  { key: "tiktok_handle", label: "TikTok" },
];

export type StorefrontSection = "details" | "logo" | "banners" | "categories" | "locations";

/** The screen's section that fixes each readiness check. */
export const READINESS_SECTION: Readonly<Record<string, StorefrontSection>> = {
  shop_name: "details",
  logo: "logo",
  banner: "banners",
  tagline: "details",
  whatsapp: "details",
  categories: "categories",
  category_products: "categories",
  location_public: "locations",
};

/** How each known check reads on the readiness card; any other key shows as the server sent it. */
export const READINESS_LABELS: Readonly<Record<string, string>> = {
  shop_name: "Shop name",
  logo: "Shop logo",
  banner: "At least one banner showing",
  tagline: "Tagline",
  whatsapp: "WhatsApp number",
  categories: `At least ${MIN_STOREFRONT_CATEGORIES} categories`,
  category_products: `${MIN_PRODUCTS_PER_CATEGORY} products in every category`,
  location_public: "A location shown on the marketplace",
};

export interface StorefrontShopInfo {
  name: string | null;
  description: string | null;
  phone: string | null;
  logo_key: string | null;
  public_id: string | null;
}

export interface StorefrontProfile {
  slug: string | null;
  tagline: string | null;
  whatsapp_number: string | null;
  instagram_handle: string | null;
  facebook_handle: string | null;
  x_handle: string | null;
  tiktok_handle: string | null;
  product_sort_order: string | null;
  shop_category_id: string | null;
  is_public: boolean;
}

export interface StorefrontBanner {
  id: string;
  is_active: boolean;
  sort_order: number;
  banner_type: string;
  banner_key: string;
  banner_mime: string | null;
  label?: string | null;
}

export interface StoreCategory {
  category_id: string;
  category_name: string;
  position: number;
  product_count: number;
}

export interface StoreLocation {
  id: string;
  name?: string | null;
  is_public: boolean;
}

export interface ReadinessCheck {
  key: string;
  met: boolean;
}

export interface StorefrontSettings {
  shop: StorefrontShopInfo;
  profile: StorefrontProfile;
  banners: StorefrontBanner[];
  categories: StoreCategory[];
  locations: StoreLocation[];
  readiness: ReadinessCheck[];
  partner: { accepted_at: string | null; revoked_at: string | null } | null;
  application: { exists: boolean; submitted: boolean; eligible: boolean } | null;
  payout: { commission_rate: number | null; payout_every_days: number | null; release_hours: number | null } | null;
  shop_categories: Array<{ id: string; name: string }>;
}

/**
 * The store link as typed, made into one: lower case, trimmed, blanks to "-", only a-z, 0-9 and "-",
 * no doubled "-", none at either end.
 */
export function formatSlug(typed: string): string {
  return typed
    .toLowerCase()
    .trim()
    .replace(/\s+/g, "-")
    .replace(/[^a-z0-9-]/g, "")
    .replace(/-{2,}/g, "-")
    .replace(/^-+|-+$/g, "");
}

/** The store's address: the link, ".", the marketplace's domain. */
export function storeAddress(slug: string): string {
  return `${slug}.${MARKETPLACE_DOMAIN}`;
}

/** What shows under the link field: the address of the formatted link, or the example while empty. */
export function addressHint(typed: string): string {
  const slug = formatSlug(typed);
  return slug === "" ? `yourslug.${MARKETPLACE_DOMAIN}` : storeAddress(slug);
}

const blank = (v: string | null | undefined) => (v ?? "").trim() === "";

/**
 * The readiness checks worked out again from the settings in hand: the eight known checks in order,
 * then any check the server added that this screen does not know, as the server sent it.
 */
export function recomputeReadiness(s: Pick<StorefrontSettings, "shop" | "profile" | "banners" | "categories" | "locations" | "readiness">): ReadinessCheck[] {
  const known: ReadinessCheck[] = [
    { key: "shop_name", met: !blank(s.shop.name) },
    { key: "logo", met: !blank(s.shop.logo_key) },
    { key: "banner", met: s.banners.some((b) => b.is_active) },
    { key: "tagline", met: !blank(s.profile.tagline) },
    { key: "whatsapp", met: !blank(s.profile.whatsapp_number) },
    { key: "categories", met: s.categories.length >= MIN_STOREFRONT_CATEGORIES },
    { key: "category_products", met: s.categories.length > 0 && s.categories.every((c) => c.product_count >= MIN_PRODUCTS_PER_CATEGORY) },
    { key: "location_public", met: s.locations.some((l) => l.is_public) },
  ];
  const others = s.readiness.filter((r) => !(r.key in READINESS_SECTION));
  return [...known, ...others];
}

export interface ReadinessScore {
  met: number;
  total: number;
  percent: number;
  ready: boolean;
  text: string;
}

export function readinessScore(checks: readonly ReadinessCheck[]): ReadinessScore {
  const met = checks.filter((c) => c.met).length;
  const total = checks.length;
  return { met, total, percent: total === 0 ? 0 : Math.round((met / total) * 100), ready: met === total, text: `${met} of ${total} steps done` };
}

export const readinessLabel = (key: string): string => READINESS_LABELS[key] ?? key;

export type PartnerOffer = "active" | "sent" | "start" | "continue" | "wait";

export interface PartnerStatus {
  active: boolean;
  label: string;
  offer: PartnerOffer;
}

export const PARTNER_TEXTS = {
  verified: "Verified partner",
  notYet: "Not a partner yet",
  sent: "Application sent. We'll let you know when it's approved.",
  start: "Start application",
  continue: "Continue application",
  wait: "Applications open once your shop is 7 days old.",
  coverTitle: "Become a Brenvik partner first",
  coverBody: "Your shop needs to be an approved Brenvik partner before you can set up your online store.",
} as const;

export function partnerStatus(s: Pick<StorefrontSettings, "partner" | "application">): PartnerStatus {
  const active = !!s.partner?.accepted_at && !s.partner.revoked_at;
  if (active) return { active, label: PARTNER_TEXTS.verified, offer: "active" };
  const app = s.application;
  const offer: PartnerOffer = app?.submitted ? "sent" : app?.eligible ? (app.exists ? "continue" : "start") : "wait";
  return { active, label: PARTNER_TEXTS.notYet, offer };
}

/** Where the partner application opens: the maker's site with the shop's public id. */
export function applicationUrl(publicId: string): string {
  return `${PARTNER_SITE}/applications?pub=${encodeURIComponent(publicId)}`;
}

/** The shop details form as typed. */
export interface DetailsForm {
  name: string;
  description: string;
  phone: string;
  shopCategoryId: string;
  slug: string;
  tagline: string;
  whatsapp: string;
  handles: Record<HandleField, string>;
  sortOrder: string;
}

export const DETAILS_TEXTS = {
  name: "Enter the shop name",
  description: `The description can be at most ${SHOP_DESCRIPTION_MAX} characters`,
  phone: "The phone number is too long",
  slugLong: `The link can be at most ${SLUG_MAX} characters`,
  slugShort: "The link needs at least 3 letters or numbers",
  tagline: `The tagline can be at most ${TAGLINE_MAX} characters`,
  whatsapp: "The WhatsApp number is too long",
  other: "Check the shop details",
} as const;

const handleOf = (v: string) => v.trim().replace(/^@+/, "").trim();

/** The first problem of the form, or null when it may be saved. A blank link is allowed (none yet). */
export function detailsProblem(f: DetailsForm): string | null {
  if (blank(f.name)) return DETAILS_TEXTS.name;
  if (f.description.trim().length > SHOP_DESCRIPTION_MAX) return DETAILS_TEXTS.description;
  if (f.phone.trim().length > PHONE_MAX) return DETAILS_TEXTS.phone;
  const slug = formatSlug(f.slug);
  if (slug.length > SLUG_MAX) return DETAILS_TEXTS.slugLong;
  if (f.slug.trim() !== "" && slug.length < SLUG_MIN) return DETAILS_TEXTS.slugShort;
  if (f.tagline.trim().length > TAGLINE_MAX) return DETAILS_TEXTS.tagline;
  if (f.whatsapp.trim().length > PHONE_MAX) return DETAILS_TEXTS.whatsapp;
  if (SOCIAL_HANDLE_FIELDS.some(({ key }) => handleOf(f.handles[key]).length > HANDLE_MAX)) return DETAILS_TEXTS.other;
  return null;
}

const orNull = (v: string) => (v.trim() === "" ? null : v.trim());

/** What saving the form sends: the identity and the profile, blanks as none. */
export function detailsPayload(f: DetailsForm): { identity: Record<string, string | null>; profile: Record<string, string | null> } {
  const profile: Record<string, string | null> = {
    slug: orNull(formatSlug(f.slug)),
    tagline: orNull(f.tagline),
    whatsapp_number: orNull(f.whatsapp),
    product_sort_order: orNull(f.sortOrder),
  };
  for (const { key } of SOCIAL_HANDLE_FIELDS) profile[key] = orNull(handleOf(f.handles[key]));
  return {
    identity: { name: f.name.trim(), description: orNull(f.description), phone: orNull(f.phone), shopCategoryId: orNull(f.shopCategoryId) },
    profile,
  };
}

/** The form filled from the settings. */
export function detailsFormOf(s: Pick<StorefrontSettings, "shop" | "profile">): DetailsForm {
  const p = s.profile;
  return {
    name: s.shop.name ?? "",
    description: s.shop.description ?? "",
    phone: s.shop.phone ?? "",
    shopCategoryId: p.shop_category_id ?? "",
    slug: p.slug ?? "",
    tagline: p.tagline ?? "",
    whatsapp: p.whatsapp_number ?? "",
    handles: { instagram_handle: p.instagram_handle ?? "", facebook_handle: p.facebook_handle ?? "", x_handle: p.x_handle ?? "", tiktok_handle: p.tiktok_handle ?? "" },
    sortOrder: p.product_sort_order ?? "newest",
  };
}

export type LinkState = "none" | "checking" | "available" | "taken";

export const LINK_TEXTS = { checking: "Checking…", available: "Available", taken: "That link is taken" } as const;

/** The text under the link field for a check's state; none for no state. */
export function linkStateText(state: LinkState): string | null {
  return state === "none" ? null : LINK_TEXTS[state];
}

/** Whether a link typed needs asking the server: long enough and not the saved one. */
export function linkNeedsCheck(typed: string, saved: string | null): boolean {
  const slug = formatSlug(typed);
  return slug.length >= SLUG_MIN && slug !== (saved ?? "");
}

/** Saving waits while the link is being checked and is refused while it is taken. */
export const saveBlockedByLink = (state: LinkState): boolean => state === "checking" || state === "taken";

export const CATEGORY_TEXTS = {
  belowMinimum: `Your store needs at least ${MIN_STOREFRONT_CATEGORIES} categories to go live.`,
  note: "Drag to reorder — first category appears at the top of your storefront.",
  none: "No categories configured yet.",
  noneHint: "If no categories are configured, products display in a flat grid sorted by your sort preference.",
  pickerTitle: "Add category",
  search: "Search categories",
  noMatch: "No categories match your search",
  allAdded: "Every category is already added",
  remove: "Remove category",
  drag: "Drag to reorder",
} as const;

export const productCountText = (n: number): string => `${n} ${n === 1 ? "product" : "products"}`;
export const categoryCountText = (n: number): string => `${n}/${MIN_STOREFRONT_CATEGORIES} min`;
export const addCategoryText = (n: number): string => `Add category (${n}/${MAX_STOREFRONT_CATEGORIES})`;
export const canAddCategory = (n: number): boolean => n < MAX_STOREFRONT_CATEGORIES;

/** Positions from 0 in list order. */
function numbered(list: readonly StoreCategory[]): StoreCategory[] {
  return list.map((c, i) => ({ ...c, position: i }));
}

export const StoreCategoryRules = {
  /** The list without one category, renumbered. */
  remove(list: readonly StoreCategory[], id: string): StoreCategory[] {
    return numbered([...list].sort((a, b) => a.position - b.position).filter((c) => c.category_id !== id));
  },

  /** The list in the given order of ids, keeping only ids it holds, renumbered. */
  reorder(list: readonly StoreCategory[], ids: readonly string[]): StoreCategory[] {
    const byId = new Map(list.map((c) => [c.category_id, c]));
    return numbered(ids.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : [])));
  },

  /** The shop's categories not on the store whose name holds the search, in any case. */
  candidates<T extends { id: string; name: string }>(all: readonly T[], onStore: readonly StoreCategory[], search: string): T[] {
    const taken = new Set(onStore.map((c) => c.category_id));
    const q = search.trim().toLowerCase();
    return all.filter((c) => !taken.has(c.id) && c.name.toLowerCase().includes(q));
  },

  emptyPickerText: (search: string): string => (search.trim() !== "" ? CATEGORY_TEXTS.noMatch : CATEGORY_TEXTS.allAdded),
};

/** Moves the item at `from` to `to`; the ids in their new order. */
export function moveId(ids: readonly string[], from: number, to: number): string[] {
  const next = [...ids];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

export const BannerRules = {
  /** Why a picked file cannot be a banner, or null. */
  fileProblem: (file: { type: string; size: number }): string | null => rejectReason("banner", file.type, file.size),

  /** The banners in the given order of ids, `sort_order` from 0. */
  reorder(list: readonly StorefrontBanner[], ids: readonly string[]): StorefrontBanner[] {
    const byId = new Map(list.map((b) => [b.id, b]));
    return ids.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : [])).map((b, i) => ({ ...b, sort_order: i }));
  },

  /** The preview's path on the media address: an image's medium rendition, a video itself. */
  previewPath: (b: Pick<StorefrontBanner, "banner_type" | "banner_key">): string => (b.banner_type === "video" ? b.banner_key : `${b.banner_key}/medium.webp`),

  /** Up to three active banners for the preview strip, in order. */
  previewStrip: (list: readonly StorefrontBanner[]): StorefrontBanner[] =>
    [...list].filter((b) => b.is_active).sort((a, b) => a.sort_order - b.sort_order).slice(0, 3),

  label: (b: Pick<StorefrontBanner, "label">): string => (b.label ?? "").trim() || "Untitled banner",
  kind: (b: Pick<StorefrontBanner, "banner_type">): string => (b.banner_type === "video" ? "Video" : "Image"),
};

export const PAYOUT_TEXTS = {
  rate: "Commission rate",
  payouts: "Payouts",
  defaultNote: "The default rate is 3–5%. Brenvik confirms your rate before your first payout.",
  why: "Why does Brenvik charge a commission?",
  whyBody:
    "Brenvik charges commission to keep delivery, payments, hosting, security, seller tools and support running smoothly, so you can focus on growing your business.",
  yourRate: "Your rate",
  defaultRate: "3–5%",
} as const;

/** A rate of 1 or less is a fraction; the percentage with at most 2 decimals; null without a rate. */
export function commissionText(rate: number | null | undefined): string | null {
  if (rate === null || rate === undefined || !Number.isFinite(rate)) return null;
  const pct = rate <= 1 ? rate * 100 : rate;
  return `${Number(pct.toFixed(2))}%`;
}

export function payoutScheduleText(days: number | null | undefined, hours: number | null | undefined): string | null {
  if (days == null || hours == null) return null;
  return `Every ${days} days, for orders delivered ${hours}+ hours earlier`;
}
