// The "Stock removals" section: the removed-items log and, on its second tab, the expiring stock
// ("view=expiring" in the address opens it). Links from elsewhere open the expiring stock with the
// products, which more roles may open.
import { useSearchParams } from "react-router";
import { PERMISSIONS } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { useResourceMask } from "../staff/useStaffMask";
import { ExpiringStockView } from "./ExpiringStockView";
import { EXPIRING_VIEW, EXPIRY_TEXTS } from "./expiryRules";
import { RemovedItemsView } from "./RemovedItemsView";
import { REMOVED_TEXTS } from "./removedItemsRules";
import "./stockRemovals.css";
import { sectionTitle } from "../app/navigation";

export function StockRemovalsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const mask = useResourceMask("inventory") ?? 0;
  const [params, setParams] = useSearchParams();
  const expiring = params.get("view") === EXPIRING_VIEW;
  const userId = actingUserId();
  const show = (view: string | null) =>
    setParams((p) => {
      const next = new URLSearchParams(p);
      if (view) next.set("view", view);
      else next.delete("view");
      return next;
    });
  const canUpdate = (mask & PERMISSIONS.UPDATE) !== 0;

  return (
    <main className="screen removals-screen" data-page={sectionTitle("stockRemovals")}>
      <div className="removals-head">
        <h1>{expiring ? EXPIRY_TEXTS.title : sectionTitle("stockRemovals")}</h1>
        <div className="removals-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={!expiring} onClick={() => show(null)}>
            Removed items
          </button>
          <button type="button" role="tab" aria-selected={expiring} onClick={() => show(EXPIRING_VIEW)}>
            {EXPIRY_TEXTS.title}
          </button>
        </div>
      </div>
      {!shopId || !userId ? null : expiring ? (
        <ExpiringStockView shopId={shopId} canChangeStock={canUpdate} canChangePrices={canUpdate} />
      ) : (
        <RemovedItemsView shopId={shopId} userId={userId} canEditCategories={(mask & (PERMISSIONS.CREATE | PERMISSIONS.UPDATE)) !== 0} />
      )}
    </main>
  );
}
