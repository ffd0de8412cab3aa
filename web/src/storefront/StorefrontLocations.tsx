// "Locations": which of the shop's locations buyers see on the marketplace. A switch shows its change
// at once and goes back when the server refuses it.
import { StorefrontActions } from "./storefrontStore";
import type { StoreLocation } from "./storefrontRules";

export const LOCATION_TEXTS = {
  visible: "Visible on marketplace",
  hidden: "Hidden from marketplace",
  note: "Customers see your general area, not exact coordinates. At least one location must be visible for your storefront to appear in the marketplace.",
  none: ["No locations configured yet. Contact", "Brenvik support", "to set up your shop locations."],
} as const;

export function StorefrontLocations({ shopId, locations }: { shopId: string; locations: StoreLocation[] }) {
  if (locations.length === 0) return <p className="storefront-muted">{LOCATION_TEXTS.none.join(" ")}</p>;
  return (
    <div className="storefront-locations">
      <ul className="storefront-rows">
        {locations.map((l) => (
          <li key={l.id} className="storefront-row">
            <span className="storefront-row-main">
              <span>{l.name || "Location"}</span>
              <span className="storefront-muted">{l.is_public ? LOCATION_TEXTS.visible : LOCATION_TEXTS.hidden}</span>
            </span>
            <input
              type="checkbox"
              role="switch"
              className="storefront-switch"
              aria-label={`Show ${l.name || "location"} on the marketplace`}
              checked={l.is_public}
              onChange={(e) => void StorefrontActions.setLocationPublic(shopId, l.id, e.target.checked)}
            />
          </li>
        ))}
      </ul>
      <p className="storefront-muted">{LOCATION_TEXTS.note}</p>
    </div>
  );
}
