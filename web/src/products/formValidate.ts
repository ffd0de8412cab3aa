// The product form's checks, in the order a person should meet them. Pure. Callers act on the first
// issue only; every field keeps only its own first issue.
import { FormDates } from "./formDates";
import { FormNumbers } from "./formNumbers";
import { PRODUCT_FORM_FIELD_LABELS, PRODUCT_FORM_LIMITS, orderedVariants, type FormBatch, type FormMode, type ProductFormValues, type TakenCode } from "./formTypes";
import { characterCount } from "../ui/characters";
import { NAME_LIMITS } from "../ui/nameLimits";
import { BarcodeForm } from "./barcodeForm";

export interface FormIssue {
  /** The field's path: "name", "batches.<id>.qty", "barcodes.<id>", "variants.<id>.name", … */
  path: string;
  message: string;
}

export interface ValidateContext {
  mode: FormMode;
  /** The name check found another product with this name. */
  nameTaken?: boolean;
  /** Codes another product of the shop holds, with the product holding each. */
  takenBarcodes?: readonly TakenCode[];
  /** In edit mode, the variants that already exist: they get no opening stock. */
  existingVariantIds?: readonly string[];
}

// Where each field's issues stand; a variant's issues come after every product field, by position.
const FIELD_ORDER = ["name", "sellingPrice", "cost", "stockQty", "batches", "barcodes", "lowStockAlert", "taxRate", "description", "specs", "notes", "variants"] as const;
type Field = (typeof FIELD_ORDER)[number];

const { name: NAME_MAX, longText: LONG_MAX, barcode: BARCODE_MAX, taxRateMax: TAX_MAX } = PRODUCT_FORM_LIMITS;

export const FORM_TEXTS = {
  needName: "Give the product a name",
  nameTooLong: NAME_LIMITS.inventory.name.text,
  nameTaken: "You already have a product with this name",
  priceNotAmount: "Selling price must be an amount, like 1500 or 1500.50",
  needPrice: "Enter the selling price",
  costNotAmount: "Cost price must be an amount, like 1500 or 1500.25",
  taxNotAmount: "Tax rate must be an amount, like 1500 or 1500.50",
  taxTooHigh: `Tax rate can't be more than ${TAX_MAX}%`,
  lowStockNotWhole: "Low-stock alert must be a whole number",
  tooLong: (label: string) => `${label} can be at most ${LONG_MAX} characters`,
  stockNotWhole: "Stock must be a whole number, like 12",
  batchQty: "Enter how many, at least 1",
  batchDay: "Pick the expiry date",
  barcodeTooLong: `A barcode can be at most ${BARCODE_MAX} characters`,
  barcodeRepeated: (code: string, where: string) => `${code} is already used on ${where}`,
  barcodeTaken: (code: string, holder: string | null) => `${code} already belongs to ${holder ?? "another product"}`,
  barcodeUnreadable: BarcodeForm.unreadableText,
  thisProduct: "this product",
  needVariant: "Add at least one variant, or turn variants off",
  needVariantName: "Give this variant a name",
  variantNameTaken: (name: string) => `There's already a variant called ${name}`,
  variantPrice: "Price must be an amount, like 1500",
  variantCost: "Cost must be an amount, like 1000",
} as const;

class Issues {
  private readonly byPath = new Map<string, { issue: FormIssue; rank: number[] }>();
  private seq = 0;
  add(field: Field, position: number, path: string, message: string): void {
    if (this.byPath.has(path)) return;
    this.byPath.set(path, { issue: { path, message }, rank: [FIELD_ORDER.indexOf(field), position, this.seq++] });
  }
  sorted(): FormIssue[] {
    const cmp = (a: number[], b: number[]) => a[0]! - b[0]! || a[1]! - b[1]! || a[2]! - b[2]!;
    return [...this.byPath.values()].sort((a, b) => cmp(a.rank, b.rank)).map((x) => x.issue);
  }
}

/** Opening stock: a count without expiry tracking, else batches of at least 1 with a real day. */
function stockRules(out: Issues, field: Field, position: number, prefix: string, s: { stockQty: string; trackExpiry: boolean; batches: FormBatch[] }): void {
  if (!s.trackExpiry) {
    if (!FormNumbers.isBlank(s.stockQty) && FormNumbers.whole(s.stockQty) === null) out.add(field === "variants" ? field : "stockQty", position, `${prefix}stockQty`, FORM_TEXTS.stockNotWhole);
    return;
  }
  const batchField: Field = field === "variants" ? field : "batches";
  for (const b of s.batches) {
    const qty = FormNumbers.whole(b.qty);
    if (qty === null || qty < 1) out.add(batchField, position, `${prefix}batches.${b.id}.qty`, FORM_TEXTS.batchQty);
    if (!FormDates.isDay(b.expiryDate)) out.add(batchField, position, `${prefix}batches.${b.id}.expiryDate`, FORM_TEXTS.batchDay);
  }
}

