// Where the product page is mounted: the `createProduct` section (a copy with `duplicate=<id>`) and the
// edit address (`/edit-product?id=<id>`), which shows "Item not found" when no product comes back.
import { useEffect, useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { useShopStore } from "../identity/shopStore";
import { isDesktop } from "../native/bridge";
import { actingUserId } from "../staff/actingUser";
import { Button } from "../ui/Button";
import { CreateProductStoreActions as A } from "./createProductStore";
import { ProductPage } from "./ProductPage";

export function CreateProductScreen() {
  const [params] = useSearchParams();
  const shopId = useShopStore((s) => s.shopId);
  const duplicate = params.get("duplicate");
  useEffect(() => {
    const place = { shopId, userId: actingUserId() };
    void A.openCreate(place, duplicate);
    // Kept under the shop it was typed for, even when the page closes because the shop changed.
    return () => A.leaveCreate(place);
  }, [shopId, duplicate]);
  return <ProductPage />;
}

export function EditProductScreen({ itemId }: { itemId?: string }) {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const shopId = useShopStore((s) => s.shopId);
  const id = itemId ?? params.get("id");
  const [found, setFound] = useState<boolean | null>(null);
  useEffect(() => {
    setFound(null);
    if (!shopId || !id) return void setFound(false);
    let live = true;
    void A.openEdit(shopId, id).then((ok) => live && setFound(ok));
    return () => void (live = false);
  }, [shopId, id]);
  const close = () => (isDesktop() ? void navigate("/dashboard?tab=products", { replace: true }) : window.close());
  if (found === false) {
    return (
      <main className="screen center product-page-missing">
        <h1>Item not found</h1>
        <p>It may have been deleted, or the link is wrong.</p>
        <Button onClick={close}>Close</Button>
      </main>
    );
  }
  return <ProductPage onClose={close} />;
}
