// The product page's own state beside the typed fields (barcodes, variants, opening stock and expiry
// batches) and the rules each change follows. Pure: every rule returns the next state.
import { MAX_PRODUCT_BARCODES, VARIANT_GROUP_LABELS, type FormBatch, type FormVariant, type ProductFormValues, type VariantGroupType } from "../products/formTypes";
import type { PageFields } from "./pageFields";
import { BarcodeForm } from "../products/barcodeForm";
import { readWhole } from "../ui/typedNumbers";

export interface PageBarcode {
  id: string;
  value: string;
  deleted: boolean;
  hasChanged: boolean;
  /** Read from the saved product: removing it marks it deleted instead of dropping it. */
  loaded: boolean;
}

export interface PageBatch {
  id: string;
  quantity: number;
  /** The day as "YYYY-MM-DD". */
  expiryDate: string;
}

export interface PageOption {
  id: string;
  name: string;
  /** Typed amounts; blank means the item's own. */
  price: string;
  cost: string;
  barcode: string;
  initialStock: number;
  trackExpiry: boolean;
  batches: PageBatch[];
  option_type: string;
}

export interface PageGroup {
  type: string;
  label: string;
  options: string[];
}

export interface PageForm {
  barcodes: PageBarcode[];
  hasVariants: boolean;
  stockQuantity: number;
  trackExpiry: boolean;
  expiryBatches: PageBatch[];
  /** Group ids are their types: one group per type. */
  variantGroupIds: string[];
  variantGroupsMap: Record<string, PageGroup>;
  variantOptionsMap: Record<string, PageOption>;
}

export const emptyPageForm = (): PageForm => ({
  barcodes: [], hasVariants: false, stockQuantity: 0, trackExpiry: false, expiryBatches: [], variantGroupIds: [], variantGroupsMap: {}, variantOptionsMap: {},
});

export const BARCODE_TEXTS = {
  exists: "This barcode already exists",
  generateFailed: "Couldn't make a barcode. Try again.",
} as const;

export type Step<T> = { next: T; error?: string };

const live = (list: readonly PageBarcode[]) => list.filter((b) => !b.deleted);

/**
 * A code joins the live ones, as it was typed or scanned (trimmed), unless nothing of it can be
 * scanned, it is already there (compared in the barcode form), or it would be the sixth.
 */
export function addBarcode(list: readonly PageBarcode[], typed: string, id: string): Step<PageBarcode[]> {
  const code = BarcodeForm.normal(typed);
  if (code === "") return { next: [...list] };
  if (live(list).some((b) => BarcodeForm.normal(b.value) === code)) return { next: [...list], error: BARCODE_TEXTS.exists };
  if (live(list).length >= MAX_PRODUCT_BARCODES) return { next: [...list] };
  return { next: [...list, { id, value: typed.trim(), deleted: false, hasChanged: true, loaded: false }] };
}

/** The same two rules as adding; an empty result leaves the code as it was. */
export function editBarcode(list: readonly PageBarcode[], id: string, typed: string): Step<PageBarcode[]> {
  const code = BarcodeForm.normal(typed);
  if (code === "") return { next: [...list] };
  if (list.some((b) => !b.deleted && b.id !== id && BarcodeForm.normal(b.value) === code)) return { next: [...list], error: BARCODE_TEXTS.exists };
  return { next: list.map((b) => (b.id === id ? { ...b, value: typed.trim(), hasChanged: true } : b)) };
}

export function removeBarcode(list: readonly PageBarcode[], id: string): PageBarcode[] {
  return list.flatMap((b) => (b.id !== id ? [b] : b.loaded ? [{ ...b, deleted: true, hasChanged: true }] : []));
}

/** A deleted code comes back only where adding it would be allowed. */
export function restoreBarcode(list: readonly PageBarcode[], id: string): Step<PageBarcode[]> {
  const b = list.find((x) => x.id === id);
  if (!b || !b.deleted) return { next: [...list] };
  if (live(list).some((x) => BarcodeForm.normal(x.value) === BarcodeForm.normal(b.value))) return { next: [...list], error: BARCODE_TEXTS.exists };
  if (live(list).length >= MAX_PRODUCT_BARCODES) return { next: [...list] };
  return { next: list.map((x) => (x.id === id ? { ...x, deleted: false } : x)) };
}

