// Choosing a shop when none is open, with the owner's deleted shops that can still be restored.
import { useEffect } from "react";
import { useAuthStore } from "../state/auth";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { ShopSwitcherActions, useShopSwitcherStore } from "../shops/shopsStore";
import { OwnershipRules } from "./ownershipRules";
import { useOwnershipStore } from "./ownershipStore";
import { RestoreActions } from "./restoreActions";
import { ShopList, useShopChooserStore, useShopListStore } from "./shopList";
import "./ownership.css";

const daysLeftText = (n: number) => `${n} ${n === 1 ? "day" : "days"} left to restore`;

export function DeletedShopsList() {
  const s = useOwnershipStore();
  useEffect(() => {
    void RestoreActions.loadDeletedShops();
  }, []);
  if (s.deletedShops.length === 0) return null;
  const restore = async (shopId: string, name: string | null | undefined) => {
    if (!(await RestoreActions.restoreShop(shopId))) {
      showToast(useOwnershipStore.getState().error ?? "Couldn't restore the shop", "error");
      return;
    }
    showToast(name ? `${name} is back` : "Shop restored");
    await ShopList.fresh();
    // In the shop switcher the restored shop opens at once, once the list names it.
    if (useShopSwitcherStore.getState().isShopSwitcherOpen) await ShopSwitcherActions.openListed(shopId);
  };
  return (
    <section className="ownership-deleted" aria-label="Deleted">
      <h3>Deleted</h3>
      <ul className="ownership-shops">
        {s.deletedShops.map((d) => (
          <li key={d.shop_id} className="ownership-shop ownership-shop-row">
            <span>
              <strong>{d.name ?? ""}</strong>
              {d.purge_after ? (
                <span className="ownership-muted"> · {daysLeftText(OwnershipRules.daysLeft(d.purge_after, Date.now()))}</span>
              ) : null}
            </span>
            <Button variant="secondary" busy={s.restoringShopId === d.shop_id} disabled={s.restoringShopId !== null} onClick={() => void restore(d.shop_id, d.name)}>
              Restore
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function ShopChooser() {
  const open = useShopChooserStore((s) => s.open);
  const shops = useShopListStore((s) => s.shops);
  const userId = useAuthStore((s) => s.session?.user.id ?? null);
  const error = useOwnershipStore((s) => s.error);
  useEffect(() => {
    if (open) void ShopList.fresh();
  }, [open]);
  if (!open || !userId) return null;
  return (
    <Dialog title="Choose a shop" ignoreOutsideClick>
      {shops === null ? <span className="ui-spinner" aria-hidden="true" /> : null}
      {shops !== null && shops.length === 0 ? <p className="ownership-muted">You have no shops to open.</p> : null}
      <ul className="ownership-shops" aria-label="Your shops">
        {(shops ?? []).map((s) => (
          <li key={s.id}>
            <button type="button" className="ownership-shop-pick" onClick={() => void ShopList.open(userId, s.id)}>
              {s.name}
            </button>
          </li>
        ))}
      </ul>
      <DeletedShopsList />
      {error ? <p className="ownership-error" role="alert">{error}</p> : null}
    </Dialog>
  );
}
