// The `brands` section: brands by name with their product counts, twenty to a page; adding, editing
// and deleting one, and its products. The list changes at once and is put back when the operation
// fails; the kept brand list follows an add, an edit or a delete.
import { useEffect, useState } from "react";
import { useShopMasks } from "../app/useSectionAccess";
import { useShopStore } from "../identity/shopStore";
import { actingUserId } from "../staff/actingUser";
import { useLocalDbRefresh } from "../sync/useLocalDbRefresh";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import { BrandsMutationsRepo, BrandsScreenLocalRepo, type BrandCount } from "./brandRepo";
import { BRAND_PAGE_SIZE, brandFailureText, brandSavedText, NameAndDescriptionSchema } from "./brandRules";
import { BrandListCache } from "./catalogueCache";
import { CatalogueOffers } from "./catalogueOffers";
import type { Actor } from "./categoryRepo";
import { failureText } from "./failureText";
import { ProductPicker, type PickerSource } from "./ProductPicker";
import "./catalogue.css";
import { PlainError } from "../api/errors";

type Editing = { id: string | null; name: string; description: string };

export function BrandsScreen() {
  const shopId = useShopStore((s) => s.shopId);
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<BrandCount[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [deleting, setDeleting] = useState<BrandCount | null>(null);
  const [picking, setPicking] = useState<BrandCount | null>(null);
  const may = CatalogueOffers.brands(useShopMasks());
  const load = () =>
    shopId &&
    void BrandsScreenLocalRepo.getBrands(shopId, BRAND_PAGE_SIZE + 1, (page - 1) * BRAND_PAGE_SIZE)
      .then((r) => (setRows(r.slice(0, BRAND_PAGE_SIZE)), setHasMore(r.length > BRAND_PAGE_SIZE)))
      .catch((e) => showToast(failureText(e), "error"));
  useEffect(() => void load(), [shopId, page]);
  useLocalDbRefresh({ item_brands: load, inventory: load });
  if (!shopId) return null;
  const actor = (): Actor => ({ shopId, userId: actingUserId() ?? "" });
  const before = rows;
  const moved = (id: string) => (delta: number) => setRows((now) => now.map((r) => (r.id === id ? { ...r, count: Math.max(0, r.count + delta) } : r)));
  const pickerOf = (b: BrandCount): PickerSource => ({
    what: "brand",
    mayChange: may.assign,
    list: (inside, o) => BrandsScreenLocalRepo.getProducts(shopId, b.id, inside, o),
    add: (ids) => BrandsMutationsRepo.addProducts(actor(), b.id, ids),
    remove: (ids) => BrandsMutationsRepo.removeProducts(actor(), ids),
  });

  const save = async (e: Editing) => {
    const editingOne = e.id !== null;
    const c = NameAndDescriptionSchema.check(e.name, e.description);
    if (!c.ok) return showToast(brandFailureText(editingOne, c.message), "error");
    setEditing(null);
    try {
      if (e.id) {
        setRows(rows.map((r) => (r.id === e.id ? { ...r, name: c.name, description: c.description } : r)));
        await BrandsMutationsRepo.edit(actor(), e.id, { name: c.name, description: c.description });
        await BrandListCache.put(shopId, { id: e.id, name: c.name, description: c.description });
      } else {
        const made = await BrandsMutationsRepo.add(actor(), { name: c.name, description: c.description });
        setRows([...rows, made].sort((a, b) => a.name.localeCompare(b.name)));
        await BrandListCache.put(shopId, { id: made.id, name: made.name, description: made.description });
      }
      showToast(brandSavedText(c.name, editingOne));
    } catch (err) {
      setRows(before);
      showToast(brandFailureText(editingOne, err instanceof Error ? PlainError.words(err) : null), "error");
    }
  };
  const remove = async (b: BrandCount) => {
    setDeleting(null);
    setRows(rows.filter((r) => r.id !== b.id));
    try {
      await BrandsMutationsRepo.delete(actor(), b.id);
      await BrandListCache.drop(shopId, b.id);
      showToast("Brand deleted");
    } catch (e) {
      setRows(before);
      showToast(failureText(e), "error");
    }
  };

  return (
    <main className="screen catalogue-screen" data-page="Brands">
      <header className="catalogue-head">
        <h1>Brands</h1>
        {may.add ? <Button onClick={() => setEditing({ id: null, name: "", description: "" })}>Add brand</Button> : null}
      </header>
      <table className="catalogue-table">
        <thead><tr><th>Name</th><th>Note</th><th>Products</th><th aria-label="Actions" /></tr></thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.id} data-brand-id={r.id}>
              <td><span className="ui-clip">{r.name}</span></td>
              <td>{r.description ?? ""}</td>
              <td>{r.count}</td>
              <td>
                <Button variant="quiet" onClick={() => setPicking(r)}>Products</Button>
                {may.edit ? <Button variant="quiet" onClick={() => setEditing({ id: r.id, name: r.name, description: r.description ?? "" })}>Edit</Button> : null}
                {may.delete ? <Button variant="danger" onClick={() => setDeleting(r)}>Delete</Button> : null}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="catalogue-pages">
        <Button variant="secondary" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>Previous</Button>
        <span>Page {page}</span>
        <Button variant="secondary" disabled={!hasMore} onClick={() => setPage((p) => p + 1)}>Next</Button>
      </div>
      {editing ? (
        <Dialog title={editing.id ? "Edit brand" : "Add brand"} onDismiss={() => setEditing(null)}
          actions={<><Button variant="secondary" onClick={() => setEditing(null)}>Cancel</Button><Button onClick={() => void save(editing)}>Save</Button></>}>
          <label>Name <input aria-label="Brand name" value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} /></label>
          <label>Note <textarea aria-label="Brand note" value={editing.description} onChange={(e) => setEditing({ ...editing, description: e.target.value })} /></label>
        </Dialog>
      ) : null}
      {picking ? <ProductPicker title={picking.name} source={pickerOf(picking)} onMoved={moved(picking.id)} onClose={() => setPicking(null)} /> : null}
      {deleting ? (
        <Dialog title={`Delete "${deleting.name}"?`} onDismiss={() => setDeleting(null)}
          actions={<><Button variant="secondary" onClick={() => setDeleting(null)}>Cancel</Button><Button variant="danger" onClick={() => void remove(deleting)}>Delete</Button></>}>
          <p>This will permanently delete the brand and unassign it from all linked items. Items themselves will not be deleted.</p>
        </Dialog>
      ) : null}
    </main>
  );
}
