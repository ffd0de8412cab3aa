// Settles which shop a signed-in person opens when none is selected yet. Page thread only.
import { ShopsApi } from "../api/endpoints";
import { ApiError } from "../api/errors";
import { SQLite } from "../db/registry";
import type { Row } from "../native/bridge";
import { DesktopSync } from "../sync/desktopSync";
import { log } from "../log";
import { KioskStart, kioskShopOf } from "../app/kioskStart";
import { LastShop } from "./lastShop";
import { useShopStore } from "./shopStore";

interface InitialData {
  shop: Row | null;
  settings: Row | null;
  /** The server's whole answer, when it came from the server. */
  answer?: unknown;
}

function asInitialData(answer: unknown): InitialData {
  const a = (typeof answer === "object" && answer !== null ? answer : {}) as Record<string, unknown>;
  const row = (v: unknown): Row | null => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Row) : null);
  const shop = row(a.shop);
  return { shop: shop && typeof shop.id === "string" && shop.id !== "" ? shop : null, settings: row(a.settings), answer };
}

/** The remembered shop's row and settings from the local database, when it has been downloaded. */
async function localShop(shopId: string): Promise<InitialData> {
  const db = await SQLite.getDb();
  const shop = await db.queryOne("SELECT * FROM shops WHERE id = ? AND deleted_at IS NULL", [shopId]);
  const settings = shop ? await db.queryOne("SELECT currency FROM shop_settings WHERE shop_id = ? AND deleted_at IS NULL", [shopId]) : null;
  return { shop, settings };
}

/** What start-up does about a remembered shop that the server no longer gives this person. */
export interface RememberedShopGone {
  /** Whether a fresh shop list of the person leaves the shop out; false when it cannot be had. */
  confirm(shopId: string): Promise<boolean>;
  /** Forgets the shop and tells the person. */
  forget(userId: string): Promise<void>;
}

const GONE = Symbol("gone");

async function rememberedShop(shopId: string, gone: RememberedShopGone | undefined): Promise<InitialData | typeof GONE> {
  const local = await localShop(shopId).catch(() => null);
  if (local?.shop) return local;
  // Not downloaded yet: the server has the row; offline the id alone still lets the engine start.
  try {
    const fromServer = asInitialData(await ShopsApi.getInitialData(shopId));
    if (fromServer.shop?.id === shopId) return fromServer;
  } catch (e) {
    // A refusal alone may pass (access hours, a hiccup): the shop is gone only when the list agrees.
    if (gone && ApiError.is(e) && (await gone.confirm(shopId).catch(() => false))) return GONE;
  }
  return { shop: { id: shopId }, settings: null };
}

/**
 * The shop to open for the user: the one they last opened, else the one the server's initial data
 * names (remembered from then on). It becomes the selected shop and the sync engine turns to it.
 * With `gone`, a remembered shop that no longer exists is handed to it instead of being opened.
 * Answers the shop id, or null when there is none or finding it failed.
 */
export async function resolveFirstShop(userId: string, gone?: RememberedShopGone): Promise<string | null> {
  try {
    const remembered = await LastShop.get(userId);
    const data = remembered ? await rememberedShop(remembered, gone) : asInitialData(await ShopsApi.getInitialData());
    if (data === GONE) {
      await gone!.forget(userId);
      return null;
    }
    const shop = data.shop;
    if (!shop) return null;
    const shopId = shop.id as string;
    if (!remembered) await LastShop.set(userId, shopId);
    // A device signed in as a price checker becomes the kiosk: no shop state and no sync for it.
    const kiosk = remembered ? null : kioskShopOf(data.answer);
    if (kiosk) {
      KioskStart.enter(userId, kiosk);
      return shopId;
    }
    const store = useShopStore.getState();
    store.setShop(shop);
    const currency = data.settings?.currency;
    if (typeof currency === "string" && currency !== "") store.setCurrency(currency);
    void DesktopSync.reconcileNow();
    return shopId;
  } catch (e) {
    log.error("Resolving the first shop failed", e);
    return null;
  }
}
