// `CampaignsRemoteRepo`: campaigns and their products, always through the server. On the desktop every
// answer is copied into the till's own tables at once, so the till prices with a new campaign before
// the next sync brings it; a copy that fails is only logged (the sync brings the rows anyway). Page
// thread only; stateless.
import { ApiClient, type RequestOptions } from "../api/client";
import { ApiError, AppError } from "../api/errors";
import { queryOf } from "../api/endpoints";
import { SQLite } from "../db/registry";
import { isWebRuntime } from "../db/repo/conventions";
import { LocalServerPatch } from "../db/repo/localServerPatch";
import { log } from "../log";
import { idGroups, type CampaignPayload, type CampaignStatus, type DiscountType } from "./campaignRules";

/** A campaign as the server answers it. */
export interface Campaign {
  id: string;
  shop_id: string;
  name: string;
  description: string | null;
  discount_type: DiscountType;
  discount_value: number;
  buy_qty: number | null;
  free_qty: number | null;
  starts_at: string;
  ends_at: string;
  status: CampaignStatus;
  banner_key: string | null;
  banner_mime: string | null;
  banner_sha256: string | null;
  item_count?: number;
  updated_at: string;
}

/** A product of a campaign, with its name and base price for the list. */
export interface CampaignItem {
  id: string;
  campaign_id: string;
  item_id: string;
  discount_type: "percentage" | "fixed" | null;
  discount_value: number | null;
  name: string;
  price: number;
}

export interface AvailableProduct {
  id: string;
  name: string;
  price: number;
}

export interface Listed<T> {
  data: T[];
  total: number;
}

export interface ListArgs {
  search?: string;
  limit?: number;
  offset?: number;
}

export interface Banner {
  banner_key: string;
  banner_mime?: string | null;
  banner_sha256?: string | null;
}

type Raw = Record<string, unknown>;

export const CAMPAIGN_FAILURES = {
  list: "Couldn't load campaigns.",
  one: "Couldn't load the campaign.",
  items: "Couldn't load the campaign's products.",
  available: "Couldn't load products.",
  create: "Couldn't create the campaign.",
  save: "Couldn't save the campaign.",
  remove: "Couldn't delete the campaign.",
  add: "Couldn't add the products.",
  takeOut: "Couldn't take the products out.",
  brand: "Couldn't add the brand's products.",
  category: "Couldn't add the category's products.",
  takeOne: "Couldn't take the product out.",
  discount: "Couldn't save the product's discount.",
} as const;

const enc = encodeURIComponent;
const root = (shopId: string) => `/v1/shops/${enc(shopId)}/campaigns`;

/** A refusal the server explained (below 500, with a message) keeps its words and code; anything else is the operation's own text. */
export function campaignFailure(what: string, e: unknown): AppError {
  if (e instanceof AppError) return e;
  const status = typeof e === "object" && e !== null ? (e as { status?: unknown }).status : undefined;
  if (ApiError.is(e) && typeof status === "number" && status < 500 && (e as Error).message) {
    return new AppError((e as Error).message, String(ApiError.codeOf(e) ?? "API_ERROR").toUpperCase(), e);
  }
  log.error(`[CampaignsRemoteRepo] ${what}`, e);
  return new AppError(what, "DB_ERROR", e);
}

async function call<T>(what: string, path: string, init: RequestOptions = {}): Promise<T> {
  try {
    return await ApiClient.request<T>(path, init);
  } catch (e) {
    throw campaignFailure(what, e);
  }
}

// --- the till's copy ----------------------------------------------------------------------------------

const CAMPAIGN_COLUMNS = [
  "id", "shop_id", "name", "description", "discount_type", "discount_value", "buy_qty", "free_qty", "starts_at", "ends_at", "status",
  "banner_key", "banner_mime", "banner_sha256", "created_at", "updated_at", "deleted_at",
];
const ITEM_COLUMNS = ["id", "shop_id", "campaign_id", "item_id", "discount_type", "discount_value", "created_at", "updated_at", "deleted_at"];

const only = (row: Raw, columns: readonly string[]): Raw => Object.fromEntries(columns.filter((k) => k in row).map((k) => [k, row[k]]));

async function mirror(what: string, write: () => Promise<void>): Promise<void> {
  if (isWebRuntime()) return;
  try {
    await write();
  } catch (e) {
    log.warn(`[CampaignsRemoteRepo] the till's copy of ${what} was not written`, e);
  }
}

const mirrorCampaigns = (rows: Raw[]) =>
  mirror("campaigns", () => SQLite.getLocalStore().applyServerRows("shop_campaigns", rows.map((r) => only(r, CAMPAIGN_COLUMNS)) as never));
const mirrorItems = (rows: Raw[]) =>
  mirror("campaign products", () => SQLite.getLocalStore().applyServerRows("shop_campaign_items", rows.map((r) => only(r, ITEM_COLUMNS)) as never));

/** A deleted campaign takes its live products with it in the till's copy. */
async function mirrorDeleted(shopId: string, id: string, at: string): Promise<void> {
  await mirror("a deleted campaign", async () => {
    const db = SQLite.getLocalStore().db;
    const items = await db.query("SELECT id FROM shop_campaign_items WHERE campaign_id = ? AND shop_id = ? AND deleted_at IS NULL", [id, shopId]);
    await LocalServerPatch.apply("shop_campaign_items", items.map((r) => ({ id: r.id, deleted_at: at, updated_at: at })), db);
    await LocalServerPatch.apply("shop_campaigns", [{ id, deleted_at: at, updated_at: at }], db);
  });
}

// --- operations -------------------------------------------------------------------------------------

