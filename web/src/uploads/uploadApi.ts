// The REST calls of uploads, each under the shop's path with its id as one segment. Page thread only.
import { ApiClient } from "../api/client";

export const shopUploads = (shopId: string, op: string) => `/v1/shops/${encodeURIComponent(shopId)}/uploads/${op}`;
export const productPath = (shopId: string, itemId: string, rest: string) =>
  `/v1/shops/${encodeURIComponent(shopId)}/inventory/products/${encodeURIComponent(itemId)}/${rest}`;

export interface SignedUpload {
  signedUrl?: string | null;
  publicPath?: string | null;
  alreadyExists?: boolean;
  imgVersion?: number;
}

export function post<T>(path: string, body: unknown): Promise<T> {
  return ApiClient.request<T>(path, { method: "POST", body });
}
