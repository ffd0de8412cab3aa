// The till's checkout joined to the rest of the program: recording, the chime, toasts, the receipt's
// delivery and the first-sale check. Page thread only. The receipt printer and the displays are set
// by their owners (`TillCheckout.usePrinter`, `TillCheckout.useDisplays`); until then a thermal default
// opens the receipt dialog and the displays hear nothing.
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import type { Row } from "../native/bridge";
import { registerStoreReset } from "../state/resets";
import { localKeyValue, type KeyValue } from "../staff/webStorage";
import { showToast } from "../ui/toast";
import type { CartLine } from "./cartTypes";
import type { PayMethod } from "./checkoutPay";
import { deliverReceipt, generateReceiptPdf, buildLogoDataUri, ReceiptEmail, ReceiptPrefsRepo, type ReceiptPrinter } from "./checkoutReceipt";
import type { ShopFacts } from "./checkoutSale";
import { useAddSalesUiStore } from "./checkoutStore";
import { prepareSale, type CheckoutDeps } from "./checkoutSubmit";
import { TillSound } from "./checkoutSound";
import { SalesMutationsRepo } from "./recordSale";

export type SaleDisplays = (total: number, change: number, shopName: string) => void;

let printer: ReceiptPrinter | null = null;
let displays: SaleDisplays = () => {};

const FIRST_SALE_DAYS = 30;
const LOG_DAYS = 31;

/**
 * The shop owner's first sale: a shop less than 30 days old (or of unreadable age) whose flag is not
 * set and whose sales of the last 31 days are exactly this one. The flag is set whenever the sales
 * were counted, so the question is asked once.
 */
async function firstSale(
  shopId: string,
  sellerId: string | null,
  now: Date,
  db: HostDbAdapter,
  kv: KeyValue = localKeyValue,
  shopOf: (shopId: string, db: HostDbAdapter) => Promise<Row | undefined> = readShop,
): Promise<boolean> {
  // The flag first: after the first sale the question costs no read.
  const flag = "setup_first_sale_seen:" + shopId;
  if (!sellerId || kv.getItem(flag) === "1") return false;
  const shop = await shopOf(shopId, db);
  if (!shop || shop.owner_id !== sellerId) return false;
  const created = Date.parse(String(shop.created_at ?? ""));
  if (Number.isFinite(created) && now.getTime() - created >= FIRST_SALE_DAYS * 86_400_000) return false;
  const since = new Date(now.getTime() - LOG_DAYS * 86_400_000).toISOString();
  const rows = await db.query("SELECT COUNT(*) AS n FROM sales WHERE shop_id = ? AND deleted_at IS NULL AND created_at >= ?", [shopId, since]);
  kv.setItem(flag, "1");
  return Number(rows[0]?.n) === 1;
}

async function readShop(shopId: string, db: HostDbAdapter): Promise<Row | undefined> {
  return (await db.query("SELECT owner_id, created_at FROM shops WHERE id = ? LIMIT 1", [shopId]))[0];
}

// A shop's owner and creation time, read once per shop while the page lives: a seller who is not the
// owner never sets the flag, and would otherwise wait for this read after every sale before "Sale
// done" shows.
const shops = new Map<string, Promise<Row | undefined>>();
registerStoreReset(() => shops.clear());

function knownShop(shopId: string, db: HostDbAdapter): Promise<Row | undefined> {
  let read = shops.get(shopId);
  if (!read) {
    read = readShop(shopId, db);
    shops.set(shopId, read);
    // A failed read is asked again next time.
    read.catch(() => shops.delete(shopId));
  }
  return read;
}

export const FirstSaleFlows = {
  take: (shopId: string, sellerId: string | null, now: Date = new Date(), kv?: KeyValue) =>
    firstSale(shopId, sellerId, now, SQLite.getLocalStore().db, kv, knownShop),
  count: firstSale,
};

export interface TillScope {
  shopId: string;
  userId: string | null;
  /** The seller's full name for the receipt's "Cashier" row. */
  sellerName?: string | null;
  locationId: string | null;
  shop: ShopFacts;
  methods: readonly PayMethod[];
  cart(): readonly CartLine[];
  onSaleMade?(saleId: string): void;
}

const TONES = { good: "info", info: "info", warning: "info", error: "error" } as const;

export const TillCheckout = {
  usePrinter(p: ReceiptPrinter | null): void {
    printer = p;
  },
  useDisplays(d: SaleDisplays | null): void {
    displays = d ?? (() => {});
  },
  /** Reads ahead what "Complete sale" will check: call it when the pay sheet opens or its customer changes. */
  prepare(scope: TillScope): Promise<void> {
    return prepareSale(TillCheckout.deps(scope));
  },
  deps(scope: TillScope): CheckoutDeps {
    const method = ReceiptPrefsRepo.getMethod(scope.shop.settings?.default_receipt_method);
    return {
      ...scope,
      record: (r) => SalesMutationsRepo.add(r),
      prepare: (r) => SalesMutationsRepo.prepare(r),
      now: () => new Date(),
      isFirstSale: () => FirstSaleFlows.take(scope.shopId, scope.userId),
      onSaleMade: scope.onSaleMade ?? (() => {}),
      chime: () => TillSound.saleDone(),
      toast: (text, tone, ms) => showToast(text, TONES[tone], ms),
      displays: (total, change, name) => displays(total, change, name),
      deliver: async (snapshot) => {
        useAddSalesUiStore.setState({ pendingDefaultReceiptMethod: method });
        const outcome = await deliverReceipt(snapshot, {
          shopId: scope.shopId,
          method,
          printer,
          pdf: async (s) => generateReceiptPdf(s, await buildLogoDataUri(s.shop_img_url)),
          sendEmail: (s, address) => ReceiptEmail.send(scope.shopId, s.sale_id, address),
          say: (text, tone) => showToast(text, tone === "good" ? "info" : "error"),
          openDialog: () => {},
        });
        return outcome === "dialog";
      },
    };
  },
};