export function moveBarcode(list: readonly PageBarcode[], from: number, to: number): PageBarcode[] {
  const next = [...list];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved!);
  return next;
}

/** Every live code on the form: the product's and each variant's. */
export function codesOnForm(form: PageForm): string[] {
  return [...live(form.barcodes).map((b) => b.value), ...Object.values(form.variantOptionsMap).map((o) => o.barcode.trim())].filter((c) => c !== "");
}

const emptyOption = (id: string, type: string): PageOption => ({ id, name: "", price: "", cost: "", barcode: "", initialStock: 0, trackExpiry: false, batches: [], option_type: type });

export function addVariantGroup(form: PageForm, type: VariantGroupType, optionId: string): PageForm {
  if (form.variantGroupIds.includes(type)) return form;
  return {
    ...form,
    hasVariants: true,
    variantGroupIds: [...form.variantGroupIds, type],
    variantGroupsMap: { ...form.variantGroupsMap, [type]: { type, label: VARIANT_GROUP_LABELS[type], options: [optionId] } },
    variantOptionsMap: { ...form.variantOptionsMap, [optionId]: emptyOption(optionId, type) },
  };
}

export function addVariantOption(form: PageForm, groupId: string, optionId: string): PageForm {
  const g = form.variantGroupsMap[groupId];
  if (!g) return form;
  return {
    ...form,
    variantGroupsMap: { ...form.variantGroupsMap, [groupId]: { ...g, options: [...g.options, optionId] } },
    variantOptionsMap: { ...form.variantOptionsMap, [optionId]: emptyOption(optionId, g.type) },
  };
}

/** Only while the group keeps another option, and never an option already saved. */
export function canRemoveOption(form: PageForm, groupId: string, optionId: string, savedIds: ReadonlySet<string>): boolean {
  const g = form.variantGroupsMap[groupId];
  return !!g && g.options.length > 1 && g.options.includes(optionId) && !savedIds.has(optionId);
}

export function removeVariantOption(form: PageForm, groupId: string, optionId: string, savedIds: ReadonlySet<string>): PageForm {
  if (!canRemoveOption(form, groupId, optionId, savedIds)) return form;
  const g = form.variantGroupsMap[groupId]!;
  const { [optionId]: _gone, ...options } = form.variantOptionsMap;
  return { ...form, variantGroupsMap: { ...form.variantGroupsMap, [groupId]: { ...g, options: g.options.filter((x) => x !== optionId) } }, variantOptionsMap: options };
}

export function removeVariantGroup(form: PageForm, groupId: string, mode: "create" | "edit"): PageForm {
  const g = form.variantGroupsMap[groupId];
  if (!g || mode !== "create") return form;
  const { [groupId]: _g, ...groups } = form.variantGroupsMap;
  const options = { ...form.variantOptionsMap };
  for (const id of g.options) delete options[id];
  const ids = form.variantGroupIds.filter((x) => x !== groupId);
  return { ...form, hasVariants: ids.length > 0, variantGroupIds: ids, variantGroupsMap: groups, variantOptionsMap: options };
}

export const EXPIRY_TEXTS = {
  removeTitle: "Remove all expiry batches?",
  removeItem: "Every expiry batch on this product will be removed.",
  removeVariant: "Every expiry batch on this variant will be removed.",
  remove: "Remove",
} as const;

export interface Tracked {
  trackExpiry: boolean;
  batches: PageBatch[];
}

/**
 * Tracking on with no batch adds one of 1 dated today; off with batches needs the person's yes first
 * (`confirm` is then true and nothing changed).
 */
export function switchExpiry(t: Tracked, on: boolean, today: string, batchId: string): Tracked & { confirm: boolean } {
  if (on) return { trackExpiry: true, batches: t.batches.length > 0 ? t.batches : [{ id: batchId, quantity: 1, expiryDate: today }], confirm: false };
  if (t.batches.length > 0) return { ...t, confirm: true };
  return { trackExpiry: false, batches: [], confirm: false };
}

export const addBatch = (batches: readonly PageBatch[], today: string, batchId: string): PageBatch[] => [...batches, { id: batchId, quantity: 1, expiryDate: today }];

