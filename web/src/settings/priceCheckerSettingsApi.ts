// The price checker's screen colours, kept on the server for the shop's shelf scanners.
import { ApiClient } from "../api/client";

export const PriceCheckerSettingsApi = {
  get: (shopId: string) => ApiClient.request<{ theme?: string | null }>(`/v1/shops/${encodeURIComponent(shopId)}/settings/price-checker`),
  save: (shopId: string, theme: "dark" | "light") =>
    ApiClient.request<{ theme: string }>(`/v1/shops/${encodeURIComponent(shopId)}/settings/price-checker`, { method: "PUT", body: { theme } }),
};
