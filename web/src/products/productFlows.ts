// The creation flow shared by the product page and quick add at the till: arguments from the form,
// the create write set, then the further categories one at a time. Also the till's quick add joined
// to it. Page thread only; no state.
import { AppError } from "../api/errors";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { log } from "../log";
import type { QuickAddProducts, QuickAddValues } from "../selling/quickAdd";
import { toCreateArgs, type AssetArgs, type CreateContext } from "./createArgs";
import { ProductFormLookups } from "./formLookups";
import { emptyProductForm, ProductFormIds, type ProductFormValues } from "./formTypes";
import { ProductFormValidate } from "./formValidate";
import { ProductMutationsRepo, type SaveResult } from "./productMutations";

/** Adds a product to one more category; the category screens provide it. */
export type AssignCategory = (shopId: string, itemId: string, categoryId: string) => Promise<void>;

export interface FlowContext extends Omit<CreateContext, "itemId" | "assets"> {
  assignCategory?: AssignCategory;
}

async function create(values: ProductFormValues, itemId: string, ctx: FlowContext, assets: readonly AssetArgs[] = []): Promise<SaveResult> {
  const args = toCreateArgs(values, { ...ctx, itemId, assets });
  const id = (await ProductMutationsRepo.create(args)) || itemId;
  const failed: string[] = [];
  const more = values.categoryIds.slice(1);
  if (more.length > 0) {
    try {
      if (!ctx.assignCategory) throw new Error("no category assignment on this screen");
      for (const categoryId of more) await ctx.assignCategory(ctx.shopId, id, categoryId);
    } catch (e) {
      log.error("Product created without all its categories", e);
      failed.push("categories");
    }
  }
  return { id, failed };
}

/** Quick add's few fields as the product form's values. */
export function quickAddForm(v: QuickAddValues): ProductFormValues {
  return {
    ...emptyProductForm(),
    name: v.name,
    sellingPrice: String(v.sellingPrice),
    stockQty: String(v.stock),
    barcodes: v.barcode ? [{ id: ProductFormIds.next(), value: v.barcode, deleted: false }] : [],
  };
}

/** Where quick add creates: the till's shop and location, and who is selling. */
export interface QuickAddPlace {
  shopId: string | null;
  locationId: string | null;
  userId: string | null;
}

export interface QuickAddSettings {
  /** The shop's cost-guess ratio; the pricing settings own it. */
  costGuessRatio?: () => number | undefined;
  defaultLowStockAlert?: () => number | null | undefined;
}

const NO_PLACE = "Pick the shop and location first";

/** Quick add's check and create, at the place the till reads when each is called. */
export function quickAddProducts(where: () => QuickAddPlace, settings: QuickAddSettings = {}): Pick<QuickAddProducts, "check" | "create"> {
  return {
    async check(v) {
      const { shopId } = where();
      if (!shopId) return NO_PLACE;
      const [nameTaken, takenBarcodes] = await Promise.all([
        ProductFormLookups.nameTaken(shopId, v.name),
        ProductFormLookups.barcodesTaken(shopId, v.barcode ? [v.barcode] : []),
      ]);
      // A count with decimals is not a whole stock figure: quick add keeps it to what the form accepts.
      const form = quickAddForm({ ...v, stock: Number.isInteger(v.stock) ? v.stock : NaN });
      return ProductFormValidate.first(form, { mode: "create", nameTaken, takenBarcodes })?.message ?? null;
    },
    async create(v) {
      const { shopId, locationId, userId } = where();
      if (!shopId || !locationId) throw new AppError(NO_PLACE, "NO_LOCATION_ID");
      const saved = await create(quickAddForm(v), ProductFormIds.next(), {
        shopId,
        locationId,
        userId: EnsureLocalArgsRepo.ensureId(userId),
        costGuessRatio: settings.costGuessRatio?.(),
        defaultLowStockAlert: settings.defaultLowStockAlert?.(),
      });
      return saved.id;
    },
  };
}

export const ProductFormFlows = { create };
