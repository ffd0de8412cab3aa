// Keeps the signed-in person's rights in step with the local tables while the dashboard runs: a change
// to their role or its rights (from the sync or from this device's own edits) is read again at once,
// and a membership that ends or is suspended brings up the lost-access dialog. Page thread only.
import { create } from "zustand";
import { localEventBus } from "../db/buses";
import { HostDbAdapter } from "../db/host";
import { TillDevice } from "../identity/tillDevice";
import { log } from "../log";
import { registerStoreReset } from "../state/resets";
import { PermissionsHelpers } from "./permissions";
import { PermissionsRepo } from "./rightsLocal";
import { useRolePreviewStore } from "./rolePreview";
import { useSellingStore } from "./sellingStore";
import { ShopRightsActions } from "./shopRights";

export type LostReason = "shop_deleted" | "shop_pending_deletion" | "no_access";

export const useLostAccessStore = create<{ lost: { shopId: string; reason: LostReason } | null }>(() => ({ lost: null }));
registerStoreReset(() => useLostAccessStore.setState({ lost: null }));

export const LOST_SHOP_DIALOG_COPY = {
  title: (reason: LostReason) => (reason === "shop_deleted" || reason === "shop_pending_deletion" ? "This shop was deleted" : "You no longer have access"),
  body(reason: LostReason, shopName: string | null | undefined): string {
    const name = shopName || "This shop";
    if (reason === "shop_pending_deletion") return `You can restore ${name} from your shop list, or choose another shop.`;
    return `${name} isn't available any more. Choose a shop to keep working.`;
  },
  button: "Choose a shop",
};

const RIGHTS_TABLES = ["user_shop_roles", "role_permissions", "roles"];
// Reads overlap when tables change in quick succession: only the newest answer is published.
let reads = 0;

export const PermissionsLive = {
  /**
   * Reads the person's rights again and publishes them, unless a seller's or a previewed role's
   * rights stand in for them, or this is a till (it has no rights of its own). Nothing changes when
   * the person has no role or no rows.
   */
  async refresh(shopId: string, userId: string, db = new HostDbAdapter()): Promise<void> {
    if (TillDevice.isTill()) return;
    const mine = ++reads;
    try {
      const rights = await PermissionsRepo.signedIn(shopId, userId, db);
      if (mine !== reads || !rights || useSellingStore.getState().signedIn !== null || useRolePreviewStore.getState().isPreviewMode) return;
      ShopRightsActions.set(shopId, {
        permissions: PermissionsHelpers.signedInMasks(rights.records),
        setup: rights.records,
        role: rights.role.slug,
        roleId: rights.role.id,
        roleName: rights.role.name,
      });
    } catch (e) {
      log.warn("Failed to refresh permissions", "DB_ERROR", e);
    }
  },

  async checkMembership(shopId: string, userId: string, db = new HostDbAdapter()): Promise<void> {
    try {
      if (!(await PermissionsRepo.isMember(shopId, userId, db))) useLostAccessStore.setState({ lost: { shopId, reason: "no_access" } });
    } catch (e) {
      log.warn("Failed to check the membership", e);
    }
  },

  /** Watches the local tables for one person in one shop; the answer stops watching. */
  watch(shopId: string, userId: string, db?: HostDbAdapter): () => void {
    void PermissionsLive.refresh(shopId, userId, db);
    const offs = RIGHTS_TABLES.map((t) => localEventBus.on(t, () => void PermissionsLive.refresh(shopId, userId, db)));
    offs.push(localEventBus.on("shop_members", () => void PermissionsLive.checkMembership(shopId, userId, db)));
    return () => offs.forEach((off) => off());
  },
};
