// `OffersRepo`: a shop's order offers, always on the server (they apply to storefront orders, which
// the till does not see). Page thread only; stateless.
import { ApiClient, type RequestOptions } from "../api/client";
import { AppError } from "../api/errors";
import { log } from "../log";
import { OFFER_TEXTS, type Offer, type OfferBody } from "./offerRules";

const enc = encodeURIComponent;
const root = (shopId: string) => `/v1/shops/${enc(shopId)}/offers`;

async function call<T>(what: string, path: string, init: RequestOptions = {}): Promise<T> {
  try {
    return await ApiClient.request<T>(path, init);
  } catch (e) {
    log.error(`[OffersRepo] ${what}`, e);
    throw new AppError(what, "DB_ERROR", e);
  }
}

export type OfferAction = "pause" | "resume" | "end";

export const OffersRepo = {
  list: (shopId: string) => call<Offer[]>(OFFER_TEXTS.loadFailed, root(shopId)),
  create: (shopId: string, body: OfferBody) => call<Offer>(OFFER_TEXTS.saveFailed, root(shopId), { method: "POST", body }),
  save: (shopId: string, id: string, body: OfferBody) => call<Offer>(OFFER_TEXTS.saveFailed, `${root(shopId)}/${enc(id)}`, { method: "PUT", body }),
  act: (shopId: string, id: string, action: OfferAction) => call<Offer>(OFFER_TEXTS.changeFailed, `${root(shopId)}/${enc(id)}/${action}`, { method: "POST" }),
  remove: (shopId: string, id: string) => call<unknown>(OFFER_TEXTS.deleteFailed, `${root(shopId)}/${enc(id)}`, { method: "DELETE" }),
};
