// This computer's device token per shop, its description, and its request to be trusted. Page
// thread only; the token lives in local storage (mirrored in a cookie), the public address in the
// persistent cache.
import { failedBecause } from "../api/errors";
import { Storage } from "../db/storage";
import { bridge } from "../native/bridge";
import { showToast } from "../ui/toast";
import { DEVICE_ID_PREFIX } from "./apiSetup";
import { browserNameOf } from "./deviceRules";
import { DAY_MS, PersistentCache } from "./persistentCache";
import { useShopStore } from "./shopStore";
import { ShopConfigRemoteRepo } from "./shopDevicesRepo";

export const SHOP_DEVICES_KEY = DEVICE_ID_PREFIX;
export const DEVICE_IP_KEY = "device_ip";
export const DEVICE_IP_MS = 30 * DAY_MS;
const COOKIE_MAX_AGE = 31_536_000;
const IP_LOOKUP_LIMIT_MS = 5_000;

export interface DeviceData {
  device_name: string;
  platform: string;
  os: string;
  browser?: string;
}

/**
 * Where the public address is asked (a JSON answer with `ip`). A deployment setting: empty means no
 * look-up, and requests go out with a null address. Only https, or http to this computer for tests.
 */
export const DeviceIpLookup = {
  url: ((import.meta.env?.VITE_IP_LOOKUP_URL as string | undefined) ?? "").trim(),
};

function allowedLookup(url: string): boolean {
  try {
    const u = new URL(url);
    if (u.protocol === "https:") return true;
    return u.protocol === "http:" && /^(127\.\d+\.\d+\.\d+|\[::1\]|localhost)$/.test(u.hostname);
  } catch {
    return false;
  }
}

const keyOf = (shopId: string) => `${SHOP_DEVICES_KEY}_${shopId}`;

function cookieHolds(name: string, value: string): boolean {
  if (typeof document === "undefined") return true;
  return document.cookie.split(";").some((c) => c.trim() === `${name}=${value}`);
}

function writeCookie(name: string, value: string): void {
  if (typeof document === "undefined") return;
  document.cookie = `${name}=${value}; path=/; max-age=${COOKIE_MAX_AGE}`;
}

async function publicAddress(): Promise<string | null> {
  const cached = await PersistentCache.get<string>(DEVICE_IP_KEY);
  if (cached) return cached;
  const url = DeviceIpLookup.url;
  if (!url || !allowedLookup(url)) return null;
  try {
    const res = await fetch(url, { signal: AbortSignal.timeout(IP_LOOKUP_LIMIT_MS) });
    if (!res.ok) return null;
    const ip = ((await res.json()) as { ip?: unknown } | null)?.ip;
    if (typeof ip !== "string" || ip === "" || ip.length > 64) return null;
    await PersistentCache.set(DEVICE_IP_KEY, ip, DEVICE_IP_MS);
    return ip;
  } catch {
    return null;
  }
}

export const ShopDevicesActions = {
  /** The stored token, or null; the cookie is written again when it no longer holds it. */
  async getShopDevice(shopId: string): Promise<string | null> {
    const token = await Storage.getItem(keyOf(shopId));
    if (!token) return null;
    if (!cookieHolds(keyOf(shopId), token)) writeCookie(keyOf(shopId), token);
    return token;
  },

  async createDeviceId(shopId: string): Promise<string> {
    const known = await ShopDevicesActions.getShopDevice(shopId);
    if (known) return known;
    const token = crypto.randomUUID();
    await Storage.setItem(keyOf(shopId), token);
    writeCookie(keyOf(shopId), token);
    return token;
  },

  async getDeviceData(): Promise<DeviceData> {
    const b = bridge();
    if (b) {
      try {
        const info = (await b.invoke("get_device_info")) as { device_name?: unknown; os?: unknown } | null;
        if (typeof info?.device_name === "string" && info.device_name) {
          return { device_name: info.device_name, os: typeof info.os === "string" && info.os ? info.os : "Unknown", platform: "Desktop" };
        }
      } catch {
        // falls back below
      }
      return { device_name: browserNameOf(typeof navigator === "undefined" ? "" : navigator.userAgent), os: "Unknown", platform: "Desktop" };
    }
    const ua = typeof navigator === "undefined" ? "" : navigator.userAgent;
    return { device_name: browserNameOf(ua), platform: "Web", os: "Unknown", browser: browserNameOf(ua) };
  },

  async requestDeviceToBeAddedToTrusted(mode: "approve" | "request"): Promise<void> {
    try {
      const shopId = useShopStore.getState().shopId;
      if (!shopId) throw new Error("No shop selected");
      const token = await ShopDevicesActions.createDeviceId(shopId);
      const data = await ShopDevicesActions.getDeviceData();
      const lastIp = await publicAddress();
      const answer = await ShopConfigRemoteRepo.requestDeviceAccess(shopId, {
        device_token: token,
        device_name: data.device_name,
        platform: data.platform,
        os: data.os ?? null,
        browser: data.browser ?? null,
        last_ip: lastIp,
        approve: mode === "approve",
      });
      if (!answer?.success) throw new Error(answer?.error || "request_device_access failed");
      if (mode === "approve") showToast("Device added successfully");
    } catch (e) {
      throw failedBecause("Failed to request device to be added to trusted", "REQUEST_ERROR", e);
    }
  },
};