/** Quantities never go below 0; anything that is not a number reads as 0. */
export const quantity = (n: number): number => (Number.isFinite(n) && n > 0 ? Math.floor(n) : 0);

export const QUANTITY_TEXT = "Use a whole number, 0 or more";

/** Why a typed opening stock or batch quantity is no quantity, or null; an empty box is none yet. */
export function quantityRefusal(text: string): string | null {
  const k = readWhole(text).kind;
  return k === "number" || k === "blank" ? null : QUANTITY_TEXT;
}

const toFormBatches = (batches: readonly PageBatch[]): FormBatch[] => batches.map((b) => ({ id: b.id, qty: String(b.quantity), expiryDate: b.expiryDate }));

/** The page as the product rules' form values. */
export function toFormValues(fields: PageFields, form: PageForm, categoryIds: readonly string[], brandId: string | null, images: ReadonlyArray<{ id: string }> = []): ProductFormValues {
  const variants: Record<string, FormVariant> = {};
  for (const [id, o] of Object.entries(form.variantOptionsMap)) {
    variants[id] = { id, name: o.name, type: o.option_type, price: o.price, cost: o.cost, barcode: o.barcode, stockQty: String(o.initialStock), trackExpiry: o.trackExpiry, batches: toFormBatches(o.batches) };
  }
  return {
    ...fields,
    stockQty: String(form.stockQuantity),
    categoryIds: [...categoryIds],
    brandId,
    barcodes: form.barcodes.map((b) => ({ id: b.id, value: b.value, deleted: b.deleted })),
    images: [...images],
    trackExpiry: form.trackExpiry,
    batches: toFormBatches(form.expiryBatches),
    hasVariants: form.hasVariants && form.variantGroupIds.length > 0,
    variantGroups: form.variantGroupIds.map((id) => ({ type: form.variantGroupsMap[id]!.type, label: form.variantGroupsMap[id]!.label, optionIds: [...form.variantGroupsMap[id]!.options] })),
    variants,
  };
}

/** A loaded product's form values as the page's state: no opening stock, no expiry on saved variants. */
export function fromFormValues(v: ProductFormValues): { fields: PageFields; form: PageForm } {
  const fields: PageFields = {
    name: v.name, description: v.description, specs: v.specs, notes: v.notes, sellingPrice: v.sellingPrice || "0", cost: v.cost || "0",
    taxRate: v.taxRate || "0", taxMode: v.taxMode, lowStockAlert: v.lowStockAlert || "3",
  };
  const form = emptyPageForm();
  form.barcodes = v.barcodes.map((b) => ({ id: b.id, value: b.value, deleted: b.deleted, hasChanged: false, loaded: true }));
  form.hasVariants = v.hasVariants;
  for (const g of v.variantGroups) {
    form.variantGroupIds.push(g.type);
    form.variantGroupsMap[g.type] = { type: g.type, label: g.label, options: [...g.optionIds] };
    for (const id of g.optionIds) {
      const x = v.variants[id];
      if (x) form.variantOptionsMap[id] = { id, name: x.name, price: x.price, cost: x.cost, barcode: x.barcode, initialStock: 0, trackExpiry: false, batches: [], option_type: x.type };
    }
  }
  return { fields, form };
}

/**
 * A copy of a loaded product: its name marked, without the product's barcodes or opening stock. The
 * variants get fresh ids, since the copy's options are new rows beside the original's.
 */
export function duplicateOf(loaded: { fields: PageFields; form: PageForm }, newId: () => string): { fields: PageFields; form: PageForm } {
  const ids = new Map(Object.keys(loaded.form.variantOptionsMap).map((id) => [id, newId()]));
  const groups: Record<string, PageGroup> = {};
  for (const [gid, g] of Object.entries(loaded.form.variantGroupsMap)) groups[gid] = { ...g, options: g.options.map((o) => ids.get(o) ?? o) };
  const options: Record<string, PageOption> = {};
  for (const [id, o] of Object.entries(loaded.form.variantOptionsMap)) options[ids.get(id)!] = { ...o, id: ids.get(id)! };
  return {
    fields: { ...loaded.fields, name: `${loaded.fields.name} (copy)` },
    form: { ...loaded.form, barcodes: [], stockQuantity: 0, trackExpiry: false, expiryBatches: [], variantGroupsMap: groups, variantOptionsMap: options },
  };
}
