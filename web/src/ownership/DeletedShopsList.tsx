// The owner's deleted shops that can still be restored, shown under the shop switcher's list.
import { useEffect } from "react";
import { Button } from "../ui/Button";
import { showToast } from "../ui/toast";
import { ShopSwitcherActions } from "../shops/shopsStore";
import { OwnershipRules } from "./ownershipRules";
import { useOwnershipStore } from "./ownershipStore";
import { RestoreActions } from "./restoreActions";
import { ShopList } from "./shopList";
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
    // The restored shop opens at once, once the switcher's fresh list names it.
    await ShopSwitcherActions.openListed(shopId);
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
