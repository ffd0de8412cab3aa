// The products section's expiring list ("list=expiring"): the batches expired or expiring soon, for
// everyone who may read the products; marking down and writing off as the role's stock rights allow.
import { useSearchParams } from "react-router";
import { PERMISSIONS } from "../db/repo/guards";
import { useShopStore } from "../identity/shopStore";
import { useResourceMask } from "../staff/useStaffMask";
import { ExpiringStockView } from "../stockRemovals/ExpiringStockView";
import { EXPIRY_TEXTS, PRODUCTS_LIST_PARAM } from "../stockRemovals/expiryRules";
import { Button } from "../ui/Button";
import "../stockRemovals/stockRemovals.css";

export function ExpiringProductsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const inventory = useResourceMask("inventory") ?? 0;
  const [, setParams] = useSearchParams();
  const canUpdate = (inventory & PERMISSIONS.UPDATE) !== 0;
  const allProducts = () =>
    setParams((p) => {
      const next = new URLSearchParams(p);
      next.delete(PRODUCTS_LIST_PARAM);
      return next;
    });
  return (
    <main className="screen removals-screen" data-page="Products">
      <div className="removals-head">
        <h1>{EXPIRY_TEXTS.title}</h1>
        <Button variant="secondary" onClick={allProducts}>
          All products
        </Button>
      </div>
      {shopId ? <ExpiringStockView shopId={shopId} canChangeStock={canUpdate} canChangePrices={canUpdate} /> : null}
    </main>
  );
}
