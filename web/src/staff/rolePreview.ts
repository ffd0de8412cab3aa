// Seeing the application as a role sees it: the role's rights stand in for the person's own in the
// current shop until "Revert" puts them back. Page thread only; reset on sign-out.
import { create } from "zustand";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { showToast } from "../ui/toast";
import type { PermissionRecord } from "./permissions";
import { ShopRightsActions, type ShopRights } from "./shopRights";

export const PREVIEW_FAILED = "Failed to load role permissions for preview.";

interface PreviewState {
  isPreviewMode: boolean;
  previewRoleId: string | null;
  previewRoleName: string | null;
  shopId: string | null;
  originalPermissions: Record<string, number> | null;
  originalRole: string | null;
  originalPermissionSetup: PermissionRecord[] | null;
  original: ShopRights | null;
}

const INITIAL: PreviewState = {
  isPreviewMode: false,
  previewRoleId: null,
  previewRoleName: null,
  shopId: null,
  originalPermissions: null,
  originalRole: null,
  originalPermissionSetup: null,
  original: null,
};

export const useRolePreviewStore = create<PreviewState>(() => INITIAL);
registerStoreReset(() => useRolePreviewStore.setState(INITIAL));

export const RolePreviewActions = {
  /** `load` gives the role's records (from the cache or the server). */
  async start(shopId: string, role: { id: string; name: string; slug: string }, load: () => Promise<PermissionRecord[]>): Promise<void> {
    let records: PermissionRecord[];
    try {
      records = await load();
    } catch (e) {
      log.warn("Role preview", e);
      showToast(PREVIEW_FAILED, "error");
      return;
    }
    const s = useRolePreviewStore.getState();
    // A second preview keeps the person's own rights from before the first.
    const original = s.isPreviewMode ? s.original : ShopRightsActions.get(shopId);
    useRolePreviewStore.setState({
      isPreviewMode: true,
      previewRoleId: role.id,
      previewRoleName: role.name,
      shopId,
      original,
      originalPermissions: original?.permissions ?? null,
      originalRole: original?.roleName ?? original?.role ?? null,
      originalPermissionSetup: original?.setup ?? null,
    });
    // Masks as stored: a preview shows exactly what the role was given.
    ShopRightsActions.set(shopId, {
      permissions: Object.fromEntries(records.map((r) => [r.resource, r.actions_mask])),
      setup: records,
      role: role.slug,
      roleId: role.id,
      roleName: role.name,
    });
  },

  revert(): void {
    const s = useRolePreviewStore.getState();
    if (!s.isPreviewMode || !s.shopId) return;
    ShopRightsActions.set(s.shopId, s.original);
    useRolePreviewStore.setState(INITIAL);
  },
};
