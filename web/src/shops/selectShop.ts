// Switching the open shop. Page thread only; one switch at a time is the caller's to keep (the
// switcher disables its rows while `isSwitchingShop` is set).
import { SQLite } from "../db/registry";
import { isDesktop, type Row } from "../native/bridge";

export const SWITCH_MARK_MS = 3000;

export interface SwitchPorts {
  desktop(): boolean;
  userId(): string | null;
  resetShopState(): void;
  remember(userId: string, shopId: string): Promise<void>;
  open(shop: Row, currency: string | null): void;
  postCookie(userId: string, shopId: string): Promise<void>;
  currencyOf(shopId: string): Promise<string | null>;
  /** Turns the page's data (sync, start-up data) to the newly opened shop. */
  refresh(): Promise<void>;
}

/** The shop's currency from this computer's copy of its settings, when there is one. */
export async function localCurrency(shopId: string): Promise<string | null> {
  if (!isDesktop() || !SQLite.configured) return null;
  const db = await SQLite.getDb();
  const row = await db.queryOne("SELECT currency FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL LIMIT 1", { shop: shopId });
  return typeof row?.currency === "string" && row.currency !== "" ? row.currency : null;
}

// The application's own steps, which the session lifecycle hands in when it loads.
let appPorts: SwitchPorts | null = null;

export function setAppSwitchPorts(ports: SwitchPorts): void {
  appPorts = ports;
}

/**
 * Opens `shop`: every holder of shop data is emptied, the shop is remembered as the person's last,
 * made current and, in a browser only, named to the page's own server in a cookie. Throws on failure.
 */
export async function switchToShop(shop: Row, ports: SwitchPorts | null = appPorts): Promise<void> {
  if (!ports) throw new Error("Switching shop is not configured");
  const shopId = String(shop.id);
  const userId = ports.userId();
  const currency = await ports.currencyOf(shopId);
  ports.resetShopState();
  if (userId) await ports.remember(userId, shopId);
  ports.open(shop, currency);
  if (!ports.desktop() && userId) await ports.postCookie(userId, shopId);
  await ports.refresh();
}
