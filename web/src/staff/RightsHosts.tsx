// What the rights put over the dashboard: the live refresh of the signed-in person's rights, the
// preview banner and the lost-access dialog. Mounted once inside the dashboard.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { LOST_SHOP_DIALOG_COPY, PermissionsLive, useLostAccessStore } from "./permissionsLive";
import { RolePreviewActions, useRolePreviewStore } from "./rolePreview";

function PreviewBanner() {
  const s = useRolePreviewStore();
  if (!s.isPreviewMode) return null;
  return (
    <div className="rights-preview-banner" role="status">
      <strong>Previewing as {s.previewRoleName}</strong>
      <span>You're seeing the app as this role sees it. Avoid performing actions in preview mode.</span>
      <Button variant="secondary" onClick={RolePreviewActions.revert}>
        Revert
      </Button>
    </div>
  );
}

function LostAccessDialog() {
  const lost = useLostAccessStore((s) => s.lost);
  const shop = useShopStore((s) => s.shop);
  const navigate = useNavigate();
  if (!lost) return null;
  const name = shop && shop.id === lost.shopId && typeof shop.name === "string" ? shop.name : null;
  return (
    <Dialog
      title={LOST_SHOP_DIALOG_COPY.title(lost.reason)}
      actions={
        // The start page resolves a shop the person may still use.
        <Button onClick={() => (useLostAccessStore.setState({ lost: null }), void navigate("/", { replace: true }))}>{LOST_SHOP_DIALOG_COPY.button}</Button>
      }
    >
      <p>{LOST_SHOP_DIALOG_COPY.body(lost.reason, name)}</p>
    </Dialog>
  );
}

export function RightsHosts() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  useEffect(() => (shopId && userId ? PermissionsLive.watch(shopId, userId) : undefined), [shopId, userId]);
  return (
    <>
      <PreviewBanner />
      <LostAccessDialog />
    </>
  );
}
