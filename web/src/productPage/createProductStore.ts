// The product page's state holder: create, edit, duplicate and conversion to variants, with the typed
// fields, the page's own state and the unsaved-product cache. Page thread only; one instance, reset
// with the session. A new product's id is drawn once and kept across failed saves, so that a save
// retried after a lost answer writes the same product instead of a second one.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { create } from "zustand";
import { AppError } from "../api/errors";
import { isWebRuntime } from "../db/repo/conventions";
import { catalogSuggestions as localCatalogSuggestions } from "../db/search";
import { ApiClient } from "../api/client";
import { log } from "../log";
import { BarcodeForm } from "../products/barcodeForm";
import { toEditArgs } from "../products/editArgs";
import { ProductFormLookups } from "../products/formLookups";
import { ProductFormIds, type ProductFormValues, type VariantGroupType } from "../products/formTypes";
import { ProductFormValidate } from "../products/formValidate";
import { ProductFormFlows } from "../products/productFlows";
import { ProductDetailRepo, fromEditData } from "../products/productForEdit";
import { ProductMutationsRepo } from "../products/productMutations";
import { ProductStatusMutationsRepo } from "../products/productStatus";
import { registerStoreReset } from "../state/resets";
import { ProductPhotosActions } from "../uploads";
import { FormCache, toCached } from "./formCache";
import { DEFAULT_FORM_VALUES, checkFields, itemSchema, type FieldErrors, type PageFieldName, type PageFields } from "./pageFields";
import { pageFailure, type PageFailure } from "./pageFailures";
import * as Rules from "./pageForm";
import type { PageBatch, PageForm } from "./pageForm";

export type NameDupeStatus = "idle" | "checking" | "taken" | "available";
export type PageMode = "create" | "edit";

export interface CreateProductState {
  mode: PageMode;
  fields: PageFields;
  fieldErrors: FieldErrors;
  form: PageForm;
  selectedCategoryId: string | null;
  selectedBrandId: string | null;
  catalogSuggestions: Array<{ id: string; name: string }>;
  nameDupeStatus: NameDupeStatus;
  isSubmitting: boolean;
  createItemId: string | null;
  isConverting: boolean;
  canonicalProductId: string | null;
  locationId: string | null;
  /** Create mode: the extra sections opened with "More options" or by a failed save. */
  moreOpen: boolean;
  /** The page was opened as a copy of `duplicateOf`. */
  duplicateOf: string | null;
  editProductItem: { id: string; name: string } | null;
  editVariantIds: string[];
  editShopId: string | null;
  editOriginalValues: ProductFormValues | null;
  isLoadingScreen: boolean;
  /** The expiry switch waiting for the person's yes: the product (null) or a variant's id. */
  expiryConfirm: { optionId: string | null } | null;
  /**
   * The opening-stock and batch quantity boxes as typed while they are not the form's numbers, by
   * `quantityBox` key; one refused beside its box holds the save back.
   */
  quantityText: Record<string, string>;
}

const initial = (): CreateProductState => ({
  mode: "create", fields: { ...DEFAULT_FORM_VALUES }, fieldErrors: {}, form: Rules.emptyPageForm(), selectedCategoryId: null, selectedBrandId: null,
  catalogSuggestions: [], nameDupeStatus: "idle", isSubmitting: false, createItemId: null, isConverting: false, canonicalProductId: null,
  locationId: null, moreOpen: false, duplicateOf: null, editProductItem: null, editVariantIds: [], editShopId: null, editOriginalValues: null,
  isLoadingScreen: false, expiryConfirm: null, quantityText: {},
});

export const useCreateProductStore = create<CreateProductState>(() => initial());
registerStoreReset(() => useCreateProductStore.setState(initial()));

const get = () => useCreateProductStore.getState();
const set = (p: Partial<CreateProductState>) => useCreateProductStore.setState(p);
const setForm = (f: (form: PageForm) => PageForm) => set({ form: f(get().form) });

/** Who saves: the page asks at each save, so a selling turn that started meanwhile is honoured. */
export interface PagePlace {
  shopId: string | null;
  userId: string | null;
}

