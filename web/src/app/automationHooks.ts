// What a screen test may do on the page that no screen offers yet: write one row of the selected
// shop or record one of its sales through the real write path, as a screen would, shorten the till's
// auto-lock so that a test need not wait real minutes, and say when the page last had a key.
// Installed only in a start the shell made for WebDriver automation (its page configuration says
// so); a normal start never has it.
import { bridge } from "../native/bridge";
import { SQLite } from "../db/registry";
import { useShopStore } from "../identity/shopStore";
import { useAuthStore } from "../state/auth";
import { InvoiceFlow, useInvoiceStore } from "../selling/invoiceFlow";
import { ReceiptPdf } from "../selling/receiptOutput";
import { SalesMutationsRepo, type SaleRecorded, type SaleRequest } from "../selling/recordSale";
import { SellingIdleClock } from "../staff/sellingStore";
import { lineFromRow } from "../selling/cartLine";
import type { PayMethod } from "../selling/checkoutPay";
import { CheckoutRepo } from "../selling/checkoutRepo";
import { useAddSalesUiStore } from "../selling/checkoutStore";
import { submitSale } from "../selling/checkoutSubmit";
import { TillCheckout } from "../selling/checkoutTill";
import { benchRow, type TillSale } from "../selling/checkoutAutomation";
import { SaleMarks, type SaleMark } from "../selling/saleMarks";
import { poleDisplayHooks, type PoleDisplayHooks } from "../displays/poleDisplayAutomation";
import { tillDisplayHooks, type TillDisplayHooks } from "../displays/tillDisplaysAutomation";
import { sectionHooks, type SectionHooks } from "./sectionsAutomation";
import { ReceiptPrint } from "../printing/receiptPrintTill";
import type { ReceiptRecord } from "../printing/receiptPrintDoc";

export interface AutomationHooks extends PoleDisplayHooks, TillDisplayHooks, SectionHooks {
  /** Upserts `row` (with its text `id`) into `table` for the selected shop, outbox row and signals included. */
  write(table: string, row: Record<string, unknown>): Promise<void>;
  /** A recorded sale's receipt, then a customer's invoice, as PDFs through the shell: the paths opened. */
  receiptPdf(saleId: string): Promise<string | null>;
  invoicePdf(customerId: string): Promise<string>;
  /** Makes a minute of the till's auto-lock last `minuteMs`, tested every `checkMs`, until the page loads again. */
  shortenIdleLock(minuteMs: number, checkMs: number): void;
  /** Records a sale of the selected shop as the checkout does; `p_shop_id` is the selected shop. */
  recordSale(request: Omit<SaleRequest, "p_shop_id">): Promise<SaleRecorded>;
  /** Reads ahead what recording `request` will check, as the open pay sheet does; resolves once read. */
  prepareSale(request: Omit<SaleRequest, "p_shop_id">): Promise<void>;
  /**
   * A cash sale of the given lines through the pay sheet: opened (reading ahead unless `readAhead` is
   * false), then "Complete sale"; `ms` from the press to "Sale done".
   */
  completeSale(sale: TillSale): Promise<{ recorded: SaleRecorded | null; ms: number; pressedAt: number }>;
  /** The latest sale's step marks (recording bench), forgotten once read. */
  saleMarks(): SaleMark[];
  /** A receipt printed on this till's saved printer with the shop's flags and logo, as after a sale. */
  printReceipt(receipt: ReceiptRecord): Promise<void>;
  /** The stamp (the page's clock) of the last key the page was handed, or null before any. */
  lastKeyAt(): number | null;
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

function selectedShop(): string {
  const shopId = useShopStore.getState().shopId;
  if (!shopId) throw new Error("no shop is selected");
  return shopId;
}

async function recordSale(request: Omit<SaleRequest, "p_shop_id">): Promise<SaleRecorded> {
  return SalesMutationsRepo.add({ ...request, p_shop_id: selectedShop() });
}

function prepareSale(request: Omit<SaleRequest, "p_shop_id">): Promise<void> {
  return SalesMutationsRepo.prepare({ ...request, p_shop_id: selectedShop() });
}

async function invoicePdf(customerId: string): Promise<string> {
  const userId = useAuthStore.getState().session?.user.id;
  if (!userId) throw new Error("no one is signed in");
  const scope = { shopId: selectedShop(), userId };
  await InvoiceFlow.open(scope, customerId);
  const error = useInvoiceStore.getState().error;
  if (error) throw new Error(error);
  return InvoiceFlow.openPdf(scope);
}

async function completeSale(sale: TillSale): Promise<{ recorded: SaleRecorded | null; ms: number; pressedAt: number }> {
  const shopId = selectedShop();
  const userId = useAuthStore.getState().session?.user.id ?? null;
  const cash: PayMethod = { id: sale.cash.id, name: "Cash", type_id: sale.cash.type_id, type_code: "cash", is_active: true, is_default: true };
  const cart = sale.lines.map((l) => lineFromRow(benchRow(l.itemId, l.price), l.qty, "SALES"));
  useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: cash.id, cashTendered: "" });
  // Read before the press, as an open till holds it already.
  const shop = await CheckoutRepo.shop(shopId);
  const scope = { shopId, userId, locationId: sale.locationId, shop, methods: [cash], cart: () => cart };
  // As the opened sheet does; the cashier's seconds at the sheet are the wait for it.
  if (sale.readAhead !== false) await TillCheckout.prepare(scope);
  const deps = TillCheckout.deps(scope);
  const t = performance.now();
  const recorded = await submitSale(deps);
  return { recorded, ms: performance.now() - t, pressedAt: t };
}

export function installAutomationHooks(): void {
  if (bridge()?.config?.automation !== true) return;
  // Heard before any screen's own listener, so a key a screen stops is still noted.
  let lastKey: number | null = null;
  window.addEventListener("keydown", (e) => void (lastKey = e.timeStamp), { capture: true });
  window.__brenvikAutomation = {
    write,
    receiptPdf: (saleId) => ReceiptPdf.openForSale(selectedShop(), saleId),
    invoicePdf,
    shortenIdleLock: SellingIdleClock.configure,
    recordSale,
    prepareSale,
    completeSale,
    saleMarks: SaleMarks.take,
    ...poleDisplayHooks,
    ...tillDisplayHooks,
    ...sectionHooks,
    printReceipt: (receipt) => ReceiptPrint.print(receipt),
    lastKeyAt: () => lastKey,
  };
}
