// The shop's settings row as the page has it loaded: the dashboard's start-up data on the desktop,
// the paired till's own copy, or, in a browser, the row the server's start-up answer carries. A save
// in the designer lands in all of them at once so that the next receipt uses it. Page thread only.
import { create } from "zustand";
import { ShopsApi } from "../api/endpoints";
import { useStartupStore } from "../app/startupStore";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { TillShop } from "../identity/tillShop";
import type { Row } from "../native/bridge";
import { registerStoreReset } from "../state/resets";

type Settings = Record<string, unknown>;

interface FetchedState {
  /** Rows read from the server, per shop; null when the shop has none. */
  byShop: Record<string, Settings | null>;
}

export const useFetchedSettingsStore = create<FetchedState>(() => ({ byShop: {} }));
registerStoreReset(() => useFetchedSettingsStore.setState({ byShop: {} }));

function parsed(value: unknown): unknown {
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}

const ofShop = (row: Settings | null | undefined, shopId: string): Settings | null =>
  row && (row.shop_id === undefined || row.shop_id === shopId) ? row : null;

export const LoadedShopSettings = {
  /** What is loaded for the shop now; undefined when nothing has been read for it yet. */
  get(shopId: string): Settings | null | undefined {
    const startup = useStartupStore.getState().data;
    if (startup?.shop && startup.shop.id === shopId) return startup.settings;
    const till = TillShop.data();
    if (till && till.shop.id === shopId) return till.settings;
    const fetched = useFetchedSettingsStore.getState().byShop;
    return shopId in fetched ? fetched[shopId] : undefined;
  },

  /** Reads the row when nothing holds it yet: the local database, or in a browser the server's start-up answer. */
  async fetch(shopId: string): Promise<Settings | null> {
    let row: Settings | null;
    if (isWebRuntime()) {
      const answer = (await ShopsApi.getInitialData(shopId)) as { settings?: unknown } | null;
      row = answer && typeof answer.settings === "object" && answer.settings !== null ? (answer.settings as Settings) : null;
    } else {
      const db = await SQLite.getDb();
      row = await db.queryOne("SELECT * FROM shop_settings WHERE shop_id = :shop AND deleted_at IS NULL ORDER BY id = :shop DESC LIMIT 1", { shop: shopId });
    }
    useFetchedSettingsStore.setState((s) => ({ byShop: { ...s.byShop, [shopId]: row } }));
    return row;
  },

  /** Puts saved fields into every loaded copy of the shop's row. */
  apply(shopId: string, fields: Settings): void {
    const startup = useStartupStore.getState().data;
    if (startup?.shop && startup.shop.id === shopId) {
      // The start-up data holds the config parsed, as it was read.
      const next = { ...(ofShop(startup.settings, shopId) ?? { shop_id: shopId }), ...fields, receipt_config: parsed(fields.receipt_config) } as Row;
      useStartupStore.setState({ data: { ...startup, settings: next } });
    }
    const till = TillShop.data();
    if (till && till.shop.id === shopId) TillShop.patchSettings(fields as Row);
    const fetched = useFetchedSettingsStore.getState().byShop;
    if (shopId in fetched) {
      useFetchedSettingsStore.setState({ byShop: { ...fetched, [shopId]: { ...(fetched[shopId] ?? { shop_id: shopId }), ...fields } } });
    }
  },
};