export interface SaveOutcome extends PageFailure {
  ok: boolean;
}

// Set right after a create or "Clear form": the page's next departure leaves no cache behind.
let skipNextCache = false;

const today = (): string => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

function values(s: CreateProductState = get()): ProductFormValues {
  const categories = s.mode === "edit" ? (s.editOriginalValues?.categoryIds ?? []) : s.selectedCategoryId ? [s.selectedCategoryId] : [];
  return Rules.toFormValues(s.fields, s.form, categories, s.selectedBrandId, s.mode === "edit" ? (s.editOriginalValues?.images ?? []) : []);
}

/** The page's field checks, then the product rules; the first issue fails the save. */
async function checked(shopId: string, mode: PageMode): Promise<ProductFormValues> {
  const s = get();
  // A quantity box holding what is no quantity: never saved as some other number.
  const typed = QuantityBoxes.firstRefusal();
  if (typed) throw new AppError(typed, "INVALID_PRODUCT_FORM");
  const errors = checkFields(s.fields);
  const firstField = Object.values(errors)[0];
  if (firstField) {
    set({ fieldErrors: errors, moreOpen: true });
    throw new AppError(firstField, "INVALID_PRODUCT_FORM");
  }
  const v = values(s);
  const itemId = mode === "edit" ? (s.editProductItem?.id ?? null) : null;
  const takenBarcodes = await ProductFormLookups.barcodesTaken(shopId, Rules.codesOnForm(s.form), itemId);
  const issue = ProductFormValidate.first(v, { mode, nameTaken: s.nameDupeStatus === "taken", takenBarcodes, existingVariantIds: s.editVariantIds });
  if (issue) throw new AppError(issue.message, "INVALID_PRODUCT_FORM");
  return v;
}

async function saveNew(place: PagePlace): Promise<SaveOutcome> {
  const { shopId, userId } = place;
  if (!shopId || !userId) throw new AppError("Shop or user not found", "MISSING_ARGUMENT");
  const v = await checked(shopId, "create");
  const locationId = get().locationId;
  if (!locationId) throw new AppError("Shop location not found", "MISSING_ARGUMENT");
  let itemId = get().createItemId;
  if (!itemId) set({ createItemId: (itemId = ProductFormIds.next()) });
  // The photos' files are stored under the product's id before the product that names them is written.
  const assets = await ProductPhotosActions.uploadForCreate(shopId, itemId);
  await ProductFormFlows.create(v, itemId, { shopId, locationId, userId }, assets);
  ProductPhotosActions.open({ shopId, itemId: null });
  FormCache.remove(userId, shopId);
  skipNextCache = true;
  const { locationId: keep } = get();
  useCreateProductStore.setState({ ...initial(), locationId: keep });
  return { ok: true, text: "Product created successfully", tone: "info" };
}

export type SavedListener = (saved: { itemId: string; before: ProductFormValues; after: ProductFormValues }) => void;
const savedListeners = new Set<SavedListener>();

async function saveEdit(place: PagePlace): Promise<SaveOutcome> {
  const s = get();
  if (!s.editProductItem) throw new AppError("Edit product item not found", "MISSING_ARGUMENT");
  if (!s.editShopId) throw new AppError("Edit shop id not found", "MISSING_ARGUMENT");
  if (!s.editOriginalValues || !place.userId) throw new AppError("Edit product not loaded", "MISSING_ARGUMENT");
  if (!s.locationId) throw new AppError("Shop location not found", "MISSING_ARGUMENT");
  const after = await checked(s.editShopId, "edit");
  const before = s.editOriginalValues;
  const changes = toEditArgs(before, after, { itemId: s.editProductItem.id, shopId: s.editShopId, locationId: s.locationId, userId: place.userId });
  if (!changes.args) throw new AppError("No changes to submit.", "NO_CHANGES_TO_SUBMIT");
  const a = changes.args;
  const saved = a.p_item || a.p_prices || a.p_variants || a.p_barcodes || a.p_assets ? await ProductMutationsRepo.edit(a) : { id: a.p_item_id, failed: [] };
  let text = `Saved: ${changes.summary.join(", ")}`;
  if (saved.failed.includes("photos")) text += ". Photos didn't save. Try again when you're online.";
  // The saved product, read back, becomes the new "before": new barcodes and variants now have their
  // rows' ids, and saved options can no longer be dropped.
  const again = await load(s.editShopId, s.editProductItem.id);
  const next = again ?? { ...Rules.fromFormValues(after), values: after, name: after.name.trim() };
  set({
    fields: next.fields, form: next.form, editOriginalValues: next.values, editProductItem: { ...s.editProductItem, name: next.name },
    editVariantIds: Object.keys(next.values.variants), selectedBrandId: next.values.brandId, fieldErrors: {},
  });
  for (const l of savedListeners) l({ itemId: s.editProductItem.id, before, after });
  return { ok: true, text, tone: "info" };
}

