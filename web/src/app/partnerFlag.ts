// Whether a shop is a storefront partner, cached in local storage per shop. Page thread only.
import { ApiClient } from "../api/client";

export const PARTNER_RECHECK_MS = 432_000_000; // 5 days
const key = (shopId: string) => `brenvik_is_partner:${shopId}`;

interface Cached {
  value: boolean;
  cachedAt: number;
}

export interface PartnerDeps {
  storage: Pick<globalThis.Storage, "getItem" | "setItem">;
  online(): boolean;
  now(): number;
  ask(shopId: string): Promise<boolean>;
}

function read(deps: PartnerDeps, shopId: string): Cached | null {
  try {
    const v = JSON.parse(deps.storage.getItem(key(shopId)) ?? "null") as unknown;
    if (typeof v === "object" && v !== null && typeof (v as Cached).value === "boolean" && typeof (v as Cached).cachedAt === "number") return v as Cached;
  } catch {
    // A damaged entry counts as none.
  }
  return null;
}

async function askAndCache(deps: PartnerDeps, shopId: string): Promise<boolean> {
  const value = await deps.ask(shopId);
  deps.storage.setItem(key(shopId), JSON.stringify({ value, cachedAt: deps.now() }));
  return value;
}

/**
 * The partner flag: a cached true at once (re-checked in the background once 5 days old, when
 * online); offline any cached value; otherwise the server's answer, or the cached value if asking fails.
 */
export async function isPartner(shopId: string, deps: PartnerDeps = defaultDeps()): Promise<boolean> {
  const cached = read(deps, shopId);
  if (cached?.value === true) {
    if (deps.online() && deps.now() - cached.cachedAt >= PARTNER_RECHECK_MS) void askAndCache(deps, shopId).catch(() => undefined);
    return true;
  }
  if (!deps.online() && cached) return cached.value;
  try {
    return await askAndCache(deps, shopId);
  } catch {
    return cached?.value ?? false;
  }
}

function defaultDeps(): PartnerDeps {
  return {
    storage: globalThis.localStorage,
    online: () => typeof navigator === "undefined" || navigator.onLine !== false,
    now: () => Date.now(),
    ask: async (shopId) => {
      const a = await ApiClient.request<{ is_partner?: unknown }>(`/v1/shops/${encodeURIComponent(shopId)}/partner`);
      return a?.is_partner === true;
    },
  };
}
