// What a transfer can take from its source: the product selector's transfer list and a product's
// variants with their stock there, read where this runtime reads them (the shop database on the
// desktop, the REST API in a browser), as the till's cart does. Page thread only; stateless.
import { ProductSelectorRepo } from "../selling/cartProductsRemote";
import type { SelectorItem } from "../selling/cartTypes";

export const TRANSFER_KIND = "TRANSFERS";

export const TransferProducts = {
  /** The first page of products found at `locationId`. */
  async list(shopId: string, locationId: string, search: string): Promise<SelectorItem[]> {
    return (await ProductSelectorRepo.getSalesProducts({ shopId, locationId, kind: TRANSFER_KIND, search })).data;
  },
  variants: (shopId: string, itemId: string, locationId: string | null): Promise<SelectorItem[]> => ProductSelectorRepo.getProductVariants(shopId, itemId, locationId),
};
