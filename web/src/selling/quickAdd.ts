// Quick add: a product the shop does not have yet, created from the till in a few fields and put in
// the sale at once. The dialog's state is here; creating the product is the product form's flow,
// reached through `QuickAddProducts`. Page thread only.
import { readWhole, typedValue } from "../ui/typedNumbers";
import { create } from "zustand";
import { registerStoreReset } from "../state/resets";
import { ProductSelectorLocalRepo } from "./cartProductsRepo";
import { ProductSelectorPulls, type ScanEvents, type SelectorPlace } from "./cartPulls";
import { ProductSelectorActions } from "./cartStore";

export const QUICK_ADD_COPY = {
  title: "New product",
  hint: "Add the rest later from Products",
  name: "Name",
  price: "Price",
  stock: "In stock",
  barcode: "Barcode",
  save: "Add to sale",
  saving: "Adding…",
  needName: "Give it a name",
  needPrice: "Add a price",
  needStock: "How many do you have?",
  failed: "Couldn't add the product. Try again.",
  added: (name: string) => `${name} added`,
} as const;

export interface QuickAddFields {
  name: string;
  price: string;
  stock: string;
  barcode: string;
}

export interface QuickAddState {
  isOpen: boolean;
  fields: QuickAddFields;
  isSaving: boolean;
  error: string | null;
}

/** What the product creation flow gets: the shop's usual defaults fill the rest. */
export interface QuickAddValues {
  name: string;
  sellingPrice: number;
  stock: number;
  barcode: string | null;
}

/** The product form's flow and the till's list, as quick add uses them; the product screens join here. */
export interface QuickAddProducts {
  /** The product form's own checks (a duplicate name, a taken barcode, the cost rules); null when fine. */
  check(values: QuickAddValues): Promise<string | null>;
  /** Creates the product with that price, and that stock at the current location; returns its id. */
  create(values: QuickAddValues): Promise<string>;
  /** Reads the till's list again and puts one unit in the cart, by id or else by barcode; false when neither is found. */
  addToCart(id: string, barcode: string | null): Promise<boolean>;
}

const MONEY = /^(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d{1,2})?$/;

const emptyFields = (): QuickAddFields => ({ name: "", price: "", stock: "", barcode: "" });

function money(text: string): number | null {
  const t = text.trim();
  if (!MONEY.test(t)) return null;
  const n = Number(t.replace(/,/g, ""));
  return Number.isFinite(n) ? n : null;
}

/** Stock is counted in whole units, as the product page's opening stock is: "2.5" is refused, "1,500" is fifteen hundred. */
function stockOf(text: string): number | null {
  return typedValue(readWhole(text, { min: 1 }));
}

export const QuickAddRules = {
  /** The first thing wrong with the fields, in the dialog's order; null when they can be saved. */
  issue(f: QuickAddFields): string | null {
    if (f.name.trim() === "") return QUICK_ADD_COPY.needName;
    if (money(f.price) === null) return QUICK_ADD_COPY.needPrice;
    if (stockOf(f.stock) === null) return QUICK_ADD_COPY.needStock;
    return null;
  },

  canSave: (f: QuickAddFields, isSaving: boolean): boolean => !isSaving && QuickAddRules.issue(f) === null,

  toFormValues(f: QuickAddFields): QuickAddValues {
    return { name: f.name.trim(), sellingPrice: money(f.price) ?? 0, stock: stockOf(f.stock) ?? 0, barcode: f.barcode.trim() || null };
  },

  /** Opened from an unknown scanned code: the barcode; from a search: the name. */
  prefill(from: { barcode?: string | null; search?: string | null }): QuickAddFields {
    return { ...emptyFields(), barcode: from.barcode?.trim() ?? "", name: from.barcode ? "" : (from.search?.trim() ?? "") };
  },
};

const initial = (): QuickAddState => ({ isOpen: false, fields: emptyFields(), isSaving: false, error: null });

export const useQuickAddStore = create<QuickAddState>(() => initial());
registerStoreReset(() => useQuickAddStore.setState(initial()));

const get = () => useQuickAddStore.getState();
const set = (p: Partial<QuickAddState>) => useQuickAddStore.setState(p);

export const QuickAddActions = {
  open(from: { barcode?: string | null; search?: string | null }): void {
    set({ isOpen: true, fields: QuickAddRules.prefill(from), isSaving: false, error: null });
  },
  close(): void {
    if (!get().isSaving) set(initial());
  },
  setField(field: keyof QuickAddFields, value: string): void {
    set({ fields: { ...get().fields, [field]: value }, error: null });
  },
  setSaving(isSaving: boolean): void {
    set({ isSaving });
  },
  setError(error: string | null): void {
    set({ error });
  },

  /** "Add to sale": checks, creates, puts one in the cart. Returns the text to show as a toast, if any. */
  async save(products: QuickAddProducts): Promise<string | null> {
    const { fields, isSaving } = get();
    if (isSaving) return null;
    const issue = QuickAddRules.issue(fields);
    if (issue) {
      QuickAddActions.setError(issue);
      return null;
    }
    const values = QuickAddRules.toFormValues(fields);
    QuickAddActions.setSaving(true);
    try {
      const refused = await products.check(values);
      if (refused) {
        set({ isSaving: false, error: refused });
        return null;
      }
      const id = await products.create(values);
      set(initial());
      await products.addToCart(id, values.barcode);
      return QUICK_ADD_COPY.added(values.name);
    } catch {
      set({ isSaving: false, error: QUICK_ADD_COPY.failed });
      return null;
    }
  },
};

/** The till's scan events: a code no product has opens quick add with it (for those allowed to add). */
export const QUICK_ADD_SCAN_EVENTS: ScanEvents = { notFound: (code) => QuickAddActions.open({ barcode: code }) };

/** One unit of the new product into the till's cart: read by id, else found by its barcode. */
export async function addNewToCart(place: SelectorPlace, id: string, barcode: string | null): Promise<boolean> {
  const rows = await ProductSelectorLocalRepo.refreshStock(place.shopId, place.locationId, [id], []);
  const row = rows.get(id);
  if (row) return ProductSelectorActions.addToCart(row, place.kind).ok;
  if (!barcode) return false;
  return (await ProductSelectorPulls.pullProductByBarcode(barcode, place)).ok;
}
