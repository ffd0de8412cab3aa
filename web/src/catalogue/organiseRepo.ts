// Organising categories is the server's work on every runtime: it suggests, files and undoes. The
// till first sends what it still holds so the server groups what the till sees, and reads its
// categories again once the server's rows have come back. Page thread only; no state.
import { ApiClient } from "../api/client";
import { remoteFailure } from "../db/repo/conventions";
import { ServerFirst } from "../db/repo/serverFirst";
import type { OrganiseGroup, OrganiseSuggestion, Split } from "./organiseRules";

export interface OrganiseApplied {
  run_id: string;
  categories: Array<{ id: string; name: string; created: boolean; product_count: number }>;
  filed: number;
}

const base = (shopId: string) => `/v1/shops/${encodeURIComponent(shopId)}/inventory/categories/organise`;

export const CategoryOrganiseRepo = {
  async suggest(shopId: string, split: Split): Promise<OrganiseSuggestion> {
    try {
      const a = await ApiClient.request<{ groups?: OrganiseGroup[] } | null>(`${base(shopId)}${split === "detail" ? `?detail=${encodeURIComponent("*")}` : ""}`);
      return { groups: Array.isArray(a?.groups) ? a.groups : [] };
    } catch (e) {
      throw remoteFailure("Error getting suggestions", e);
    }
  },

  /** `reread` runs once the device has synced the server's new categories and links. */
  async apply(shopId: string, groups: Array<{ key: string; name: string }>, split: Split, reread?: () => void): Promise<OrganiseApplied> {
    await ServerFirst.before(shopId);
    let answer: OrganiseApplied;
    try {
      answer = await ApiClient.request<OrganiseApplied>(base(shopId), { method: "POST", body: { groups, detail: split === "detail" ? ["*"] : [] } });
    } catch (e) {
      throw remoteFailure("Error organising categories", e);
    }
    await ServerFirst.after(reread);
    return answer;
  },

  async undo(shopId: string, runId: string, reread?: () => void): Promise<void> {
    try {
      await ApiClient.request(`${base(shopId)}/${encodeURIComponent(runId)}/undo`, { method: "POST" });
    } catch (e) {
      throw remoteFailure("Error putting categories back", e);
    }
    await ServerFirst.after(reread);
  },
};
