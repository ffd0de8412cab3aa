// The backend's device operations of a shop's settings. Page thread only; no state.
import { ApiClient } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import type { ShopDevice } from "./deviceRules";

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/settings/devices`;

export interface AccessRequest {
  device_token: string;
  device_name: string;
  platform: string;
  os: string | null;
  browser: string | null;
  last_ip: string | null;
  approve: boolean;
}

function listOf(answer: unknown): ShopDevice[] {
  if (Array.isArray(answer)) return answer as ShopDevice[];
  const d = (answer as { devices?: unknown } | null)?.devices;
  return Array.isArray(d) ? (d as ShopDevice[]) : [];
}

export const ShopConfigRemoteRepo = {
  async getShopDevices(shopId: string): Promise<ShopDevice[]> {
    try {
      return listOf(await ApiClient.request(base(shopId)));
    } catch (e) {
      throw new AppError("Failed to get shop devices", "REQUEST_ERROR", e);
    }
  },
  trustDevice: (shopId: string, deviceId: string) => ApiClient.request(`${base(shopId)}/${encodeURIComponent(deviceId)}/trust`, { method: "PATCH", body: {} }),
  revokeDevice: (shopId: string, deviceId: string) => ApiClient.request(`${base(shopId)}/${encodeURIComponent(deviceId)}/revoke`, { method: "PATCH", body: {} }),
  deleteDevice: (shopId: string, deviceId: string) => ApiClient.request(`${base(shopId)}/${encodeURIComponent(deviceId)}`, { method: "DELETE" }),
  /** This computer's row, or null when the shop does not know the token. */
  async hydrateDevice(shopId: string, token: string): Promise<ShopDevice | null> {
    try {
      return (await ApiClient.request<ShopDevice | null>(`${base(shopId)}/by-token/${encodeURIComponent(token)}`)) ?? null;
    } catch (e) {
      if (ApiError.hasStatus(e, 404) || (e as { code?: unknown } | null)?.code === "not_found") return null;
      throw new AppError("Failed to hydrate device", "REQUEST_ERROR", e);
    }
  },
  async requestDeviceAccess(shopId: string, body: AccessRequest): Promise<{ success: boolean; error?: string }> {
    try {
      return (await ApiClient.request<{ success: boolean; error?: string }>(`${base(shopId)}/request-access`, { method: "POST", body })) ?? { success: false };
    } catch (e) {
      // A refusal keeps the server's own words; only a failed exchange gets the generic text.
      if (ApiError.is(e)) return { success: false, error: (e as Error).message };
      throw new AppError("Failed to request device access", "REQUEST_ERROR", e);
    }
  },
};
