// The REST calls of shops and locations: the person's shops, a new shop, an edit, the public id check,
// a shop's locations, and the browser's shop cookie.
import { ApiClient } from "../api/client";

const shop = (id: string) => `/v1/shops/${encodeURIComponent(id)}`;

export const ShopsRestApi = {
  mine: (fresh: boolean) => ApiClient.request<unknown>(`/v1/me/shops${fresh ? "?fresh=1" : ""}`),
  create: (body: Record<string, unknown>) => ApiClient.request<unknown>("/v1/shops", { method: "POST", body }),
  update: (shopId: string, body: Record<string, unknown>) => ApiClient.request<unknown>(shop(shopId), { method: "PATCH", body }),
  publicIdTaken: async (publicId: string): Promise<boolean> => {
    const a = await ApiClient.request<{ available?: unknown; exists?: unknown }>(
      `/v1/shops/check-public-id?public_id=${encodeURIComponent(publicId)}`,
    );
    return a?.available === false || a?.exists === true;
  },
  locations: (shopId: string) => ApiClient.request<unknown>(`${shop(shopId)}/locations`),
  addLocation: (shopId: string, name: string) => ApiClient.request<unknown>(`${shop(shopId)}/locations`, { method: "POST", body: { name } }),
  renameLocation: (shopId: string, id: string, name: string) =>
    ApiClient.request<unknown>(`${shop(shopId)}/locations/${encodeURIComponent(id)}`, { method: "PATCH", body: { name } }),
};

/** A browser page tells its own server which shop is open (the desktop has no such server). */
export async function postShopCookie(userId: string, shopId: string): Promise<void> {
  const res = await fetch("/api/set-shop-cookie", {
    method: "POST",
    credentials: "same-origin",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ userId, shopId }),
  });
  if (!res.ok) throw new Error(`set-shop-cookie answered ${res.status}`);
}