async function load(shopId: string, itemId: string): Promise<{ fields: PageFields; form: PageForm; values: ProductFormValues; name: string } | null> {
  try {
    const data = await ProductDetailRepo.getProductForEdit(shopId, itemId);
    if (!data) return null;
    const { values: v } = fromEditData(data);
    return { ...Rules.fromFormValues(v), values: v, name: v.name };
  } catch (e) {
    log.error("Product not loaded for the product page", e);
    return null;
  }
}

let suggestionSeq = 0;

export const CreateProductStoreActions = {
  /** Opens the create page; a plain create restores the cached unsaved product. */
  async openCreate(place: PagePlace, duplicateId: string | null = null): Promise<void> {
    const locationId = get().locationId;
    useCreateProductStore.setState({ ...initial(), locationId, duplicateOf: duplicateId });
    skipNextCache = false;
    if (duplicateId) {
      if (!place.shopId) return;
      set({ isLoadingScreen: true });
      const loaded = await load(place.shopId, duplicateId);
      if (get().duplicateOf !== duplicateId) return;
      if (!loaded) return set({ isLoadingScreen: false });
      const copy = Rules.duplicateOf(loaded, () => ProductFormIds.next());
      set({ ...copy, selectedBrandId: loaded.values.brandId, selectedCategoryId: null, isLoadingScreen: false, moreOpen: true });
      return;
    }
    if (!place.shopId || !place.userId) return;
    const cached = FormCache.load(place.userId, place.shopId);
    if (!cached) return;
    set({
      fields: { ...DEFAULT_FORM_VALUES, ...cached.fields },
      form: {
        barcodes: cached.barcodes.map((b) => ({ ...b, deleted: false, hasChanged: true, loaded: false })), hasVariants: cached.hasVariants,
        stockQuantity: cached.stockQuantity, trackExpiry: cached.trackExpiry, expiryBatches: cached.expiryBatches,
        variantGroupIds: cached.variantGroupIds, variantGroupsMap: cached.variantGroupsMap, variantOptionsMap: cached.variantOptionsMap,
      },
      selectedBrandId: cached.selectedBrandId, selectedCategoryId: cached.selectedCategoryId,
    });
  },

  /** Leaving the create page keeps the typed product, unless it was just created or cleared. */
  leaveCreate(place: PagePlace): void {
    const s = get();
    if (s.mode !== "create") return;
    if (!skipNextCache && !s.duplicateOf && place.userId && place.shopId) FormCache.save(place.userId, place.shopId, toCached(s.fields, s.form, s.selectedCategoryId, s.selectedBrandId));
    skipNextCache = false;
    // Picked photos are sent again under the next id drawn, so a page left behind never keeps its id.
    set({ createItemId: null });
  },

  clearForm(place: PagePlace): void {
    if (place.userId && place.shopId) FormCache.remove(place.userId, place.shopId);
    ProductPhotosActions.open({ shopId: place.shopId, itemId: null });
    skipNextCache = true;
    const { locationId } = get();
    useCreateProductStore.setState({ ...initial(), locationId });
  },

  async openEdit(shopId: string, itemId: string): Promise<boolean> {
    const { locationId } = get();
    useCreateProductStore.setState({ ...initial(), mode: "edit", locationId, isLoadingScreen: true, editShopId: shopId });
    const loaded = await load(shopId, itemId);
    if (get().editShopId !== shopId) return false;
    if (!loaded) {
      set({ isLoadingScreen: false });
      return false;
    }
    set({
      fields: loaded.fields, form: loaded.form, editOriginalValues: loaded.values, editProductItem: { id: itemId, name: loaded.name },
      editVariantIds: Object.keys(loaded.values.variants), selectedBrandId: loaded.values.brandId, isLoadingScreen: false, moreOpen: true,
    });
    return true;
  },

  setLocation: (locationId: string | null) => set({ locationId }),
  openMore: () => set({ moreOpen: true }),

  setField<K extends PageFieldName>(name: K, value: PageFields[K]): void {
    const fields = { ...get().fields, [name]: value };
    const issue = itemSchema[name](value);
    const fieldErrors = { ...get().fieldErrors };
    if (issue) fieldErrors[name] = issue;
    else delete fieldErrors[name];
    set({ fields, fieldErrors, ...(name === "name" ? { nameDupeStatus: "idle" as const, canonicalProductId: null } : {}) });
  },

  async save(place: PagePlace): Promise<SaveOutcome> {
    if (get().isSubmitting) return { ok: false, text: "", tone: "info" };
    set({ isSubmitting: true });
    skipNextCache = true;
    try {
      return get().mode === "edit" ? await saveEdit(place) : await saveNew(place);
    } catch (e) {
      skipNextCache = false;
      return { ok: false, ...pageFailure(e) };
    } finally {
      set({ isSubmitting: false });
    }
  },

  async convertToVariants(place: PagePlace): Promise<SaveOutcome> {
    const s = get();
    if (!s.editProductItem || !s.editShopId) return { ok: false, ...pageFailure(new AppError("Edit product item not found", "MISSING_ARGUMENT")) };
    set({ isConverting: true });
    try {
      await ProductStatusMutationsRepo.convertToVariants({ shopId: s.editShopId, itemId: s.editProductItem.id, userId: place.userId });
      await CreateProductStoreActions.openEdit(s.editShopId, s.editProductItem.id);
      // The server has converted it; the till's copy of the row may arrive a moment later.
      set({ form: { ...get().form, hasVariants: true } });
      return { ok: true, text: "Converted to variants. Add your first variant to get started.", tone: "info" };
    } catch (e) {
      const say = pageFailure(e);
      return { ok: false, text: say.text || "Failed to convert item. Please try again.", tone: "error" };
    } finally {
      set({ isConverting: false });
    }
  },

  /** Choosing the selected one again clears it. */
  toggleCategory: (id: string) => set({ selectedCategoryId: get().selectedCategoryId === id ? null : id }),
  toggleBrand: (id: string) => set({ selectedBrandId: get().selectedBrandId === id ? null : id }),

  /** Photos recorded on the saved product at once: they are the "before" of the next save. */
  photosRecorded(imageIds: readonly string[]): void {
    const v = get().editOriginalValues;
    if (v) set({ editOriginalValues: { ...v, images: imageIds.map((id) => ({ id })) } });
  },

  onSaved(listener: SavedListener): () => void {
    savedListeners.add(listener);
    return () => savedListeners.delete(listener);
  },
};

