// What a stock-received or please-buy list picks from: the shop's products, their variants and the
// suppliers, read from the shop database through the till's and the lists' own repositories (every
// value bound). Page thread only; nothing kept.
import { searchSuppliers } from "../db/search";
import { ProductSelectorLocalRepo } from "../selling/cartProductsRepo";
import { ReceivedAskRules } from "./askRules";

export interface ReceivedProduct {
  itemId: string;
  /** null for a product without variants, or for the product itself in a search. */
  optionId: string | null;
  name: string;
  hasVariants: boolean;
}

export interface ReceivedSupplier {
  id: string;
  name: string;
}

/** Suppliers offered in the list's menu: the first ones by name. */
export const SUPPLIERS_SHOWN = 100;

export const ReceivedProductsRepo = {
  /** One page of active products by name, or by match and barcode when there is text; stock plays no part. */
  async search(shopId: string, text: string): Promise<ReceivedProduct[]> {
    const page = await ProductSelectorLocalRepo.getSalesProducts({ shopId, locationId: null, kind: "PURCHASES", search: text.trim() || null });
    return page.data.map((r) => ({ itemId: r.id, optionId: null, name: r.name, hasVariants: r.hasVariants }));
  },

  /**
   * A scanned code: the product or the variant it names, or null when none has it, or when several
   * hold it (the search by the code then lists them, to pick from).
   */
  async scan(shopId: string, code: string): Promise<ReceivedProduct | null> {
    const hit = await ProductSelectorLocalRepo.getProductByBarcode(shopId, code, null, "PURCHASES");
    if (hit.kind === "item") return { itemId: hit.row.id, optionId: null, name: hit.row.name, hasVariants: hit.row.hasVariants };
    if (hit.kind === "variant") {
      const r = hit.row;
      return { itemId: r.productId ?? r.id, optionId: r.id, name: ReceivedAskRules.variantName(r.productName ?? "", r.name), hasVariants: false };
    }
    return null;
  },

  /** A product's live variants, each named product name + " · " + variant name. */
  async variants(shopId: string, itemId: string): Promise<ReceivedProduct[]> {
    const rows = await ProductSelectorLocalRepo.getProductVariants(shopId, itemId, null);
    return rows.map((r) => ({ itemId, optionId: r.id, name: ReceivedAskRules.variantName(r.productName ?? "", r.name), hasVariants: false }));
  },

  async suppliers(shopId: string): Promise<ReceivedSupplier[]> {
    const page = await searchSuppliers({ shopId, pageSize: SUPPLIERS_SHOWN });
    return page.data.map((r) => ({ id: String(r.id), name: String(r.name ?? "") }));
  },
};
