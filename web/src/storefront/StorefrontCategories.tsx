// "Categories": the store's categories in order (drag to reorder), each with its product count, and
// the picker that adds one of the shop's product categories.
import { useEffect, useState } from "react";
import { PlainError } from "../api/errors";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { StorefrontRemoteRepo, type CategoryCandidate } from "./storefrontRepo";
import { DragHandle, useDragOrder } from "./dragOrder";
import { StorefrontActions } from "./storefrontStore";
import {
  CATEGORY_TEXTS, MIN_STOREFRONT_CATEGORIES, StoreCategoryRules, addCategoryText, canAddCategory, categoryCountText, productCountText,
  type StoreCategory,
} from "./storefrontRules";

function CategoryPicker({ shopId, onStore, onClose }: { shopId: string; onStore: StoreCategory[]; onClose(): void }) {
  const [all, setAll] = useState<CategoryCandidate[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const [adding, setAdding] = useState<string | null>(null);
  useEffect(() => {
    StorefrontRemoteRepo.categoryCandidates(shopId)
      .then(setAll)
      .catch((e) => setFailure(PlainError.say(e, "Couldn't load your categories")));
  }, [shopId]);
  const shown = all ? StoreCategoryRules.candidates(all, onStore, search) : [];

  const add = async (c: CategoryCandidate) => {
    setAdding(c.id);
    const ok = await StorefrontActions.addCategory(shopId, c);
    setAdding(null);
    if (ok) onClose();
  };

  return (
    <Dialog title={CATEGORY_TEXTS.pickerTitle} onDismiss={onClose} actions={<Button variant="secondary" onClick={onClose}>Close</Button>}>
      <input className="storefront-search" placeholder={CATEGORY_TEXTS.search} aria-label={CATEGORY_TEXTS.search} value={search} onChange={(e) => setSearch(e.target.value)} autoFocus />
      {failure ? <p className="storefront-error">{failure}</p> : null}
      {all && shown.length === 0 ? <p className="storefront-muted">{StoreCategoryRules.emptyPickerText(search)}</p> : null}
      <ul className="storefront-picklist">
        {shown.map((c) => (
          <li key={c.id}>
            <button type="button" disabled={adding !== null} onClick={() => void add(c)}>
              <span>{c.name}</span>
              <span className="storefront-muted">{productCountText(c.item_count)}</span>
            </button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}

export function StorefrontCategories({ shopId, categories }: { shopId: string; categories: StoreCategory[] }) {
  const [picking, setPicking] = useState(false);
  const dragRow = useDragOrder(categories.map((c) => c.category_id), (ids) => void StorefrontActions.reorderCategories(shopId, ids));
  const n = categories.length;

  return (
    <div className="storefront-categories">
      <div className="storefront-categories-head">
        <span className={n < MIN_STOREFRONT_CATEGORIES ? "storefront-warn" : "storefront-muted"}>{categoryCountText(n)}</span>
        {canAddCategory(n) ? (
          <Button variant="secondary" onClick={() => setPicking(true)}>
            {addCategoryText(n)}
          </Button>
        ) : null}
      </div>
      {n < MIN_STOREFRONT_CATEGORIES ? <p className="storefront-warn">{CATEGORY_TEXTS.belowMinimum}</p> : null}
      {n === 0 ? (
        <>
          <p>{CATEGORY_TEXTS.none}</p>
          <p className="storefront-muted">{CATEGORY_TEXTS.noneHint}</p>
        </>
      ) : (
        <>
          <ul className="storefront-rows">
            {categories.map((c, i) => (
              <li key={c.category_id} className="storefront-row" {...dragRow(i)}>
                <DragHandle label={CATEGORY_TEXTS.drag} />
                <span className="storefront-row-main">
                  <span>{c.category_name}</span>
                  <span className="storefront-muted">{productCountText(c.product_count)}</span>
                </span>
                <button type="button" className="storefront-link-button storefront-danger" onClick={() => void StorefrontActions.removeCategory(shopId, c.category_id)}>
                  {CATEGORY_TEXTS.remove}
                </button>
              </li>
            ))}
          </ul>
          <p className="storefront-muted">{CATEGORY_TEXTS.note}</p>
        </>
      )}
      {picking ? <CategoryPicker shopId={shopId} onStore={categories} onClose={() => setPicking(false)} /> : null}
    </div>
  );
}
