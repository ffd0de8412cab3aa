// The opened product's panel: the row's own figures at once, then its detail (variants, stock per
// location, the last 30 days, recent movements) read for the chosen location.
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import type { Masks } from "../app/navigation";
import { useSectionAccess } from "../app/useSectionAccess";
import { ProductAsk } from "../requests/productAsk";
import { useAsksStore } from "../requests/asksStore";
import { ASKS_COPY } from "../requests/askRules";
import { Helpers } from "../selling/money";
import { ProductStock } from "../stock/ProductStock";
import { PricesPanel } from "../pricing/PricesPanel";
import { useSeesCosts } from "../staff/costRights";
import { Button } from "../ui/Button";
import { ItemStatusActions, VariantStatusButton, type StatusPatches } from "./ItemStatusActions";
import { ProductExtrasRepo, type ProductExtraDetails } from "./productExtrasRepo";
import { productPageAddress } from "./productsScreenRules";
import { stockStatus, type ProductListRow } from "./productListRepo";

const money = (v: number | null) => (v == null ? "—" : Helpers.currencyFormat(v));

export function priceText(r: ProductListRow): string {
  if (r.priceMin != null && r.priceMax != null && r.priceMin !== r.priceMax) return `${money(r.priceMin)} – ${money(r.priceMax)}`;
  return money(r.price);
}

/** Edit and Duplicate open the product page; the caller shows them to those who may create products. */
export function ProductPageLinks({ row, labelled = false }: { row: ProductListRow; labelled?: boolean }) {
  const navigate = useNavigate();
  const label = (words: string) => (labelled ? `${words} ${row.name}` : undefined);
  const go = (to: string) => (e: { stopPropagation(): void }) => (e.stopPropagation(), void navigate(to));
  return (
    <>
      <Button variant="quiet" aria-label={label("Edit")} onClick={go(productPageAddress("edit", row.id))}>Edit</Button>
      <Button variant="quiet" aria-label={label("Duplicate")} onClick={go(productPageAddress("duplicate", row.id))}>Duplicate</Button>
    </>
  );
}

export function ProductDetailPanel({ row, shopId, locationId, masks, patches, onClose }: {
  row: ProductListRow;
  shopId: string;
  locationId: string | null;
  masks: Masks | null;
  patches: Omit<StatusPatches, "patchVariant">;
  onClose(): void;
}) {
  const [extra, setExtra] = useState<ProductExtraDetails | null>(null);
  const [pricesOpen, setPricesOpen] = useState(false);
  const [version, setVersion] = useState(0);
  const canAsk = useAsksStore((s) => s.personId !== null);
  const mayEdit = useSectionAccess("editProduct") === "open";
  const seesCosts = useSeesCosts();
  const statusPatches: StatusPatches = {
    patchRow: patches.patchRow,
    patchVariant: (id, isActive) => setExtra((d) => (d ? { ...d, variants: d.variants.map((v) => (v.id === id ? { ...v, isActive } : v)) } : d)),
    reload: () => (patches.reload(), setVersion((n) => n + 1)),
  };
  useEffect(() => {
    let live = true;
    setExtra(null);
    ProductExtrasRepo.getProductExtraDetails(shopId, row.id, locationId)
      .then((d) => live && setExtra(d))
      .catch(() => live && setExtra(null));
    return () => {
      live = false;
    };
  }, [shopId, row.id, locationId, version]);
  const status = stockStatus(row);
  return (
    <aside className="catalogue-panel" aria-label="Product detail">
      <h2 className="ui-clip-5">{row.name}</h2>
      <p>{row.sku ?? "No barcode"}</p>
      <div className="catalogue-panel-actions">
        {mayEdit ? <ProductPageLinks row={row} /> : null}
        {canAsk ? <Button variant="quiet" onClick={() => ProductAsk.open(row)}>{ASKS_COPY.requestMenu}</Button> : null}
      </div>
      <ItemStatusActions row={row} shopId={shopId} masks={masks} patches={statusPatches} />
      {/* A product with variants is priced per variant, so its prices wait for the variants. */}
      <Button variant="secondary" disabled={row.variantCount > 0 && !extra} onClick={() => setPricesOpen(true)}>Prices</Button>
      <dl>
        <dt>Price</dt><dd>{priceText(row)}</dd>
        {seesCosts ? <><dt>Cost</dt><dd>{money(row.cost)}</dd></> : null}
        <dt>Stock</dt><dd className={`catalogue-stock-${status}`}>{row.stock}</dd>
        <dt>Category</dt><dd>{row.categoryName ?? "—"}</dd>
        <dt>Brand</dt><dd>{extra?.brandName ?? "—"}</dd>
        <dt>Status</dt><dd>{row.status === "active" ? "Active" : "Archived"}</dd>
        <dt>Sold (30d)</dt><dd>{extra ? extra.sold30d : "…"}</dd>
        <dt>Revenue (30d)</dt><dd>{extra ? money(extra.revenue30d) : "…"}</dd>
        <dt>Sold (all time)</dt><dd>{row.soldAllTime}</dd>
        <dt>Revenue (all time)</dt><dd>{money(row.revenueAllTime)}</dd>
        {seesCosts ? <><dt>Profit (all time)</dt><dd>{money(row.profitAllTime)}</dd></> : null}
      </dl>
      {extra && extra.variants.length > 0 ? (
        <section aria-label="Variants">
          <h3>Variants</h3>
          <ul className="catalogue-panel-list">
            {extra.variants.map((v) => (
              <li key={v.id} className={v.isActive ? undefined : "catalogue-muted"}>
                <span>{v.name}</span> <span>{money(v.price)}</span> <span>{v.stock}</span>
                <VariantStatusButton row={row} variant={v} shopId={shopId} masks={masks} patches={statusPatches} />
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {extra && extra.stockByLocation.length > 0 ? (
        <section aria-label="Stock per location">
          <h3>Stock per location</h3>
          <ul className="catalogue-panel-list">
            {extra.stockByLocation.map((l) => (
              <li key={l.locationId}><span>{l.locationName || "—"}</span> <span>{l.quantity}</span></li>
            ))}
          </ul>
        </section>
      ) : null}
      <ProductStock itemId={row.id} />
      <Button variant="secondary" onClick={onClose}>Close</Button>
      {pricesOpen ? (
        <PricesPanel shopId={shopId} itemId={row.id} productName={row.name} variants={(extra?.variants ?? []).map((v) => ({ id: v.id, name: v.name }))} onClose={() => setPricesOpen(false)} />
      ) : null}
    </aside>
  );
}