export const BarcodeActions = {
  /** Returns the message to show, if any. */
  add(raw: string): string | null {
    if (BarcodeForm.unreadable(raw)) return BarcodeForm.unreadableText(raw.trim());
    const step = Rules.addBarcode(get().form.barcodes, raw, ProductFormIds.next());
    setForm((f) => ({ ...f, barcodes: step.next }));
    return step.error ?? null;
  },
  edit(id: string, raw: string): string | null {
    if (BarcodeForm.unreadable(raw)) return BarcodeForm.unreadableText(raw.trim());
    const step = Rules.editBarcode(get().form.barcodes, id, raw);
    setForm((f) => ({ ...f, barcodes: step.next }));
    return step.error ?? null;
  },
  remove: (id: string) => setForm((f) => ({ ...f, barcodes: Rules.removeBarcode(f.barcodes, id) })),
  restore(id: string): string | null {
    const step = Rules.restoreBarcode(get().form.barcodes, id);
    setForm((f) => ({ ...f, barcodes: step.next }));
    return step.error ?? null;
  },
  move: (from: number, to: number) => setForm((f) => ({ ...f, barcodes: Rules.moveBarcode(f.barcodes, from, to) })),
  /** A fresh in-store code on no live barcode of the page; the message on failure. */
  async generate(shopId: string | null, target: { optionId: string } | null = null): Promise<string | null> {
    if (!shopId) return Rules.BARCODE_TEXTS.generateFailed;
    try {
      const code = await ProductFormLookups.newInStoreBarcode(shopId, Rules.codesOnForm(get().form));
      if (target) {
        VariantActions.setOption(target.optionId, { barcode: code });
        return null;
      }
      return BarcodeActions.add(code);
    } catch (e) {
      log.warn("No in-store barcode", e);
      return Rules.BARCODE_TEXTS.generateFailed;
    }
  },
};

