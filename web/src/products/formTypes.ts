// The product form's values as every screen that creates or edits a product hands them to the product
// rules, with the form's limits, labels and ids. Pure apart from the id generator's randomness.

export type TaxMode = "inclusive" | "exclusive" | "none" | "global";
export const TAX_MODES: readonly TaxMode[] = ["inclusive", "exclusive", "none", "global"];

export type VariantGroupType = "size" | "color" | "storage" | "model" | "custom";

export const VARIANT_GROUP_LABELS: Record<VariantGroupType, string> = {
  size: "Size",
  color: "Color",
  storage: "Storage",
  model: "Model",
  custom: "Custom",
};

/** A stored option type outside the known groups is shown in the custom group. */
export function variantGroupOf(optionType: string | null | undefined): VariantGroupType {
  return optionType && optionType in VARIANT_GROUP_LABELS ? (optionType as VariantGroupType) : "custom";
}

export interface FormBarcode {
  id: string;
  value: string;
  deleted: boolean;
}

export interface FormBatch {
  id: string;
  qty: string;
  expiryDate: string | null;
}

export interface FormVariant {
  id: string;
  name: string;
  type: string;
  price: string;
  cost: string;
  barcode: string;
  stockQty: string;
  trackExpiry: boolean;
  batches: FormBatch[];
}

export interface VariantGroup {
  type: string;
  label: string;
  optionIds: string[];
}

export interface ProductFormValues {
  name: string;
  description: string;
  specs: string;
  notes: string;
  sellingPrice: string;
  cost: string;
  taxRate: string;
  lowStockAlert: string;
  stockQty: string;
  taxMode: TaxMode;
  /** The first is the main category. */
  categoryIds: string[];
  brandId: string | null;
  /** The first live one is primary. */
  barcodes: FormBarcode[];
  images: Array<{ id: string }>;
  trackExpiry: boolean;
  batches: FormBatch[];
  hasVariants: boolean;
  variantGroups: VariantGroup[];
  variants: Record<string, FormVariant>;
}

export type FormMode = "create" | "edit";

/** The database's rule of one product per barcode in a shop; a refusal naming it is a taken barcode. */
/** A code another product holds, and the name of the product (or "Product · Variant") holding it. */
export interface TakenCode {
  code: string;
  holder: string | null;
}

export const UNIQUE_BARCODE_INDEX = "item_barcodes_shop_barcode_unique_idx";

export const PRODUCT_FORM_LIMITS = {
  name: 120,
  longText: 500,
  barcode: 120,
  taxRateMax: 100,
  moneyDecimals: 2,
  costDecimals: 10,
} as const;

export const DEFAULT_LOW_STOCK_ALERT = 3;
export const EXPIRING_SOON_DAYS = 30;
export const MAX_PRODUCT_PHOTOS = 5;
export const MAX_PRODUCT_BARCODES = 5;

export const PRODUCT_FORM_FIELD_LABELS = {
  name: "Name",
  description: "Description",
  specs: "Specs",
  notes: "Notes",
  sellingPrice: "Price",
  tax: "Tax",
  lowStockAlert: "Low-stock alert",
  brand: "Brand",
  category: "Category",
  categories: "Categories",
  barcodes: "Barcodes",
  photos: "Photos",
} as const;

/** An empty form: what the product page starts from in create mode, and what tests build on. */
export function emptyProductForm(): ProductFormValues {
  return {
    name: "", description: "", specs: "", notes: "", sellingPrice: "", cost: "", taxRate: "", lowStockAlert: "",
    stockQty: "", taxMode: "global", categoryIds: [], brandId: null, barcodes: [], images: [], trackExpiry: false,
    batches: [], hasVariants: false, variantGroups: [], variants: {},
  };
}

/** The variants in group order: each group's options in their order, ids without a variant skipped. */
export function orderedVariants(v: Pick<ProductFormValues, "variantGroups" | "variants">): Array<{ group: VariantGroup; variant: FormVariant }> {
  const out: Array<{ group: VariantGroup; variant: FormVariant }> = [];
  for (const group of v.variantGroups) {
    for (const id of group.optionIds) {
      const variant = v.variants[id];
      if (variant) out.push({ group, variant });
    }
  }
  return out;
}

function randomHexUuid(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  const hex = [...bytes].map((b) => (b & 15).toString(16)).join("") + [...bytes].map((b) => (b >> 4).toString(16)).join("");
  const d = hex.slice(0, 32).split("");
  d[12] = "4";
  d[16] = "89ab"[parseInt(d[16]!, 16) & 3]!;
  const s = d.join("");
  return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
}

let generator: (() => string) | null = null;

/** Ids of form rows, variants and new products. A new variant keeps its form id as its row id. */
export const ProductFormIds = {
  configure(next: (() => string) | null): void {
    generator = next;
  },
  next(): string {
    if (generator) return generator();
    if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
    return randomHexUuid();
  },
  /** The fallback's form, for a platform without `randomUUID`. */
  randomHexUuid,
};
