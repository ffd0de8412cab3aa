// Switching a product or a variant on and off, and showing a product online or not. On the desktop
// with a known user they are local writes (one transaction each); otherwise, and for turning a product
// into one with variants, one call to the server. Page thread only; no state.
import { ApiClient } from "../api/client";
import { failedBecause } from "../api/errors";
import { isWebRuntime } from "../db/repo/conventions";
import { SQLite } from "../db/registry";

export type ProductAction = "deactivate" | "reactivate" | "deactivate_option" | "reactivate_option" | "set_public" | "set_private" | "convert_to_variants";

const FAILURES: Record<ProductAction, [string, string]> = {
  deactivate: ["Failed to deactivate item", "DEACTIVATE_ITEM_ERROR"],
  reactivate: ["Failed to reactivate item", "REACTIVATE_ITEM_ERROR"],
  deactivate_option: ["Failed to deactivate variant", "DEACTIVATE_OPTION_ERROR"],
  reactivate_option: ["Failed to reactivate variant", "REACTIVATE_OPTION_ERROR"],
  set_public: ["Failed to update item visibility", "TOGGLE_IS_PUBLIC_ERROR"],
  set_private: ["Failed to update item visibility", "TOGGLE_IS_PUBLIC_ERROR"],
  convert_to_variants: ["Failed to convert item to variants", "CONVERT_TO_VARIANTS_ERROR"],
};

export interface StatusTarget {
  shopId: string;
  itemId: string;
  /** The person making the change; without one the server is asked. */
  userId: string | null;
}

async function remote(t: StatusTarget, action: ProductAction, optionId?: string): Promise<void> {
  await ApiClient.request(`/v1/shops/${encodeURIComponent(t.shopId)}/inventory/products/${encodeURIComponent(t.itemId)}/action`, {
    method: "POST",
    body: optionId ? { action, option_id: optionId } : { action },
  });
}

async function run(t: StatusTarget, action: ProductAction, localWrite: ((userId: string) => Promise<void>) | null, optionId?: string): Promise<void> {
  try {
    if (localWrite && !isWebRuntime() && t.userId) await localWrite(t.userId);
    else await remote(t, action, optionId);
  } catch (e) {
    const [text, code] = FAILURES[action];
    throw failedBecause(text, code, e);
  }
}

/** The product and every live variant of it, switched together: a variant never sells on its own. */
async function setProductActive(t: StatusTarget, active: boolean, userId: string): Promise<void> {
  const store = SQLite.getLocalStore();
  const options = await store.db.query("SELECT id FROM item_options WHERE item_id = ? AND deleted_at IS NULL", [t.itemId]);
  const flag = active ? 1 : 0;
  await store.transaction(async (w) => {
    await w.write({ shopId: t.shopId, tableName: "inventory", operation: "upsert", rowId: t.itemId, payload: { is_active: flag, updated_by: userId } });
    for (const o of options) {
      await w.write({ shopId: t.shopId, tableName: "item_options", operation: "upsert", rowId: String(o.id), payload: { is_active: flag, updated_by: userId } });
    }
  });
}

const write = (t: StatusTarget, table: string, id: string, payload: Record<string, unknown>) =>
  SQLite.getLocalStore().write({ shopId: t.shopId, tableName: table, operation: "upsert", rowId: id, payload });

export const ProductStatusMutationsRepo = {
  setActive: (t: StatusTarget, active: boolean) => run(t, active ? "reactivate" : "deactivate", (u) => setProductActive(t, active, u)),
  setVariantActive: (t: StatusTarget, optionId: string, active: boolean) =>
    run(t, active ? "reactivate_option" : "deactivate_option", (u) => write(t, "item_options", optionId, { is_active: active ? 1 : 0, updated_by: u }), optionId),
  setPublic: (t: StatusTarget, isPublic: boolean) =>
    run(t, isPublic ? "set_public" : "set_private", (u) => write(t, "inventory", t.itemId, { is_public: isPublic ? 1 : 0, updated_by: u })),
  convertToVariants: (t: StatusTarget) => run(t, "convert_to_variants", null),
};
