// The customer display's names, timings, preferences and the snapshot the till sends its window.
// Shared by the till's feed and the display page, so it imports nothing of either.

export const CUSTOMER_DISPLAY_WINDOW = "customer-display";
export const CUSTOMER_DISPLAY_ROUTE = "/customer-display";
export const CUSTOMER_DISPLAY_EVENTS = {
  snapshot: "customer-display://snapshot",
  ready: "customer-display://ready",
} as const;
export const CUSTOMER_DISPLAY_TIMING = {
  screenPollMs: 3000,
  sendDelayMs: 60,
  thanksMs: 8000,
  promoRefreshMs: 300_000,
} as const;
export const CUSTOMER_DISPLAY_PREFS_KEY = "brenvik_customer_display";
export const CUSTOMER_DISPLAY_BANNERS_KEY = (shopId: string): string => "brenvik_customer_display_banners_" + shopId;
export const MAX_PROMO_TILES = 12;
export const SLIDE_SECONDS_OPTIONS = [
  { value: "5", label: "5 s" },
  { value: "8", label: "8 s" },
  { value: "12", label: "12 s" },
] as const;
export const SCREEN_THEME_OPTIONS = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
] as const;

export type ScreenTheme = "dark" | "light";

export interface CustomerDisplayPrefs {
  enabled: boolean;
  /** The wanted monitor key; null: any screen but the till's. */
  screenId: string | null;
  message: string;
  showBanners: boolean;
  showPromos: boolean;
  slideSeconds: number;
  theme: ScreenTheme;
}

export const DEFAULT_CUSTOMER_DISPLAY_PREFS: CustomerDisplayPrefs = {
  enabled: false,
  screenId: null,
  message: "Welcome",
  showBanners: true,
  showPromos: true,
  slideSeconds: 8,
  theme: "dark",
};

/** One monitor as the native side lists it. */
export interface DisplayScreen {
  id: string;
  label: string;
  width: number;
  height: number;
  isTill: boolean;
}

export interface DisplayStatus {
  open: boolean;
  screenId: string | null;
}

export interface ShopBanner {
  id: string;
  key: string;
  label: string | null;
}

export interface ShowcaseItem {
  id: string;
  name: string;
  imgPath: string | null;
}

/** A running campaign as the till's database gives it for the display. */
export interface DisplayCampaign {
  id: string;
  name: string;
  description: string | null;
  discountType: string;
  discountValue: number;
  /** A buy-and-get-free campaign's numbers. */
  buyQty?: number | null;
  freeQty?: number | null;
  endsAt: string | null;
  bannerKey: string | null;
  items: DisplayCampaignItem[];
}

export interface DisplayCampaignItem {
  id: string;
  name: string;
  imgPath: string | null;
  basePrice: number;
  salePrice: number;
  hasOptions: boolean;
}

export type ScreenPhase = "idle" | "cart" | "pay" | "thanks";

export interface ScreenLine {
  id: string;
  name: string;
  detail: string;
  total: string;
  note: string | null;
  imgPath: string | null;
}

export interface ScreenPay {
  total: string;
  method: string | null;
  paid: string | null;
  left: string | null;
  given: string | null;
  change: string | null;
  transfer: { bank: string | null; accountNo: string; accountName: string } | null;
}

export interface PromoItem {
  id: string;
  name: string;
  imgPath: string | null;
  was: string;
  now: string;
}

export interface ScreenPromo {
  id: string;
  name: string;
  description: string | null;
  offer: string;
  ends: string;
  bannerKey: string | null;
  items: PromoItem[];
}

export type ScreenSlide = { kind: "banner"; id: string; imageKey: string; label: string | null } | ({ kind: "promo" } & ScreenPromo);

export interface PromoTile {
  id: string;
  offer: string;
  promoName: string;
  item: PromoItem;
}

export interface CustomerScreenSnapshot {
  phase: ScreenPhase;
  shop: { name: string; logoKey: string | null; message: string };
  customerName: string | null;
  lines: ScreenLine[];
  latestId: string | null;
  summary: { count: number; subtotal: string; savings: string | null; tax: string | null; total: string };
  pay: ScreenPay | null;
  thanks: { total: string; change: string | null } | null;
  slides: ScreenSlide[];
  showcase: ShowcaseItem[];
  promoTiles: PromoTile[];
  slideSeconds: number;
  theme: ScreenTheme;
}
