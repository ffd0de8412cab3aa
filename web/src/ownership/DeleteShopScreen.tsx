// Deleting the open shop: its check, the typed name, the e-mailed code, then another shop.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { AccessActions } from "./accessActions";
import { DeletionActions } from "./deletionActions";
import { BlockerList, OwnershipCodeForm, OwnershipError } from "./OwnershipCodeForm";
import { DELETION_COPY, OWNERSHIP_ERROR_COPY } from "./ownershipCopy";
import { OwnershipRules } from "./ownershipRules";
import { OwnershipCodeActions, useOwnershipStore } from "./ownershipStore";
import { ShopList } from "./shopList";
import { useOwnsOpenShop } from "./useShopOwner";
import "./ownership.css";

/** After the shop is gone: another of the person's shops, else the shop switcher. */
async function moveOn(userId: string | null, deletedId: string): Promise<void> {
  AccessActions.clearLostShop();
  const shops = await ShopList.fresh();
  const next = shops?.find((s) => s.id !== deletedId);
  if (userId && next) await ShopList.open(userId, next.id);
  else if (userId) await ShopList.leaveForSwitcher(userId);
  AccessActions.clearLostShop();
}

/** "Delete shop": the deletion, its notice, then another shop; nothing more when refused. */
export async function deleteShopAndMoveOn(shopId: string, userId: string | null, navigate: (path: string) => void): Promise<void> {
  const answer = await DeletionActions.deleteShop(shopId);
  if (!answer) return;
  showToast(DELETION_COPY.shopDeleted(OwnershipRules.daysLeft(answer.purge_after as string | undefined, Date.now())));
  try {
    await moveOn(userId, shopId);
  } finally {
    OwnershipCodeActions.resetForm();
  }
  navigate("/dashboard");
}

export function DeleteShopScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const owner = useOwnsOpenShop();
  const s = useOwnershipStore();
  const navigate = useNavigate();
  useEffect(() => {
    OwnershipCodeActions.resetForm();
    if (shopId && owner) void DeletionActions.loadShopCheck(shopId);
    return () => OwnershipCodeActions.resetForm();
  }, [shopId, owner]);
  if (!shopId) return null;
  if (!owner) return <main className="screen ownership-screen"><p className="ownership-error">{OWNERSHIP_ERROR_COPY.not_owner}</p></main>;
  const check = s.shopCheck;
  const name = check?.name ?? "";
  const matches = check !== null && OwnershipRules.nameMatches(s.confirmName, name);
  const ready = DeletionActions.canAskForCode();
  const submit = () => deleteShopAndMoveOn(shopId, userId, (path) => void navigate(path));
  return (
    <main className="screen ownership-screen" data-page="Delete shop">
      <h1>Delete shop</h1>
      {s.shopCheckStatus === "loading" ? <div role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div> : null}
      {check ? (
        <section className="ownership-card">
          <p>Deleting {name} removes it from every device. You can restore it from your shop list for 30 days.</p>
          <BlockerList blockers={check.blockers} />
          <label className="ownership-field">
            <span>{DELETION_COPY.confirmLabel(name)}</span>
            <input
              data-testid="confirm-name"
              placeholder={name}
              value={s.confirmName}
              disabled={!check.can_delete || s.isSubmitting}
              onChange={(e) => DeletionActions.setConfirmName(e.target.value)}
            />
          </label>
          <OwnershipCodeForm disabled={!ready} />
          <OwnershipError />
          <div className="ownership-actions">
            <Button variant="danger" disabled={!matches || !ready} busy={s.isSubmitting} onClick={() => void submit()}>
              {DELETION_COPY.deleteShop}
            </Button>
          </div>
        </section>
      ) : (
        <OwnershipError />
      )}
    </main>
  );
}