const list = (a: ListArgs) => queryOf({ search: a.search || undefined, limit: a.limit ?? 50, offset: a.offset ?? 0 });

/** Only the fields that carry a value go out. */
function withValues(body: Raw): Raw {
  return Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined && v !== null && v !== ""));
}

export const CampaignsRemoteRepo = {
  async list(shopId: string): Promise<Campaign[]> {
    const rows = await call<Campaign[]>(CAMPAIGN_FAILURES.list, root(shopId));
    await mirrorCampaigns(rows as unknown as Raw[]);
    return rows;
  },

  /** One campaign, read from the shop's list (the server has no single read). */
  async get(shopId: string, id: string): Promise<Campaign> {
    const rows = await call<Campaign[]>(CAMPAIGN_FAILURES.one, root(shopId));
    const found = rows.find((c) => c.id === id);
    if (!found) throw new AppError(CAMPAIGN_FAILURES.one, "NOT_FOUND");
    await mirrorCampaigns([found as unknown as Raw]);
    return found;
  },

  async create(shopId: string, payload: CampaignPayload, status: CampaignStatus, banner?: Banner | null): Promise<Campaign> {
    const body = withValues({ ...payload, status, ...(banner ?? {}) });
    const row = await call<Campaign>(CAMPAIGN_FAILURES.create, root(shopId), { method: "POST", body });
    await mirrorCampaigns([row as unknown as Raw]);
    return row;
  },

  /** The checked fields, an action's `status` alone, or the banner's fields (an empty key takes it off). */
  async update(shopId: string, id: string, fields: Partial<CampaignPayload> & { status?: CampaignStatus } & Partial<Banner>): Promise<Campaign> {
    const row = await call<Campaign>(CAMPAIGN_FAILURES.save, `${root(shopId)}/${enc(id)}`, { method: "PATCH", body: fields });
    await mirrorCampaigns([row as unknown as Raw]);
    return row;
  },

  async remove(shopId: string, id: string): Promise<void> {
    const a = await call<{ deleted_at?: string }>(CAMPAIGN_FAILURES.remove, `${root(shopId)}/${enc(id)}`, { method: "DELETE" });
    await mirrorDeleted(shopId, id, a?.deleted_at ?? new Date().toISOString());
  },

  async items(shopId: string, id: string, a: ListArgs = {}): Promise<Listed<CampaignItem>> {
    const rows = await call<Listed<CampaignItem>>(CAMPAIGN_FAILURES.items, `${root(shopId)}/${enc(id)}/items${list(a)}`);
    await mirrorItems(rows.data as unknown as Raw[]);
    return rows;
  },

  async available(shopId: string, id: string, a: ListArgs = {}): Promise<Listed<AvailableProduct>> {
    return call<Listed<AvailableProduct>>(CAMPAIGN_FAILURES.available, `${root(shopId)}/${enc(id)}/available-items${list(a)}`);
  },

  /** Adds products in groups of 500 distinct ids; answers how many were new to the campaign. */
  async add(shopId: string, id: string, itemIds: readonly string[]): Promise<number> {
    let added = 0;
    for (const group of idGroups(itemIds)) {
      const a = await call<{ added: number; items: Raw[] }>(CAMPAIGN_FAILURES.add, `${root(shopId)}/${enc(id)}/items`, { method: "POST", body: { item_ids: group } });
      added += a.added;
      await mirrorItems(a.items);
    }
    return added;
  },

  async takeOut(shopId: string, id: string, itemIds: readonly string[]): Promise<number> {
    let removed = 0;
    for (const group of idGroups(itemIds)) {
      const a = await call<{ removed: number; items: Raw[] }>(CAMPAIGN_FAILURES.takeOut, `${root(shopId)}/${enc(id)}/items/remove`, {
        method: "POST",
        body: { item_ids: group },
      });
      removed += a.removed;
      await mirrorItems(a.items);
    }
    return removed;
  },

  async addBrand(shopId: string, id: string, brandId: string): Promise<number> {
    const a = await call<{ added: number; items: Raw[] }>(CAMPAIGN_FAILURES.brand, `${root(shopId)}/${enc(id)}/items/brand`, { method: "POST", body: { brand_id: brandId } });
    await mirrorItems(a.items);
    return a.added;
  },

  async addCategory(shopId: string, id: string, categoryId: string): Promise<number> {
    const a = await call<{ added: number; items: Raw[] }>(CAMPAIGN_FAILURES.category, `${root(shopId)}/${enc(id)}/items/category`, {
      method: "POST",
      body: { category_id: categoryId },
    });
    await mirrorItems(a.items);
    return a.added;
  },

  /** Takes one campaign product out by its campaign item id. */
  async takeOutOne(shopId: string, campaignItemId: string): Promise<void> {
    const row = await call<Raw>(CAMPAIGN_FAILURES.takeOne, `${root(shopId)}/items/${enc(campaignItemId)}`, { method: "DELETE" });
    await mirrorItems([row]);
  },

  /** A product's own discount; both null to use the campaign's. Copied in with the guarded patch. */
  async setDiscount(shopId: string, campaignItemId: string, type: "percentage" | "fixed" | null, value: number | null): Promise<void> {
    const row = await call<Raw>(CAMPAIGN_FAILURES.discount, `${root(shopId)}/items/${enc(campaignItemId)}/discount`, {
      method: "PATCH",
      body: { discount_type: type, discount_value: value },
    });
    await mirror("a product's discount", () =>
      LocalServerPatch.apply(
        "shop_campaign_items",
        [{ id: row.id, discount_type: row.discount_type ?? null, discount_value: row.discount_value ?? null, updated_at: row.updated_at }],
        SQLite.getLocalStore().db,
      ),
    );
  },
};
