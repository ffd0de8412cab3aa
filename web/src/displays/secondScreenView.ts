// What the "Second screen" settings section shows for the display's state. Pure.
import type { CustomerDisplayPrefs, DisplayScreen, DisplayStatus } from "./customerDisplayTypes";

export const SECOND_SCREEN_TEXTS = {
  title: "Second screen",
  switchLabel: "Show the cart on a second screen",
  switchHint: "Basket, total and change on the other monitor. Between customers: banners, promotions, or your best sellers",
  showing: "Showing",
  showingOn: "Showing on ",
  opening: "Opening…",
  plugIn: "Plug in a second screen. It opens there by itself.",
  screen: "Screen",
  any: "Any",
  welcome: "Welcome line",
  welcomePlaceholder: "Welcome",
  colours: "Screen colours",
  banners: "Shop banners",
  noBanners: "Add banners in Storefront",
  promos: "Promotions",
  noPromos: "None running now",
  slide: "Each slide",
} as const;

export const ANY_SCREEN = "auto";
const DEVICE_PREFIX = "\\\\.\\";

/** A monitor's label without the device prefix some systems put before it. */
export function screenLabel(label: string): string {
  return label.startsWith(DEVICE_PREFIX) ? label.slice(DEVICE_PREFIX.length) : label;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export interface SecondScreenView {
  status: { text: string; warning: boolean } | null;
  /** Shown with two or more screens besides the till's. */
  screenChoice: { value: string; options: { value: string; label: string }[] } | null;
  bannersHint: string;
  promosHint: string;
}

export function secondScreenView(prefs: CustomerDisplayPrefs, screens: readonly DisplayScreen[], status: DisplayStatus, banners: number, promos: number): SecondScreenView {
  const others = screens.filter((s) => !s.isTill);
  let statusLine: SecondScreenView["status"] = null;
  if (prefs.enabled) {
    if (status.open) {
      const holder = screens.find((s) => s.id === status.screenId);
      statusLine = { text: holder ? SECOND_SCREEN_TEXTS.showingOn + screenLabel(holder.label) : SECOND_SCREEN_TEXTS.showing, warning: false };
    } else {
      statusLine = others.length > 0 ? { text: SECOND_SCREEN_TEXTS.opening, warning: false } : { text: SECOND_SCREEN_TEXTS.plugIn, warning: true };
    }
  }
  const screenChoice =
    others.length >= 2
      ? {
          value: others.some((s) => s.id === prefs.screenId) ? prefs.screenId! : ANY_SCREEN,
          options: [
            { value: ANY_SCREEN, label: SECOND_SCREEN_TEXTS.any },
            ...others.map((s) => ({ value: s.id, label: `${screenLabel(s.label)} · ${s.width}×${s.height}` })),
          ],
        }
      : null;
  return {
    status: statusLine,
    screenChoice,
    bannersHint: banners > 0 ? plural(banners, "banner") : SECOND_SCREEN_TEXTS.noBanners,
    promosHint: promos > 0 ? plural(promos, "live campaign") : SECOND_SCREEN_TEXTS.noPromos,
  };
}
