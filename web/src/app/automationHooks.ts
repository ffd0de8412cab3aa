// What a screen test may do on the page that no screen offers yet: write one row of the selected shop
// or record one of its sales, through the real write path, as a screen would. Installed only in a
// start the shell made for WebDriver automation (its page configuration says so); a normal start
// never has it.
import { bridge } from "../native/bridge";
import { SQLite } from "../db/registry";
import { useShopStore } from "../identity/shopStore";
import { SalesMutationsRepo, type SaleRecorded, type SaleRequest } from "../selling/recordSale";

export interface AutomationHooks {
  /** Upserts `row` (with its text `id`) into `table` for the selected shop, outbox row and signals included. */
  write(table: string, row: Record<string, unknown>): Promise<void>;
  /** Records a sale of the selected shop as the checkout does; `p_shop_id` is the selected shop. */
  recordSale(request: Omit<SaleRequest, "p_shop_id">): Promise<SaleRecorded>;
}

declare global {
  interface Window {
    __brenvikAutomation?: AutomationHooks;
  }
}

async function write(table: string, row: Record<string, unknown>): Promise<void> {
  const shopId = useShopStore.getState().shopId;
  if (!shopId) throw new Error("no shop is selected");
  if (typeof row?.id !== "string" || row.id === "") throw new Error("the row needs a text id");
  await SQLite.getLocalStore().write({ shopId, tableName: table, operation: "upsert", rowId: row.id, payload: row });
}

async function recordSale(request: Omit<SaleRequest, "p_shop_id">): Promise<SaleRecorded> {
  const shopId = useShopStore.getState().shopId;
  if (!shopId) throw new Error("no shop is selected");
  return SalesMutationsRepo.add({ ...request, p_shop_id: shopId });
}

export function installAutomationHooks(): void {
  if (bridge()?.config?.automation !== true) return;
  window.__brenvikAutomation = { write, recordSale };
}
