// What a screen test may do on the page that no screen offers yet: write one row of the selected
// shop through the real write path, as a screen would, and shorten the till's auto-lock so that a
// test need not wait real minutes. Installed only in a start the shell made for
// WebDriver automation (its page configuration says so); a normal start never has it.
import { bridge } from "../native/bridge";
import { SQLite } from "../db/registry";
import { useShopStore } from "../identity/shopStore";
import { SellingIdleClock } from "../staff/sellingStore";

export interface AutomationHooks {
  /** Upserts `row` (with its text `id`) into `table` for the selected shop, outbox row and signals included. */
  write(table: string, row: Record<string, unknown>): Promise<void>;
  /** Makes a minute of the till's auto-lock last `minuteMs`, tested every `checkMs`, until the page loads again. */
  shortenIdleLock(minuteMs: number, checkMs: number): void;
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

export function installAutomationHooks(): void {
  if (bridge()?.config?.automation !== true) return;
  window.__brenvikAutomation = { write, shortenIdleLock: SellingIdleClock.configure };
}
