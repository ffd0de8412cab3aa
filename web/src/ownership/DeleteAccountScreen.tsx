// Deleting the whole account: the shops left behind, each owned shop's fate, the code, then sign-out.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Auth } from "../app/sessionLifecycle";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { AccessActions } from "./accessActions";
import { DeletionActions } from "./deletionActions";
import { BlockerList, OwnershipCodeForm, OwnershipError } from "./OwnershipCodeForm";
import { DELETION_COPY } from "./ownershipCopy";
import { OwnershipRules, type OwnedShop, type ShopFate } from "./ownershipRules";
import { OwnershipCodeActions, useOwnershipStore } from "./ownershipStore";
import { ShopList, type UserShop } from "./shopList";
import "./ownership.css";

export const FATE_OPTIONS: { value: ShopFate; label: string }[] = [
  { value: "transfer", label: "Hand it over" },
  { value: "delete", label: "Delete it" },
];

function fateLine(shop: OwnedShop, fate: ShopFate | undefined): string {
  if (fate === "transfer") return DELETION_COPY.fateTransfer;
  if (OwnershipRules.hasLiveTransfer(shop)) return DELETION_COPY.fateLiveHandover;
  return DELETION_COPY.fateDelete;
}

function OwnedShopRow({ shop, fate }: { shop: OwnedShop; fate: ShopFate | undefined }) {
  const options = OwnershipRules.canHandOver(shop) ? FATE_OPTIONS : FATE_OPTIONS.filter((o) => o.value === "delete");
  return (
    <li className="ownership-shop">
      <strong>{shop.name}</strong>
      <div className="ownership-fates" role="radiogroup" aria-label={`What happens to ${shop.name}`}>
        {options.map((o) => (
          <label key={o.value}>
            <input
              type="radio"
              name={`fate-${shop.shop_id}`}
              checked={(fate ?? "delete") === o.value}
              onChange={() => DeletionActions.setShopFate(shop.shop_id, o.value)}
            />
            {o.label}
          </label>
        ))}
      </div>
      <span className="ownership-muted">{fateLine(shop, fate)}</span>
    </li>
  );
}

/** "Delete my account": the deletion, then its notice and one sign-out; nothing more when refused. */
export async function deleteAccountAndSignOut(navigate: (path: string) => void): Promise<void> {
  if (!(await DeletionActions.deleteAccount())) return;
  showToast(DELETION_COPY.accountDeleted);
  AccessActions.clearAccountLost();
  await Auth.signoutNow(navigate, { told: true });
}

export function DeleteAccountScreen() {
  const s = useOwnershipStore();
  const navigate = useNavigate();
  const [memberOf, setMemberOf] = useState<UserShop[]>([]);
  useEffect(() => {
    OwnershipCodeActions.resetForm();
    void DeletionActions.loadAccountCheck();
    void ShopList.fresh().then((shops) => setMemberOf((shops ?? []).filter((x) => !x.is_owner)));
    return () => OwnershipCodeActions.resetForm();
  }, []);
  const check = s.accountCheck;
  const blockers = check ? OwnershipRules.accountBlockers(check, s.shopFates) : [];
  const ready = check !== null && blockers.length === 0;
  const submit = () => deleteAccountAndSignOut((path) => void navigate(path));
  return (
    <main className="screen ownership-screen" data-page="Delete account">
      <h1>Delete account</h1>
      {s.accountCheckStatus === "loading" ? <div role="status" aria-label="Loading"><span className="ui-spinner" aria-hidden="true" /></div> : null}
      {check ? (
        <>
          {memberOf.length > 0 ? (
            <section className="ownership-card">
              <h2>{DELETION_COPY.youLeave}</h2>
              <ul className="ownership-shops">
                {memberOf.map((m) => (
                  <li key={m.id} className="ownership-shop"><strong>{m.name}</strong></li>
                ))}
              </ul>
            </section>
          ) : null}
          {check.owned_shops.length > 0 ? (
            <section className="ownership-card">
              <h2>{DELETION_COPY.shopsYouOwn}</h2>
              <ul className="ownership-shops">
                {check.owned_shops.map((shop) => (
                  <OwnedShopRow key={shop.shop_id} shop={shop} fate={s.shopFates[shop.shop_id]} />
                ))}
              </ul>
            </section>
          ) : null}
          <section className="ownership-card">
            <BlockerList blockers={blockers} />
            <OwnershipCodeForm disabled={!ready} />
            <OwnershipError />
            <div className="ownership-actions">
              <Button variant="danger" disabled={!ready} busy={s.isSubmitting} onClick={() => void submit()}>
                {DELETION_COPY.deleteAccount}
              </Button>
            </div>
          </section>
        </>
      ) : (
        <OwnershipError />
      )}
    </main>
  );
}
