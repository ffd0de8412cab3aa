// Reverse geocoding for a browser's shop form. The double has no map: every place on earth answers
// the same stand-in address, in parts as the form joins them, so a test sees the whole road from the
// position to the filled-in address. Positions off the earth are refused.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";

export const STAND_IN_ADDRESS = {
  house_number: "12", road: "Market Road", suburb: "Yaba", city: "Lagos", state: "Lagos", country: "Nigeria", postcode: "100001",
};

function degrees(c: RestContext, key: string, limit: number): number {
  const v = c.url.searchParams.get(key) ?? "";
  const n = Number(v);
  if (v.trim() === "" || !Number.isFinite(n) || Math.abs(n) > limit) throw new ApiFail(400, "bad_request", `${key} must be a number from -${limit} to ${limit}`);
  return n;
}

function reverse(c: RestContext) {
  const latitude = degrees(c, "latitude", 90);
  const longitude = degrees(c, "longitude", 180);
  return { latitude, longitude, address: STAND_IN_ADDRESS };
}

export const GEOCODE_ROUTES: RestRoute[] = [{ method: "GET", path: "/v1/geocode?latitude={latitude}&longitude={longitude}", handler: reverse }];