/** Where a quantity box stands: the product's opening stock, a variant's, or one batch of either. */
export const quantityBox = {
  stock: "stock",
  variant: (optionId: string) => `variant:${optionId}`,
  batch: (optionId: string | null, batchId: string) => `batch:${optionId ?? ""}:${batchId}`,
};

/** Whether the box `key` is still on the page: a removed batch or variant takes its text with it. */
function boxShown(f: PageForm, key: string): boolean {
  if (key === quantityBox.stock) return !f.hasVariants && !f.trackExpiry;
  const [kind, optionId, batchId] = key.split(":");
  if (kind === "variant") return !!f.variantOptionsMap[optionId!] && !f.variantOptionsMap[optionId!]!.trackExpiry;
  const t = trackedOf(f, optionId === "" ? null : optionId!);
  return !!t && t.trackExpiry && t.batches.some((b) => b.id === batchId);
}

export const QuantityBoxes = {
  /**
   * A quantity box as typed: the form takes it when it reads as a whole number, 0 or more, and an
   * emptied box as none (0); anything else stays in the box with its sentence.
   */
  type(key: string, text: string, take: (n: number) => void): void {
    set({ quantityText: { ...get().quantityText, [key]: text } });
    if (Rules.quantityRefusal(text) === null) take(typedValue(readWhole(text)) ?? 0);
  },
  /** The sentence refusing what the box `key` holds, or null. */
  refusal(key: string): string | null {
    const text = get().quantityText[key];
    return text === undefined ? null : Rules.quantityRefusal(text);
  },
  firstRefusal(): string | null {
    const s = get();
    for (const key of Object.keys(s.quantityText)) {
      const said = boxShown(s.form, key) ? QuantityBoxes.refusal(key) : null;
      if (said) return said;
    }
    return null;
  },
};

export const VariantActions = {
  addGroup: (type: VariantGroupType) => setForm((f) => Rules.addVariantGroup(f, type, ProductFormIds.next())),
  addOption: (groupId: string) => setForm((f) => Rules.addVariantOption(f, groupId, ProductFormIds.next())),
  removeOption: (groupId: string, optionId: string) => setForm((f) => Rules.removeVariantOption(f, groupId, optionId, new Set(get().editVariantIds))),
  removeGroup: (groupId: string) => setForm((f) => Rules.removeVariantGroup(f, groupId, get().mode)),
  setOption(optionId: string, patch: Partial<Rules.PageOption>): void {
    setForm((f) => {
      const o = f.variantOptionsMap[optionId];
      if (!o) return f;
      const next = { ...o, ...patch };
      if (patch.initialStock !== undefined) next.initialStock = Rules.quantity(patch.initialStock);
      return { ...f, variantOptionsMap: { ...f.variantOptionsMap, [optionId]: next } };
    });
  },
};

