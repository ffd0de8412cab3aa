// The shop form's location button: the device's position, then the address the core's reverse
// geocoding gives for it. Page thread only.
import { invoke } from "../native/bridge";

export const GEOCODE_COPY = {
  blocked: "Location is blocked for this site. Allow it, or type the address.",
  noPosition: "Couldn't get your location. Type the address instead.",
  noAddress: "Couldn't find an address here. Type it instead.",
  lookupFailed: "Couldn't look up your address. Type it instead.",
} as const;

export class GeocodeFailure extends Error {
  override readonly name = "GeocodeFailure";
}

export interface GeocodePorts {
  position(): Promise<{ lat: number; lng: number }>;
  reverse(lat: number, lng: number): Promise<string>;
}

const PERMISSION_DENIED = 1;

function browserPosition(): Promise<{ lat: number; lng: number }> {
  return new Promise((resolve, reject) => {
    const geo = typeof navigator !== "undefined" ? navigator.geolocation : undefined;
    if (!geo) return reject(new GeocodeFailure(GEOCODE_COPY.noPosition));
    geo.getCurrentPosition(
      (p) => resolve({ lat: p.coords.latitude, lng: p.coords.longitude }),
      (e) => reject(new GeocodeFailure(e.code === PERMISSION_DENIED ? GEOCODE_COPY.blocked : GEOCODE_COPY.noPosition)),
      { timeout: 15_000, maximumAge: 60_000 },
    );
  });
}

export const DESKTOP_GEOCODE: GeocodePorts = {
  position: browserPosition,
  reverse: (lat, lng) => invoke("reverse_geocode", { lat, lng }),
};

/** The address for where the device is; throws a GeocodeFailure whose message the form shows. */
export async function addressHere(ports: GeocodePorts = DESKTOP_GEOCODE): Promise<string> {
  let at: { lat: number; lng: number };
  try {
    at = await ports.position();
  } catch (e) {
    throw e instanceof GeocodeFailure ? e : new GeocodeFailure(GEOCODE_COPY.noPosition);
  }
  let address: string;
  try {
    address = await ports.reverse(at.lat, at.lng);
  } catch {
    throw new GeocodeFailure(GEOCODE_COPY.lookupFailed);
  }
  const trimmed = typeof address === "string" ? address.trim() : "";
  if (trimmed === "") throw new GeocodeFailure(GEOCODE_COPY.noAddress);
  return trimmed;
}
