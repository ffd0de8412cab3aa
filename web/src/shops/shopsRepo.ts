// The person's shops: the list (the server's, or this computer's when the server cannot answer on the
// desktop), a new shop made on the server and seeded here, and edits of a shop's details.
import { AppError, PlainError, failedBecause } from "../api/errors";
import { SQLite } from "../db/registry";
import { EnsureLocalArgsRepo } from "../db/repo/guards";
import { isDesktop, type Row } from "../native/bridge";
import { APP_BRAND, type AppBrand } from "./brand";
import { uniquePublicId } from "./publicId";
import { ShopsRestApi } from "./shopsApi";
import { editedShopFields, newShopFields, type ShopFormValues } from "./shopFormRules";
import { newSeedIds, seedIdsFrom, seedNewShop, type SeedShop } from "./shopSeed";

/** The switcher's texts in `brand`'s words for a shop. */
export function shopsCopy(brand: AppBrand) {
  const noun = brand.shop.noun;
  const Noun = noun.charAt(0).toUpperCase() + noun.slice(1);
  return {
    title: `${Noun}s`,
    loading: `Loading ${noun}s`,
    invites: "Invites",
    create: `Create ${noun}`,
    reload: `Reload ${noun}s`,
    reloadTitle: "Reload",
    signOut: "Sign out",
    close: "Close",
    options: `${Noun} options`,
    edit: `Edit ${noun}`,
    none: `No ${noun}s found`,
    noneHint: "Tap the reload button to try again",
    reloadFailed: `We encountered an error, while reloading the ${noun}s. Please try again later or reload this page. `,
    switchFailed: `Failed to switch ${noun}`,
    unknown: "Unknown error",
    updateFailed: `Error updating ${noun}: `,
  } as const;
}

export const SHOPS_COPY = shopsCopy(APP_BRAND);

const asRows = (v: unknown): Row[] => (Array.isArray(v) ? v.filter((r): r is Row => typeof r === "object" && r !== null && typeof (r as Row).id === "string") : []);

function shopsOfAnswer(answer: unknown): Row[] {
  if (Array.isArray(answer)) return asRows(answer);
  const a = typeof answer === "object" && answer !== null ? (answer as { shops?: unknown; data?: unknown }) : {};
  return asRows(a.shops ?? a.data);
}

/** This computer's shops of the person: live, active memberships of live shops, oldest shop first. */
async function localShops(userId: string): Promise<Row[]> {
  const db = await SQLite.getDb();
  return db.query(
    `SELECT s.* FROM shops s
      WHERE s.deleted_at IS NULL
        AND EXISTS (SELECT 1 FROM shop_members m WHERE m.shop_id = s.id AND m.user_id = :user
                      AND m.deleted_at IS NULL AND m.is_active IN (1, '1', 'true'))
      ORDER BY s.created_at, s.id`,
    { user: userId },
  );
}

export interface NewShop {
  values: ShopFormValues;
  userId: string;
  userEmail: string | null;
  currency: string;
  /** Made when the form opened, so that a logo can be sent under it before the shop exists. */
  shopId: string;
  logoKey: string | null;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export const ShopsRepo = {
  /** The shops to list; a failure's message starts with the reload's sentence. */
  async list(userId: string, fresh: boolean): Promise<Row[]> {
    try {
      return shopsOfAnswer(await ShopsRestApi.mine(fresh));
    } catch (e) {
      if (isDesktop()) {
        try {
          return await localShops(userId);
        } catch {
          // Neither answered: the server's failure is the one worth telling.
        }
      }
      throw failedBecause(SHOPS_COPY.reloadFailed, "DB_ERROR", e);
    }
  },

  /** Makes the shop on the server and, on the desktop, seeds it here; the shop's row. */
  async create(n: NewShop): Promise<Row> {
    const fields = newShopFields(n.values, n.userEmail);
    const ids = newSeedIds();
    const answer = (await ShopsRestApi.create({ id: n.shopId, ...fields, currency: n.currency, logo_key: n.logoKey, ids })) as Record<string, unknown> | null;
    const shopIn = typeof answer?.shop === "object" && answer.shop !== null ? (answer.shop as Row) : ({} as Row);
    const shopId = text(shopIn.id) ?? n.shopId;
    const row: Row = { ...(fields as Row), id: shopId, owner_id: n.userId, logo_key: n.logoKey, ...shopIn };
    if (!isDesktop()) return row;
    const publicId = text(shopIn.public_id) ?? (await uniquePublicId(ShopsRestApi.publicIdTaken));
    const seedShop: SeedShop = {
      id: shopId, name: fields.name ?? "", description: fields.description, address: fields.address, phone: fields.phone,
      email: fields.email, logo_key: n.logoKey, state: fields.state, country: fields.country, city: fields.city,
      zip_code: fields.zip_code, public_id: publicId, created_at: text(shopIn.created_at),
    };
    const role = answer?.owner_role as { id?: unknown; name?: unknown } | undefined;
    const cash = answer?.cash_type as { id?: unknown; label?: unknown } | undefined;
    await seedNewShop(await SQLite.getDb(), {
      shop: seedShop, ownerId: n.userId, currency: n.currency, ids: seedIdsFrom(answer?.ids, ids),
      ownerRole: text(role?.id) ? { id: String(role!.id), name: text(role?.name) ?? "Owner" } : null,
      cashType: text(cash?.id) ? { id: String(cash!.id), label: text(cash?.label) ?? "Cash" } : null,
    });
    return { ...row, public_id: publicId };
  },

  /** The shop's details as edited: through the write path on the desktop, the server in a browser. */
  async update(shopId: string, userId: string, values: ShopFormValues): Promise<void> {
    const fields = editedShopFields(values);
    if (!isDesktop()) {
      await ShopsRestApi.update(shopId, fields);
      return;
    }
    const store = SQLite.getLocalStore();
    await EnsureLocalArgsRepo.ensurePermissions({ resource: "store_settings", action: "UPDATE", shopId, userId }, store.db);
    try {
      // Empty text is stored as none, as a new shop's are.
      const payload = Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, k === "name" ? v : v === "" ? null : v]));
      await store.write({ shopId, tableName: "shops", operation: "upsert", rowId: shopId, payload: { id: shopId, ...payload } });
    } catch (e) {
      throw new AppError(`${SHOPS_COPY.updateFailed}${PlainError.say(e)}`, "DB_ERROR", e);
    }
  },
};
