// The shop's running campaigns and best sellers for the display's slides. They are read from the
// till's database by the campaigns and reports code; until that code configures its readers here,
// the display has none and shows the shop's banners or its welcome.
import type { DisplayCampaign, ShowcaseItem } from "./customerDisplayTypes";

export interface DisplayCatalogue {
  /** Running campaigns for the display, ending soonest first. */
  activeCampaigns(shopId: string): Promise<DisplayCampaign[]>;
  /** Best sellers of the last 30 days, best first. */
  bestSellers(shopId: string): Promise<ShowcaseItem[]>;
}

const NONE: DisplayCatalogue = {
  activeCampaigns: async () => [],
  bestSellers: async () => [],
};

let current: DisplayCatalogue = NONE;

export const CustomerDisplaySources = {
  configure(catalogue: DisplayCatalogue | null): void {
    current = catalogue ?? NONE;
  },
  get(): DisplayCatalogue {
    return current;
  },
};