const trackedOf = (f: PageForm, optionId: string | null): Rules.Tracked | null => {
  if (optionId === null) return { trackExpiry: f.trackExpiry, batches: f.expiryBatches };
  const o = f.variantOptionsMap[optionId];
  return o ? { trackExpiry: o.trackExpiry, batches: o.batches } : null;
};

function putTracked(optionId: string | null, t: Rules.Tracked): void {
  if (optionId === null) setForm((f) => ({ ...f, trackExpiry: t.trackExpiry, expiryBatches: t.batches }));
  else VariantActions.setOption(optionId, { trackExpiry: t.trackExpiry, batches: t.batches });
}

export const ExpiryActions = {
  /** Turning tracking off with batches waits for `confirmRemove`. */
  setTracking(optionId: string | null, on: boolean): void {
    const t = trackedOf(get().form, optionId);
    if (!t) return;
    const next = Rules.switchExpiry(t, on, today(), ProductFormIds.next());
    if (next.confirm) return set({ expiryConfirm: { optionId } });
    putTracked(optionId, next);
  },
  confirmRemove(): void {
    const c = get().expiryConfirm;
    if (!c) return;
    set({ expiryConfirm: null });
    putTracked(c.optionId, { trackExpiry: false, batches: [] });
  },
  cancelRemove: () => set({ expiryConfirm: null }),
  addBatch(optionId: string | null): void {
    const t = trackedOf(get().form, optionId);
    if (t) putTracked(optionId, { ...t, batches: Rules.addBatch(t.batches, today(), ProductFormIds.next()) });
  },
  setBatch(optionId: string | null, batchId: string, patch: Partial<PageBatch>): void {
    const t = trackedOf(get().form, optionId);
    if (!t) return;
    const batches = t.batches.map((b) => (b.id !== batchId ? b : { ...b, ...patch, quantity: Rules.quantity(patch.quantity ?? b.quantity) }));
    putTracked(optionId, { ...t, batches });
  },
  removeBatch(optionId: string | null, batchId: string): void {
    const t = trackedOf(get().form, optionId);
    if (t) putTracked(optionId, { ...t, batches: t.batches.filter((b) => b.id !== batchId) });
  },
  setStock: (n: number) => setForm((f) => ({ ...f, stockQuantity: Rules.quantity(n) })),
};

export const NameFieldActions = {
  /** Up to 8 catalogue names for the typed text; a failure clears them. */
  async suggest(text: string): Promise<void> {
    const mine = ++suggestionSeq;
    if (text.trim() === "") return set({ catalogSuggestions: [] });
    try {
      const rows = isWebRuntime()
        ? await ApiClient.request<Array<{ id: string; name: string }>>(`/v1/catalog/search-products?q=${encodeURIComponent(text)}`)
        : await localCatalogSuggestions(text);
      const list = (Array.isArray(rows) ? rows : []).slice(0, 8).map((r) => ({ id: String(r.id), name: String(r.name ?? "") }));
      if (mine === suggestionSeq) set({ catalogSuggestions: list });
    } catch (e) {
      log.warn("No catalogue suggestions", e);
      if (mine === suggestionSeq) set({ catalogSuggestions: [] });
    }
  },
  pick(s: { id: string; name: string }): void {
    CreateProductStoreActions.setField("name", s.name);
    set({ canonicalProductId: s.id, catalogSuggestions: [] });
  },
  clearSuggestions: () => set({ catalogSuggestions: [] }),
  /** Leaving the name field: is it taken by another live product of the shop? */
  async checkName(shopId: string | null): Promise<void> {
    const name = get().fields.name;
    if (!shopId || name.trim() === "") return set({ nameDupeStatus: "idle" });
    set({ nameDupeStatus: "checking" });
    const taken = await ProductFormLookups.nameTaken(shopId, name, get().editProductItem?.id ?? null);
    if (get().fields.name === name) set({ nameDupeStatus: taken ? "taken" : "available" });
  },
};