function check(v: ProductFormValues, ctx: ValidateContext): FormIssue[] {
  const out = new Issues();
  const name = v.name.trim();
  if (name === "") out.add("name", 0, "name", FORM_TEXTS.needName);
  else if (characterCount(name) > NAME_MAX) out.add("name", 0, "name", FORM_TEXTS.nameTooLong);
  else if (ctx.nameTaken) out.add("name", 0, "name", FORM_TEXTS.nameTaken);

  const withVariants = v.hasVariants;
  if (!FormNumbers.isBlank(v.sellingPrice) && !FormNumbers.isMoney(v.sellingPrice)) out.add("sellingPrice", 0, "sellingPrice", FORM_TEXTS.priceNotAmount);
  else if (!withVariants && FormNumbers.isBlank(v.sellingPrice)) out.add("sellingPrice", 0, "sellingPrice", FORM_TEXTS.needPrice);
  if (!FormNumbers.isBlank(v.cost) && !FormNumbers.isCost(v.cost)) out.add("cost", 0, "cost", FORM_TEXTS.costNotAmount);
  if (!FormNumbers.isBlank(v.taxRate) && !FormNumbers.isMoney(v.taxRate)) out.add("taxRate", 0, "taxRate", FORM_TEXTS.taxNotAmount);
  else if ((FormNumbers.money(v.taxRate) ?? 0) > TAX_MAX) out.add("taxRate", 0, "taxRate", FORM_TEXTS.taxTooHigh);
  if (!FormNumbers.isBlank(v.lowStockAlert) && FormNumbers.whole(v.lowStockAlert) === null) out.add("lowStockAlert", 0, "lowStockAlert", FORM_TEXTS.lowStockNotWhole);
  for (const field of ["description", "specs", "notes"] as const) {
    if (v[field].trim().length > LONG_MAX) out.add(field, 0, field, FORM_TEXTS.tooLong(PRODUCT_FORM_FIELD_LABELS[field]));
  }
  if (ctx.mode === "create" && !withVariants) stockRules(out, "stockQty", 0, "", v);

  const variants = withVariants ? orderedVariants(v) : [];
  if (withVariants && variants.length === 0) out.add("variants", -1, "variants", FORM_TEXTS.needVariant);
  const existing = new Set(ctx.existingVariantIds ?? []);
  const names = new Set<string>();
  variants.forEach(({ variant: x }, i) => {
    const p = `variants.${x.id}.`;
    const vname = x.name.trim();
    if (vname === "") out.add("variants", i, `${p}name`, FORM_TEXTS.needVariantName);
    else if (characterCount(vname) > NAME_MAX) out.add("variants", i, `${p}name`, FORM_TEXTS.nameTooLong);
    else if (names.has(vname.toLowerCase())) out.add("variants", i, `${p}name`, FORM_TEXTS.variantNameTaken(vname));
    if (vname !== "") names.add(vname.toLowerCase());
    if (!FormNumbers.isBlank(x.price) && !FormNumbers.isMoney(x.price)) out.add("variants", i, `${p}price`, FORM_TEXTS.variantPrice);
    if (!FormNumbers.isBlank(x.cost) && !FormNumbers.isCost(x.cost)) out.add("variants", i, `${p}cost`, FORM_TEXTS.variantCost);
    if (ctx.mode === "create" || !existing.has(x.id)) stockRules(out, "variants", i, p, x);
  });

  // Barcodes: the product's live ones, then each variant's; where a code was first met names the repeat.
  const taken = new Map((ctx.takenBarcodes ?? []).map((t) => [BarcodeForm.normal(t.code), t.holder]));
  const seen = new Map<string, string>();
  const barcode = (field: Field, position: number, path: string, raw: string, where: string) => {
    const typed = raw.trim();
    const code = BarcodeForm.normal(raw);
    if (code === "") {
      // A typed code that comes to nothing would be saved as no code at all.
      if (BarcodeForm.unreadable(raw)) out.add(field, position, path, FORM_TEXTS.barcodeUnreadable(typed));
      return;
    }
    if (typed.length > BARCODE_MAX) out.add(field, position, path, FORM_TEXTS.barcodeTooLong);
    else if (seen.has(code)) out.add(field, position, path, FORM_TEXTS.barcodeRepeated(typed, seen.get(code)!));
    else if (taken.has(code)) out.add(field, position, path, FORM_TEXTS.barcodeTaken(typed, taken.get(code)!));
    if (!seen.has(code)) seen.set(code, where);
  };
  for (const b of v.barcodes) if (!b.deleted) barcode("barcodes", 0, `barcodes.${b.id}`, b.value, FORM_TEXTS.thisProduct);
  variants.forEach(({ variant: x }, i) => barcode("variants", i, `variants.${x.id}.barcode`, x.barcode, x.name.trim()));

  return out.sorted();
}

export const ProductFormValidate = {
  check,
  /** The issue a screen shows: the first one; null when the form can be saved. */
  first: (v: ProductFormValues, ctx: ValidateContext): FormIssue | null => check(v, ctx)[0] ?? null,
};

/** The form's fields in the order their issues are shown, with the check that finds them. */
export const productFormSchema = { fieldOrder: FIELD_ORDER, check } as const;
