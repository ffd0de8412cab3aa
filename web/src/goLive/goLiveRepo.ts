// The server's side of going live: matching the file's rows against the shop, and the links that tie
// products to their file ids and set their prices. Always the server: the shop as it is now decides,
// not a till's copy. Stock goes through the stock count request. Page thread only; nothing kept.
import { ApiClient } from "../api/client";
import { StockCountRepo, type TakeAnswer } from "../stockCount/stockCountRepo";
import type { LinkBody, MatchAnswer, MatchRequestRow, StockTakeBody } from "./goLiveRules";

const inventory = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory`;

/** Matching a whole file may take the server a while. */
const MATCH_TIMEOUT_MS = 5 * 60_000;

export const GoLiveRepo = {
  async match(shopId: string, locationId: string, rows: MatchRequestRow[]): Promise<MatchAnswer> {
    const a = await ApiClient.request<Partial<MatchAnswer>>(`${inventory(shopId)}/imports/match`, {
      method: "POST", body: { location_id: locationId, rows }, timeoutMs: MATCH_TIMEOUT_MS,
    });
    return { rows: Array.isArray(a?.rows) ? a.rows : [], missing: Array.isArray(a?.missing) ? a.missing : [] };
  },

  links(shopId: string, links: LinkBody[]): Promise<unknown> {
    return ApiClient.request(`${inventory(shopId)}/imports/links`, { method: "POST", body: { links } });
  },

  stock(shopId: string, body: StockTakeBody): Promise<TakeAnswer> {
    return StockCountRepo.sendTake(shopId, body);
  },
};
