// The online store's settings as the storefront screen holds them, and every change the screen makes.
// Each change goes to the server; the settings in hand follow it (some at once and put back when the
// server refuses) and the readiness checks are worked out again from them. Each action tells its own
// success or failure as a toast. Page thread only.
import { create } from "zustand";
import { AppError, PLAIN_TEXTS, PlainError } from "../api/errors";
import { useShopStore } from "../identity/shopStore";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import { StorefrontAssetsRemoteRepo, StorefrontRemoteRepo, type CategoryCandidate } from "./storefrontRepo";
import {
  BannerRules, StoreCategoryRules, detailsPayload, detailsProblem, recomputeReadiness, type DetailsForm, type StorefrontSettings,
} from "./storefrontRules";

export const STOREFRONT_TEXTS = {
  loadFailed: "Couldn't load your online store",
  detailsSaved: "Shop details saved",
  detailsFailed: "Couldn't save the shop details",
  logoSaved: "Logo updated",
  logoFailed: "Couldn't upload the logo",
  bannerAdded: "Banner added",
  bannerFailed: "Couldn't upload the banner",
  bannerUpdateFailed: "Couldn't update the banner",
  bannerRemoveFailed: "Couldn't remove the banner",
  orderFailed: "Couldn't change the order",
  locationFailed: "Couldn't change the location",
  categoryAddFailed: "Couldn't add the category",
  categoryRemoveFailed: "Couldn't remove the category",
  published: "Your store is live",
  publishFailed: "Couldn't publish your store",
  paused: "Your store is paused",
  pauseFailed: "Couldn't pause your store",
} as const;

/** How long after a logo upload the store's own copy takes the new key (its renditions are being made). */
export const LOGO_SETTLE_MS = 2000;

interface StorefrontState {
  shopId: string | null;
  settings: StorefrontSettings | null;
  loadError: string | null;
  publishing: boolean;
  pausing: boolean;
  savingIdentity: boolean;
  savingProfile: boolean;
}

const INITIAL: StorefrontState = {
  shopId: null, settings: null, loadError: null, publishing: false, pausing: false, savingIdentity: false, savingProfile: false,
};

export const useStorefrontStore = create<StorefrontState>(() => INITIAL);
registerStoreReset(() => useStorefrontStore.setState(INITIAL));

const get = () => useStorefrontStore.getState();
/**
 * A failure's own sentence when it has one (a refusal the server explained, no connection), else the
 * action's own text rather than a generic one.
 */
export function storefrontFailureText(e: unknown, fallback: string): string {
  // Why the store may not go live is the server's to say, however long.
  if (e instanceof AppError && e.code === "STOREFRONT_NOT_READY") return e.message;
  const said = PlainError.say(e, fallback);
  return said === PLAIN_TEXTS.server || said === PLAIN_TEXTS.fallback ? fallback : said;
}

const fail = (e: unknown, fallback: string) => showToast(storefrontFailureText(e, fallback), "error");

/** Changes the settings in hand for the shop shown, and works the readiness out again. */
function change(shopId: string, f: (s: StorefrontSettings) => StorefrontSettings): void {
  const { settings, shopId: shown } = get();
  if (!settings || shown !== shopId) return;
  const next = f(settings);
  useStorefrontStore.setState({ settings: { ...next, readiness: recomputeReadiness(next) } });
}

/** Runs a change that shows once the server took it; a refusal is told with the action's text. */
async function attempt(run: () => Promise<void>, failure: string): Promise<boolean> {
  try {
    await run();
    return true;
  } catch (e) {
    fail(e, failure);
    return false;
  }
}

/** Runs a change that shows at once; the settings go back as they were when the server refuses it. */
async function optimistic(shopId: string, f: (s: StorefrontSettings) => StorefrontSettings, send: () => Promise<void>, failure: string): Promise<boolean> {
  const before = get().settings;
  change(shopId, f);
  try {
    await send();
    return true;
  } catch (e) {
    if (before && get().shopId === shopId) useStorefrontStore.setState({ settings: before });
    fail(e, failure);
    return false;
  }
}

