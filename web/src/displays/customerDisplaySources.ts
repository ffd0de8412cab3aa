// Where the display's campaigns and best sellers come from: the till's database, unless a test (or a
// later remote reader) puts another reader in its place.
import { localDisplayCatalogue } from "./customerDisplayCatalogue";
import type { DisplayCampaign, ShowcaseItem } from "./customerDisplayTypes";

export interface DisplayCatalogue {
  /** Running campaigns for the display, ending soonest first. */
  activeCampaigns(shopId: string): Promise<DisplayCampaign[]>;
  /** Best sellers of the last 30 days, best first. */
  bestSellers(shopId: string): Promise<ShowcaseItem[]>;
}

let current: DisplayCatalogue = localDisplayCatalogue;

export const CustomerDisplaySources = {
  /** null: back to the till's database. */
  configure(catalogue: DisplayCatalogue | null): void {
    current = catalogue ?? localDisplayCatalogue;
  },
  get(): DisplayCatalogue {
    return current;
  },
};
