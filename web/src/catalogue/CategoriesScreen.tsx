// The `categories` section: categories with their product counts (kept in the persistent cache);
// adding, renaming, deleting one, its products, and organising. The list changes at once and is put
// back when the operation fails.
import { useEffect, useState } from "react";
import { useShopMasks } from "../app/useSectionAccess";
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { CategoryCountsCache } from "./catalogueCache";
import { CatalogueOffers } from "./catalogueOffers";
import { CategoriesLocalRepo, CategoryMutationsRepo, type Actor, type CategoryCount } from "./categoryRepo";
import { CategoryNameCheck } from "./categoryRules";
import { failureText } from "./failureText";
import { OrganiseReview } from "./OrganiseReview";
import { ProductPicker, type PickerSource } from "./ProductPicker";
import "./catalogue.css";
import { cutToCharacters } from "../ui/characters";

export function CategoriesScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const [rows, setShown] = useState<CategoryCount[]>([]);
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<{ id: string; name: string } | null>(null);
  const [deleting, setDeleting] = useState<CategoryCount | null>(null);
  const [picking, setPicking] = useState<CategoryCount | null>(null);
  const [organising, setOrganising] = useState(false);
  const may = CatalogueOffers.categories(useShopMasks());
  const load = (refresh: boolean) => shopId && void CategoryCountsCache.get(shopId, refresh).then(setShown).catch((e) => showToast(failureText(e), "error"));
  useEffect(() => void load(false), [shopId]);
  useLocalDbRefresh({ item_categories: () => load(true), item_category_lists: () => load(true) });
  if (!shopId) return null;
  const setRows = (next: CategoryCount[]) => (setShown(next), void CategoryCountsCache.put(shopId, next));
  const moved = (id: string) => (delta: number) => setShown((now) => {
    const next = now.map((r) => (r.id === id ? { ...r, count: Math.max(0, r.count + delta) } : r));
    void CategoryCountsCache.put(shopId, next);
    return next;
  });
  const pickerOf = (cat: CategoryCount): PickerSource => ({
    what: "category",
    mayChange: may.assign,
    list: (inside, o) => (inside ? CategoriesLocalRepo.getItemsInCategory : CategoriesLocalRepo.getItemsNotInCategory)(shopId, cat.id, o),
    add: (ids) => CategoryMutationsRepo.addProducts(actor(), cat.id, ids),
    remove: (ids) => CategoryMutationsRepo.removeProducts(actor(), cat.id, ids),
  });
  const actor = (): Actor => ({ shopId, userId: actingUserId() ?? "" });
  const before = rows;

  const add = async () => {
    const c = CategoryNameCheck.check(name, rows);
    if (!c.ok) return showToast(c.message, "error");
    try {
      const made = await CategoryMutationsRepo.add(actor(), c.name);
      setRows([...rows, { id: made.id, name: made.name, count: 0 }].sort((a, b) => a.name.localeCompare(b.name)));
      setName("");
      showToast(`"${made.name}" added`);
    } catch {
      showToast("Couldn't add the category", "error");
    }
  };
  const rename = async () => {
    if (!renaming) return;
    const current = rows.find((r) => r.id === renaming.id) ?? null;
    const c = CategoryNameCheck.check(renaming.name, rows, current);
    if (!c.ok) return showToast(c.message, "error");
    setRenaming(null);
    if (c.unchanged) return;
    setRows(rows.map((r) => (r.id === renaming.id ? { ...r, name: c.name } : r)));
    try {
      await CategoryMutationsRepo.rename(actor(), renaming.id, c.name);
      showToast(`Renamed to "${c.name}"`);
    } catch {
      setRows(before);
      showToast("Couldn't rename the category", "error");
    }
  };
  const remove = async (cat: CategoryCount) => {
    setDeleting(null);
    setRows(rows.filter((r) => r.id !== cat.id));
    try {
      await CategoryMutationsRepo.delete(actor(), cat.id);
      showToast("Category deleted successfully");
    } catch (e) {
      setRows(before);
      showToast(failureText(e), "error");
    }
  };

  return (
    <main className="screen catalogue-screen" data-page="Categories">
      <header className="catalogue-head">
        <h1>Categories</h1>
        {may.add ? (
          <>
            <input aria-label="New category" placeholder="New category" value={name} onChange={(e) => setName(cutToCharacters(e.target.value, 80))} onKeyDown={(e) => e.key === "Enter" && void add()} />
            <Button onClick={() => void add()}>Add category</Button>
          </>
        ) : null}
        {may.organise ? <Button variant="secondary" onClick={() => setOrganising(true)}>Organise</Button> : null}
      </header>
      <table className="catalogue-table">
        <thead><tr><th>Name</th><th>Products</th><th aria-label="Actions" /></tr></thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id} data-category-id={r.id}>
              <td>{renaming?.id === r.id ? (
                <input aria-label="Category name" autoFocus value={renaming.name} onChange={(e) => setRenaming({ id: r.id, name: e.target.value })} onKeyDown={(e) => e.key === "Enter" && void rename()} onBlur={() => void rename()} />
              ) : <span className="ui-clip">{r.name}</span>}</td>
              <td>{r.count}</td>
              <td>
                <Button variant="quiet" onClick={() => setPicking(r)}>Products</Button>
                {may.rename ? <Button variant="quiet" onClick={() => setRenaming({ id: r.id, name: r.name })}>Rename</Button> : null}
                {may.delete ? <Button variant="danger" onClick={() => setDeleting(r)}>Delete</Button> : null}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {picking ? <ProductPicker title={picking.name} source={pickerOf(picking)} onMoved={moved(picking.id)} onClose={() => setPicking(null)} /> : null}
      {organising ? <OrganiseReview shopId={shopId} onClose={() => setOrganising(false)} reread={() => load(true)} /> : null}
      {deleting ? (
        <Dialog title={`Delete "${deleting.name}"?`} onDismiss={() => setDeleting(null)}
          actions={<><Button variant="secondary" onClick={() => setDeleting(null)}>Cancel</Button><Button variant="danger" onClick={() => void remove(deleting)}>Delete</Button></>}>
          <p>This will permanently delete the category. Items in the category will not be deleted.</p>
        </Dialog>
      ) : null}
    </main>
  );
}