export const StorefrontActions = {
  async load(shopId: string): Promise<void> {
    if (get().shopId !== shopId) useStorefrontStore.setState({ ...INITIAL, shopId });
    try {
      const settings = await StorefrontRemoteRepo.settings(shopId);
      if (get().shopId === shopId) useStorefrontStore.setState({ settings, loadError: null });
    } catch (e) {
      if (get().shopId !== shopId) return;
      const text = storefrontFailureText(e, STOREFRONT_TEXTS.loadFailed);
      useStorefrontStore.setState({ loadError: text });
      showToast(text, "error");
    }
  },

  /** Publishes; on success the store is public and the settings are read again. */
  async publish(shopId: string): Promise<boolean> {
    useStorefrontStore.setState({ publishing: true });
    try {
      await StorefrontRemoteRepo.publish(shopId);
      change(shopId, (s) => ({ ...s, profile: { ...s.profile, is_public: true } }));
      showToast(STOREFRONT_TEXTS.published);
      await StorefrontActions.load(shopId).catch(() => undefined);
      return true;
    } catch (e) {
      fail(e, STOREFRONT_TEXTS.publishFailed);
      return false;
    } finally {
      useStorefrontStore.setState({ publishing: false });
    }
  },

  async pause(shopId: string): Promise<boolean> {
    useStorefrontStore.setState({ pausing: true });
    try {
      await StorefrontRemoteRepo.unpublish(shopId);
      change(shopId, (s) => ({ ...s, profile: { ...s.profile, is_public: false } }));
      showToast(STOREFRONT_TEXTS.paused);
      return true;
    } catch (e) {
      fail(e, STOREFRONT_TEXTS.pauseFailed);
      return false;
    } finally {
      useStorefrontStore.setState({ pausing: false });
    }
  },

  /** Saves identity and profile together; answers the form's first problem instead when it has one. */
  async saveDetails(shopId: string, form: DetailsForm): Promise<string | null> {
    const problem = detailsProblem(form);
    if (problem) return problem;
    const { identity, profile } = detailsPayload(form);
    useStorefrontStore.setState({ savingIdentity: true, savingProfile: true });
    const done = (k: "savingIdentity" | "savingProfile") => () => useStorefrontStore.setState({ [k]: false });
    try {
      await Promise.all([
        StorefrontRemoteRepo.saveIdentity(shopId, identity).finally(done("savingIdentity")),
        StorefrontRemoteRepo.saveProfile(shopId, profile).finally(done("savingProfile")),
      ]);
    } catch (e) {
      fail(e, STOREFRONT_TEXTS.detailsFailed);
      // One half may have been saved: show what the server holds now.
      await StorefrontActions.load(shopId);
      return null;
    }
    change(shopId, (s) => ({
      ...s,
      shop: { ...s.shop, name: identity.name ?? null, description: identity.description ?? null, phone: identity.phone ?? null },
      profile: {
        ...s.profile,
        shop_category_id: identity.shopCategoryId ?? null,
        slug: profile.slug ?? null,
        tagline: profile.tagline ?? null,
        whatsapp_number: profile.whatsapp_number ?? null,
        instagram_handle: profile.instagram_handle ?? null,
        facebook_handle: profile.facebook_handle ?? null,
        x_handle: profile.x_handle ?? null,
        tiktok_handle: profile.tiktok_handle ?? null,
        product_sort_order: profile.product_sort_order ?? s.profile.product_sort_order,
      },
    }));
    showToast(STOREFRONT_TEXTS.detailsSaved);
    return null;
  },

  /** A confirmed logo: the current shop shows it at once, the store's copy once its sizes exist. */
  logoUploaded(shopId: string, key: string, settleMs = LOGO_SETTLE_MS): void {
    const current = useShopStore.getState();
    if (current.shopId === shopId && current.shop) current.setShop({ ...current.shop, logo_key: key });
    showToast(STOREFRONT_TEXTS.logoSaved);
    setTimeout(() => change(shopId, (s) => ({ ...s, shop: { ...s.shop, logo_key: key } })), settleMs);
  },

  addBanner(shopId: string, uploaded: { key: string; sha256: string }): Promise<boolean> {
    return attempt(async () => {
      const banner = await StorefrontAssetsRemoteRepo.addBanner(shopId, uploaded);
      change(shopId, (s) => ({ ...s, banners: [...s.banners, banner] }));
      showToast(STOREFRONT_TEXTS.bannerAdded);
    }, STOREFRONT_TEXTS.bannerFailed);
  },

  setBannerActive(shopId: string, bannerId: string, active: boolean): Promise<boolean> {
    return optimistic(
      shopId,
      (s) => ({ ...s, banners: s.banners.map((b) => (b.id === bannerId ? { ...b, is_active: active } : b)) }),
      () => StorefrontAssetsRemoteRepo.setBannerActive(shopId, bannerId, active),
      STOREFRONT_TEXTS.bannerUpdateFailed,
    );
  },

  reorderBanners(shopId: string, ids: string[]): Promise<boolean> {
    return optimistic(
      shopId,
      (s) => ({ ...s, banners: BannerRules.reorder(s.banners, ids) }),
      () => StorefrontAssetsRemoteRepo.reorderBanners(shopId, ids),
      STOREFRONT_TEXTS.orderFailed,
    );
  },

  removeBanner(shopId: string, bannerId: string): Promise<boolean> {
    return attempt(async () => {
      await StorefrontAssetsRemoteRepo.removeBanner(shopId, bannerId);
      change(shopId, (s) => ({ ...s, banners: BannerRules.reorder(s.banners, s.banners.filter((b) => b.id !== bannerId).map((b) => b.id)) }));
    }, STOREFRONT_TEXTS.bannerRemoveFailed);
  },

  setLocationPublic(shopId: string, locationId: string, isPublic: boolean): Promise<boolean> {
    return optimistic(
      shopId,
      (s) => ({ ...s, locations: s.locations.map((l) => (l.id === locationId ? { ...l, is_public: isPublic } : l)) }),
      () => StorefrontRemoteRepo.setLocationPublic(shopId, locationId, isPublic),
      STOREFRONT_TEXTS.locationFailed,
    );
  },

  addCategory(shopId: string, c: CategoryCandidate): Promise<boolean> {
    const position = get().settings?.categories.length ?? 0;
    return attempt(async () => {
      await StorefrontRemoteRepo.addCategory(shopId, c.id, position);
      change(shopId, (s) => ({
        ...s,
        categories: [...s.categories, { category_id: c.id, category_name: c.name, position: s.categories.length, product_count: c.item_count }],
      }));
    }, STOREFRONT_TEXTS.categoryAddFailed);
  },

  removeCategory(shopId: string, categoryId: string): Promise<boolean> {
    return attempt(async () => {
      await StorefrontRemoteRepo.removeCategory(shopId, categoryId);
      change(shopId, (s) => ({ ...s, categories: StoreCategoryRules.remove(s.categories, categoryId) }));
    }, STOREFRONT_TEXTS.categoryRemoveFailed);
  },

  reorderCategories(shopId: string, ids: string[]): Promise<boolean> {
    const known = StoreCategoryRules.reorder(get().settings?.categories ?? [], ids).map((c) => c.category_id);
    return optimistic(
      shopId,
      (s) => ({ ...s, categories: StoreCategoryRules.reorder(s.categories, known) }),
      () => StorefrontRemoteRepo.reorderCategories(shopId, known),
      STOREFRONT_TEXTS.orderFailed,
    );
  },
};
