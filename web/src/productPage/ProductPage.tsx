// The product page: a new product, a copy of one, or an edit (with its pack prices and the conversion
// to variants). State lives in the page's store; this file only lays it out.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useShopStore } from "../identity/shopStore";
import { MarkupSuggest } from "../pricing/markupSuggest";
import { usePricingSettingsStore } from "../pricing/pricingSettingsStore";
import { PricesPanel } from "../pricing/PricesPanel";
import { FormNumbers } from "../products/formNumbers";
import { VARIANT_GROUP_LABELS, type VariantGroupType } from "../products/formTypes";
import { actingUserId } from "../staff/actingUser";
import { ProductDetailRepo } from "../products/productForEdit";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { showToast } from "../ui/toast";
import {
  BarcodeActions, CreateProductStoreActions as A, ExpiryActions, NameFieldActions, QuantityBoxes, VariantActions, quantityBox, useCreateProductStore,
  type PagePlace,
} from "./createProductStore";
import { SECTIONS, TAX_MODE_CHOICES, VARIANT_TYPES, anyMoreOptionSet, marginOf, marginText, type PageFieldName, type SectionId } from "./pageFields";
import { EXPIRY_TEXTS, type PageBatch } from "./pageForm";
import { ProductPagePickers, type Choice } from "./pagePickers";
import { ProductPhotos, ProductPhotosActions } from "../uploads";
import { ProductOnlineExpiry } from "../storefront/ProductOnlineExpiry";
import { sectionTitle } from "../app/navigation";
import "./productPage.css";

const usePlace = (): PagePlace => ({ shopId: useShopStore((s) => s.shopId), userId: actingUserId() });
const placeNow = (): PagePlace => ({ shopId: useShopStore.getState().shopId, userId: actingUserId() });

function say(out: { ok: boolean; text: string; tone: "error" | "info" }): void {
  if (out.text) showToast(out.text, out.ok || out.tone === "info" ? "info" : "error");
}

function Field({ name, label, hint, multiline, inputMode }: { name: PageFieldName; label: string; hint?: string; multiline?: boolean; inputMode?: "decimal" | "numeric" }) {
  const value = useCreateProductStore((s) => s.fields[name]);
  const error = useCreateProductStore((s) => s.fieldErrors[name]);
  const change = (v: string) => A.setField(name, v as never);
  return (
    <label className="product-page-field">
      <span>{label}</span>
      {multiline ? (
        <textarea aria-label={label} value={value} onChange={(e) => change(e.target.value)} rows={3} />
      ) : (
        <input aria-label={label} value={value} inputMode={inputMode} onChange={(e) => change(e.target.value)} aria-invalid={error ? true : undefined} />
      )}
      {hint ? <small className="product-page-hint">{hint}</small> : null}
      {error ? <span className="product-page-error">{error}</span> : null}
    </label>
  );
}

function Section({ id, children, extra }: { id: SectionId; children: ReactNode; extra?: ReactNode }) {
  const title = SECTIONS.find((s) => s.id === id)!.title;
  return (
    <section className="product-page-section" id={`section-${id}`} aria-label={title}>
      <h2>{title}</h2>
      {children}
      {extra}
    </section>
  );
}

