// The backend calls of deleting and restoring shops and the account.
import { ApiClient, REAUTH_HEADER } from "../api/client";
import { ApiError } from "../api/errors";
import type { AccountCheck, Blocker, ShopCheck, ShopFate } from "./ownershipRules";

const shopPath = (id: string) => `/v1/shops/${encodeURIComponent(id)}`;
const withCode = (code: string) => ({ [REAUTH_HEADER]: code });

export interface DeletedShop {
  shop_id: string;
  name?: string;
  purge_after?: string;
  [key: string]: unknown;
}

const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function blockersOf(v: unknown): Blocker[] {
  return list<Record<string, unknown>>(v).map((b) => ({ code: String(b?.code ?? ""), message: String(b?.message ?? "") }));
}

export const DeletionApi = {
  async checkShop(shopId: string): Promise<ShopCheck> {
    const a = await ApiClient.request<Record<string, unknown>>(`${shopPath(shopId)}/deletion-check`);
    return { name: String(a?.name ?? ""), can_delete: a?.can_delete === true, blockers: blockersOf(a?.blockers) };
  },

  deleteShop: (shopId: string, confirmName: string, code: string) =>
    ApiClient.request<Record<string, unknown>>(shopPath(shopId), { method: "DELETE", body: { confirm_name: confirmName }, headers: withCode(code) }),

  async checkAccount(): Promise<AccountCheck> {
    const a = await ApiClient.request<Record<string, unknown>>("/v1/me/deletion-check");
    return {
      blockers: blockersOf(a?.blockers),
      owned_shops: list<Record<string, unknown>>(a?.owned_shops).map((s) => ({
        shop_id: String(s.shop_id ?? ""),
        name: String(s.name ?? ""),
        blockers: blockersOf(s.blockers),
      })),
    };
  },

  deleteAccount: (shops: { shop_id: string; action: ShopFate }[], code: string) =>
    ApiClient.request<Record<string, unknown>>("/v1/me", { method: "DELETE", body: { shops }, headers: withCode(code) }),

  restoreAccount: () => ApiClient.request<unknown>("/v1/me/restore", { method: "POST" }),

  async deletedShops(): Promise<DeletedShop[]> {
    const a = await ApiClient.request<{ shops?: unknown }>("/v1/me/deleted-shops");
    return list<DeletedShop>(a?.shops).filter((s) => typeof s?.shop_id === "string");
  },

  restoreShop: (shopId: string) => ApiClient.request<unknown>(`/v1/me/shops/${encodeURIComponent(shopId)}/restore`, { method: "POST" }),

  /** A "deletion_blocked" refusal's blockers ([] when it names none); null for any other failure. */
  blockedDetails(error: unknown): Blocker[] | null {
    if (ApiError.codeOf(error) !== "deletion_blocked") return null;
    const body = (error as { body?: unknown }).body as { error?: { details?: { blockers?: unknown } } } | undefined;
    const details = body?.error?.details;
    return details ? blockersOf(details.blockers) : [];
  },
};
