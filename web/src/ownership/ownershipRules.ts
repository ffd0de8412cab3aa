// The pure rules of deleting, restoring and losing access: name matching, fates and blockers, days
// left before a purge, which refusals mean the open shop is gone, and the e-mailed code's field and
// resend wait (shared with the shop handover).
import { PlainError } from "../api/errors";
import { OWNERSHIP_ERROR_COPY, OWNERSHIP_FALLBACK_ERROR } from "./ownershipCopy";

export interface Blocker {
  code: string;
  message: string;
}

export interface ShopCheck {
  name: string;
  can_delete: boolean;
  blockers: Blocker[];
}

export interface OwnedShop {
  shop_id: string;
  name: string;
  blockers: Blocker[];
}

export interface AccountCheck {
  blockers: Blocker[];
  owned_shops: OwnedShop[];
}

export type ShopFate = "transfer" | "delete";
export type ShopFates = Record<string, ShopFate>;

/** Refusal codes that say the open shop itself can no longer be used. */
export const SHOP_LOSS_CODES: readonly string[] = ["shop_unavailable", "shop_pending_deletion", "device_removed"];

/** The e-mailed code's digits. */
export const CODE_LENGTH = 6;

const DAY_MS = 86_400_000;
const squash = (s: string) => s.replace(/\s+/g, " ").trim();

function concernsShop(path: string, shopId: string): boolean {
  const q = path.indexOf("?");
  const pathname = q < 0 ? path : path.slice(0, q);
  const prefix = `/v1/shops/${shopId}`;
  if (pathname === prefix || pathname.startsWith(`${prefix}/`)) return true;
  return q >= 0 && new URLSearchParams(path.slice(q + 1)).get("shop_id") === shopId;
}

export const OwnershipRules = {
  /** Same text once white-space runs are one space and the ends trimmed; letter case counts. */
  nameMatches(typed: string, name: string): boolean {
    const a = squash(typed);
    return a !== "" && a === squash(name);
  },

  /** Whole days until `time` (ISO text or milliseconds), rounded up, never below 0. */
  daysLeft(time: string | number | null | undefined, now: number): number {
    const t = typeof time === "number" ? time : typeof time === "string" ? Date.parse(time) : NaN;
    if (!Number.isFinite(t)) return 0;
    return Math.max(0, Math.ceil((t - now) / DAY_MS));
  },

  /** The sentence for a failure: the refusal table by code, else the error's own plain sentence. */
  errorMessage(error: unknown): string {
    const code = typeof error === "object" && error !== null ? (error as { code?: unknown }).code : undefined;
    if (typeof code === "string" && OWNERSHIP_ERROR_COPY[code]) return OWNERSHIP_ERROR_COPY[code]!;
    return PlainError.say(error, OWNERSHIP_FALLBACK_ERROR);
  },

  /** The code field keeps digits only, at most six. */
  cleanCode: (text: string): string => text.replace(/\D/g, "").slice(0, CODE_LENGTH),

  /** Whether a new code may be asked for now, or the last one is still within its resend wait. */
  mayResend: (resendAfter: number | null, now: number): boolean => resendAfter === null || now >= resendAfter,

  hasLiveTransfer: (shop: Pick<OwnedShop, "blockers">): boolean => shop.blockers.some((b) => b.code === "transfer_live"),

  canHandOver: (shop: Pick<OwnedShop, "blockers">): boolean => OwnershipRules.hasLiveTransfer(shop),

  defaultFates(check: AccountCheck): ShopFates {
    const fates: ShopFates = {};
    for (const s of check.owned_shops) fates[s.shop_id] = OwnershipRules.hasLiveTransfer(s) ? "transfer" : "delete";
    return fates;
  },

  /** What still stops the account's deletion: its own blockers and those of each shop not handed over. */
  accountBlockers(check: AccountCheck, fates: ShopFates): Blocker[] {
    const out = [...check.blockers];
    for (const s of check.owned_shops) {
      if (fates[s.shop_id] === "transfer") continue;
      for (const b of s.blockers) out.push({ code: b.code, message: `${s.name}: ${b.message}` });
    }
    return out;
  },

  /** The loss a refusal means for the open shop, or null when it concerns another shop or none. */
  shopRefusal(code: string | null | undefined, path: string, currentShopId: string | null | undefined): string | null {
    if (!code || !currentShopId || !SHOP_LOSS_CODES.includes(code)) return null;
    return concernsShop(path, currentShopId) ? code : null;
  },

  /** The loss in a sync engine's error text ("http_403:shop_unavailable"), or null. */
  syncRefusal(error: string | null | undefined): string | null {
    if (!error) return null;
    const i = error.indexOf(":");
    if (i < 0) return null;
    const code = error.slice(i + 1).split(":")[0]!.trim();
    return SHOP_LOSS_CODES.includes(code) ? code : null;
  },

  /** A removed device is believed at once; any other loss waits for a shop list without the shop. */
  confirmWithShopList: (reason: string): boolean => reason !== "device_removed",
};