function NameField() {
  const shopId = useShopStore((s) => s.shopId);
  const name = useCreateProductStore((s) => s.fields.name);
  const suggestions = useCreateProductStore((s) => s.catalogSuggestions);
  const status = useCreateProductStore((s) => s.nameDupeStatus);
  const error = useCreateProductStore((s) => s.fieldErrors.name);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const type = (text: string) => {
    A.setField("name", text);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => void NameFieldActions.suggest(text), 300);
  };
  return (
    <div className="product-page-field product-page-name">
      <label>
        <span>Item name</span>
        <input aria-label="Item name" value={name} onChange={(e) => type(e.target.value)} onBlur={() => void NameFieldActions.checkName(shopId)} autoComplete="off" />
      </label>
      {status === "checking" ? <small className="product-page-hint">Checking…</small> : null}
      {status === "taken" ? <span className="product-page-error">You already have an item with this name</span> : null}
      {error ? <span className="product-page-error">{error}</span> : null}
      {suggestions.length > 0 ? (
        <div className="product-page-suggestions" role="listbox" aria-label="Brenvik suggestions">
          <strong>Brenvik suggestions</strong>
          {suggestions.map((s) => (
            <button key={s.id} type="button" role="option" aria-selected={false} onMouseDown={(e) => (e.preventDefault(), NameFieldActions.pick(s))}>
              {s.name}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function PriceFields() {
  const mode = useCreateProductStore((s) => s.mode);
  const hasVariants = useCreateProductStore((s) => s.form.hasVariants);
  const { sellingPrice, cost } = useCreateProductStore((s) => s.fields);
  const settings = usePricingSettingsStore((s) => s.settings);
  const chips = MarkupSuggest.chips(FormNumbers.cost(cost) ?? 0, settings);
  const margin = mode === "edit" && hasVariants ? null : marginOf(sellingPrice, cost);
  return (
    <>
      <div className="product-page-row">
        <Field name="sellingPrice" label="Selling price" inputMode="decimal" />
        <Field name="cost" label="Cost" inputMode="decimal" hint="Used to work out your margin" />
      </div>
      {chips.length > 0 ? (
        <div className="product-page-chips" aria-label="Markups">
          {chips.map((c) => (
            <button key={c.markup} type="button" onClick={() => A.setField("sellingPrice", String(c.price))}>{c.label}</button>
          ))}
        </div>
      ) : null}
      {margin ? (
        <p className="product-page-margin">{marginText(margin)}</p>
      ) : null}
    </>
  );
}

/** An opening-stock or batch quantity as typed; what is no quantity stays, with its sentence beneath. */
function QuantityBox({ box, label, value, take }: { box: string; label: string; value: number; take(n: number): void }) {
  const text = useCreateProductStore((s) => s.quantityText[box]);
  const said = text === undefined ? null : QuantityBoxes.refusal(box);
  return (
    <>
      <input aria-label={label} inputMode="numeric" aria-invalid={said ? true : undefined} value={text ?? String(value)} onChange={(e) => QuantityBoxes.type(box, e.target.value, take)} />
      {said ? <small className="product-page-error" role="alert">{said}</small> : null}
    </>
  );
}

function Batches({ optionId, batches, variant }: { optionId: string | null; batches: PageBatch[]; variant: boolean }) {
  return (
    <div className="product-page-batches">
      <small className="product-page-hint">{variant ? "Give each quantity its own date" : "For food, drinks or medicine. Each batch gets its own date"}</small>
      {batches.map((b) => (
        <div key={b.id} className="product-page-row">
          <QuantityBox box={quantityBox.batch(optionId, b.id)} label="Batch quantity" value={b.quantity} take={(quantity) => ExpiryActions.setBatch(optionId, b.id, { quantity })} />
          <input type="date" aria-label="Expiry date" value={b.expiryDate} onChange={(e) => ExpiryActions.setBatch(optionId, b.id, { expiryDate: e.target.value })} />
          <Button variant="quiet" onClick={() => ExpiryActions.removeBatch(optionId, b.id)}>Remove</Button>
        </div>
      ))}
      <Button variant="secondary" onClick={() => ExpiryActions.addBatch(optionId)}>Add a batch</Button>
    </div>
  );
}

function Barcodes() {
  const shopId = useShopStore((s) => s.shopId);
  const barcodes = useCreateProductStore((s) => s.form.barcodes);
  const [typed, setTyped] = useState("");
  const [error, setError] = useState<string | null>(null);
  const add = () => {
    setError(BarcodeActions.add(typed));
    setTyped("");
  };
  return (
    <div className="product-page-barcodes">
      <h3>Barcodes</h3>
      <small className="product-page-hint">Up to 5 · scan, type or generate one</small>
      <ol>
        {barcodes.map((b, i) => (
          <li key={b.id} className={b.deleted ? "product-page-deleted" : undefined}>
            <span>{b.value}</span>
            {!b.deleted && i > 0 ? <Button variant="quiet" aria-label={`Move ${b.value} up`} onClick={() => BarcodeActions.move(i, i - 1)}>↑</Button> : null}
            {b.deleted ? (
              <Button variant="quiet" onClick={() => setError(BarcodeActions.restore(b.id))}>Restore</Button>
            ) : (
              <Button variant="quiet" aria-label={`Remove ${b.value}`} onClick={() => BarcodeActions.remove(b.id)}>Remove</Button>
            )}
          </li>
        ))}
      </ol>
      <div className="product-page-row">
        <input aria-label="Barcode" placeholder="Scan, type or generate it" value={typed} onChange={(e) => setTyped(e.target.value)} onKeyDown={(e) => e.key === "Enter" && (e.preventDefault(), add())} />
        <Button variant="secondary" onClick={add}>Add barcode</Button>
        <Button variant="quiet" onClick={() => void BarcodeActions.generate(shopId).then(setError)}>Generate</Button>
      </div>
      {error ? <span className="product-page-error" role="alert">{error}</span> : null}
    </div>
  );
}

function Variants() {
  const shopId = useShopStore((s) => s.shopId);
  const mode = useCreateProductStore((s) => s.mode);
  const form = useCreateProductStore((s) => s.form);
  const saved = new Set(useCreateProductStore((s) => s.editVariantIds));
  const [picking, setPicking] = useState(false);
  return (
    <>
      {form.variantGroupIds.map((gid) => {
        const g = form.variantGroupsMap[gid]!;
        return (
          <fieldset key={gid} className="product-page-group">
            <legend>{g.label}</legend>
            {g.options.map((oid) => {
              const o = form.variantOptionsMap[oid]!;
              const isSaved = saved.has(oid);
              return (
                <div key={oid} className="product-page-option" aria-label={`Variant ${o.name || "new"}`}>
                  <label className="product-page-field">
                    <span>Variant name</span>
                    <input aria-label="Variant name" placeholder="What customers see" value={o.name} onChange={(e) => VariantActions.setOption(oid, { name: e.target.value })} />
                  </label>
                  <label className="product-page-field">
                    <span>Price</span>
                    <input aria-label="Variant price" inputMode="decimal" placeholder={mode === "create" ? "Same as base" : "0"} value={o.price} onChange={(e) => VariantActions.setOption(oid, { price: e.target.value })} />
                    <small className="product-page-hint">Replaces the item price</small>
                  </label>
                  <label className="product-page-field">
                    <span>Cost</span>
                    <input aria-label="Variant cost" inputMode="decimal" value={o.cost} onChange={(e) => VariantActions.setOption(oid, { cost: e.target.value })} />
                  </label>
                  <label className="product-page-field">
                    <span>Barcode</span>
                    <input aria-label="Variant barcode" placeholder="Scan, type or generate it" value={o.barcode} onChange={(e) => VariantActions.setOption(oid, { barcode: e.target.value })} />
                  </label>
                  <Button variant="quiet" onClick={() => void BarcodeActions.generate(shopId, { optionId: oid }).then((m) => m && showToast(m, "error"))}>Generate</Button>
                  {!isSaved ? (
                    <>
                      {!o.trackExpiry ? (
                        <label className="product-page-field">
                          <span>Opening stock</span>
                          <QuantityBox box={quantityBox.variant(oid)} label="Variant opening stock" value={o.initialStock} take={(initialStock) => VariantActions.setOption(oid, { initialStock })} />
                        </label>
                      ) : null}
                      <label className="product-page-check">
                        <input type="checkbox" checked={o.trackExpiry} onChange={(e) => ExpiryActions.setTracking(oid, e.target.checked)} /> Track expiry dates
                      </label>
                      {o.trackExpiry ? <Batches optionId={oid} batches={o.batches} variant /> : null}
                    </>
                  ) : null}
                  {g.options.length > 1 && !isSaved ? <Button variant="quiet" aria-label="Remove variant" onClick={() => VariantActions.removeOption(gid, oid)}>×</Button> : null}
                </div>
              );
            })}
            <Button variant="secondary" aria-label={`Add ${g.label} option`} onClick={() => VariantActions.addOption(gid)}>+</Button>
            {mode === "create" ? <Button variant="quiet" onClick={() => VariantActions.removeGroup(gid)}>Remove group</Button> : null}
          </fieldset>
        );
      })}
      {picking ? (
        <div className="product-page-types" role="listbox" aria-label="Variant types">
          {VARIANT_TYPES.map((t) => {
            const used = form.variantGroupIds.includes(t.type);
            return (
              <button key={t.type} type="button" role="option" aria-selected={false} disabled={used} onClick={() => (VariantActions.addGroup(t.type as VariantGroupType), setPicking(false))}>
                <strong>{VARIANT_GROUP_LABELS[t.type]}</strong> <small>{used ? "Already added" : t.example}</small>
              </button>
            );
          })}
        </div>
      ) : (
        <Button variant="secondary" onClick={() => setPicking(true)}>Add variant type</Button>
      )}
    </>
  );
}

function Pick({ label, placeholder, choices, selected, onPick }: { label: string; placeholder: string; choices: Choice[]; selected: string | null; onPick(id: string): void }) {
  return (
    <label className="product-page-field">
      <span>{label}</span>
      <select value={selected ?? ""} onChange={(e) => onPick(e.target.value || (selected ?? ""))}>
        <option value="">{placeholder}</option>
        {choices.map((c) => (
          <option key={c.id} value={c.id}>{c.name}</option>
        ))}
      </select>
    </label>
  );
}

export function ProductPage({ onClose }: { onClose?: () => void }) {
  const place = usePlace();
  const s = useCreateProductStore();
  const [categories, setCategories] = useState<Choice[]>([]);
  const [brands, setBrands] = useState<Choice[]>([]);
  const [locations, setLocations] = useState<Choice[]>([]);
  const [confirmConvert, setConfirmConvert] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const create = s.mode === "create";
  const editId = create ? null : (s.editProductItem?.id ?? null);
  const photoShop = s.editShopId ?? place.shopId;

  useEffect(() => {
    let gone = false;
    ProductPhotosActions.onRecorded(A.photosRecorded);
    if (!editId || !photoShop) ProductPhotosActions.open({ shopId: photoShop, itemId: null });
    else {
      const open = (d: { images: Array<Record<string, unknown>>; video: Record<string, unknown> | null } | null) =>
        !gone && ProductPhotosActions.open({ shopId: photoShop, itemId: editId, images: d?.images ?? [], video: d?.video ?? null });
      void ProductDetailRepo.getProductForEdit(photoShop, editId).then(open, () => open(null));
    }
    return () => {
      gone = true;
      ProductPhotosActions.onRecorded(null);
    };
  }, [editId, photoShop]);

  useEffect(() => {
    if (!place.shopId) return;
    const shopId = place.shopId;
    void ProductPagePickers.categories(shopId).then(setCategories, () => setCategories([]));
    void ProductPagePickers.brands(shopId).then(setBrands, () => setBrands([]));
    void ProductPagePickers.locations(shopId).then((l) => {
      setLocations(l);
      if (!useCreateProductStore.getState().locationId && l[0]) A.setLocation(l[0].id);
    }, () => setLocations([]));
  }, [place.shopId]);

  const liveBarcodes = s.form.barcodes.filter((b) => !b.deleted).length;
  const showAll = !create || s.moreOpen || anyMoreOptionSet(s.fields, { hasVariants: s.form.hasVariants, trackExpiry: s.form.trackExpiry, liveBarcodes, hasVideo: false, categoryId: s.selectedCategoryId, brandId: s.selectedBrandId });
  const newVariant = s.form.variantGroupIds.some((g) => s.form.variantGroupsMap[g]!.options.some((o) => !s.editVariantIds.includes(o)));
  // A copy is made on the create page and is saved as a new product, so it keeps that page's title.
  const title = sectionTitle(create ? "createProduct" : "editProduct");

  if (s.isLoadingScreen) {
    return (
      <main className="screen product-page" aria-busy="true">
        <div className="product-page-skeleton" role="status" aria-label="Loading item" />
      </main>
    );
  }
  return (
    <main className="screen product-page" data-page={title}>
      <header className="product-page-head">
        <h1>{title}</h1>
        {onClose ? <Button variant="quiet" onClick={onClose}>Close</Button> : null}
      </header>
      <form className="product-page-form" onSubmit={(e) => (e.preventDefault(), setFailure(null), void A.save(placeNow()).then((o) => (say(o), setFailure(o.ok ? null : o.text))))}>
        <Section id="basic">
          <NameField />
          <ProductPhotos />
        </Section>
        <Section id="pricing">
          <PriceFields />
          {showAll ? (
            <div className="product-page-row">
              <Field name="taxRate" label="Tax rate (%)" inputMode="decimal" />
              <label className="product-page-field">
                <span>Tax mode</span>
                <select value={s.fields.taxMode} onChange={(e) => A.setField("taxMode", e.target.value as never)}>
                  {TAX_MODE_CHOICES.map((c) => (
                    <option key={c.value} value={c.value} title={c.hint}>{c.label}</option>
                  ))}
                </select>
                <small className="product-page-hint">{TAX_MODE_CHOICES.find((c) => c.value === s.fields.taxMode)?.hint}</small>
              </label>
            </div>
          ) : null}
        </Section>
        <Section id="inventory">
          {(create || newVariant) && locations.length > 0 ? (
            <Pick label="Stock location" placeholder="Pick a location" choices={locations} selected={s.locationId} onPick={(id) => A.setLocation(id || null)} />
          ) : null}
          {create && !s.form.hasVariants && !s.form.trackExpiry ? (
            <label className="product-page-field">
              <span>Opening stock</span>
              <QuantityBox box={quantityBox.stock} label="Opening stock" value={s.form.stockQuantity} take={ExpiryActions.setStock} />
              <small className="product-page-hint">Starting quantity; not logged as a purchase</small>
            </label>
          ) : null}
          {showAll ? (
            <>
              {create && !s.form.hasVariants ? (
                <>
                  <label className="product-page-check">
                    <input type="checkbox" checked={s.form.trackExpiry} onChange={(e) => ExpiryActions.setTracking(null, e.target.checked)} /> Track expiry dates
                  </label>
                  {s.form.trackExpiry ? <Batches optionId={null} batches={s.form.expiryBatches} variant={false} /> : null}
                </>
              ) : null}
              <Field name="lowStockAlert" label="Low stock alert" inputMode="numeric" />
              {editId && photoShop ? <ProductOnlineExpiry shopId={photoShop} itemId={editId} /> : null}
              <Barcodes />
            </>
          ) : null}
        </Section>
        {showAll ? (
          <>
            <Section id="variants">
              <Variants />
              {!create && !s.form.hasVariants ? (
                <Button variant="secondary" busy={s.isConverting} onClick={() => setConfirmConvert(true)}>Convert to variants</Button>
              ) : null}
            </Section>
            <Section id="organisation">
              <div className="product-page-row">
                {create ? <Pick label="Category" placeholder="Pick a category" choices={categories} selected={s.selectedCategoryId} onPick={A.toggleCategory} /> : null}
                <Pick label="Brand" placeholder="Pick a brand" choices={brands} selected={s.selectedBrandId} onPick={A.toggleBrand} />
              </div>
              <Field name="description" label="Description" multiline />
              <Field name="specs" label="Specs" multiline />
              <Field name="notes" label="Notes" multiline />
            </Section>
          </>
        ) : (
          <button type="button" className="product-page-more" aria-label="More options" onClick={A.openMore}>
            <strong>More options</strong>
            <small>Variants, expiry, tax, barcodes, category and notes</small>
          </button>
        )}
        <footer className="product-page-actions">
          {failure ? <span className="product-page-error" role="alert">{failure}</span> : null}
          {create ? <Button variant="quiet" onClick={() => A.clearForm(placeNow())}>Clear form</Button> : null}
          <Button type="submit" busy={s.isSubmitting}>{s.isSubmitting ? "Saving…" : "Save item"}</Button>
        </footer>
      </form>
      {!create && s.editProductItem && s.editShopId ? (
        <PricesPanel
          key={s.editProductItem.id}
          shopId={s.editShopId}
          itemId={s.editProductItem.id}
          productName={s.editProductItem.name}
          variants={s.editVariantIds.map((id) => ({ id, name: s.form.variantOptionsMap[id]?.name ?? "" }))}
        />
      ) : null}
      {s.expiryConfirm ? (
        <Dialog
          title={EXPIRY_TEXTS.removeTitle}
          onDismiss={ExpiryActions.cancelRemove}
          actions={
            <>
              <Button variant="secondary" onClick={ExpiryActions.cancelRemove}>Cancel</Button>
              <Button variant="danger" onClick={ExpiryActions.confirmRemove}>{EXPIRY_TEXTS.remove}</Button>
            </>
          }
        >
          <p>{s.expiryConfirm.optionId ? EXPIRY_TEXTS.removeVariant : EXPIRY_TEXTS.removeItem}</p>
        </Dialog>
      ) : null}
      {confirmConvert ? (
        <Dialog
          title={`Convert “${s.editProductItem?.name ?? ""}” to variants?`}
          onDismiss={() => setConfirmConvert(false)}
          actions={
            <>
              <Button variant="secondary" onClick={() => setConfirmConvert(false)}>Cancel</Button>
              <Button variant="danger" busy={s.isConverting} onClick={() => void A.convertToVariants(placeNow()).then((o) => (setConfirmConvert(false), say(o)))}>
                {s.isConverting ? "Converting…" : "Convert"}
              </Button>
            </>
          }
        >
          <p>This can't be undone. Stock goes to zero at every location (it's kept in stock history); add quantities again once the variants are set up.</p>
        </Dialog>
      ) : null}
    </main>
  );
}
