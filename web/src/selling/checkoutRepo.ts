// What the pay sheet reads from the shop database: the payment methods the signed-in member may take
// money with, the seller's name and the shop's details for the receipt. Page thread only; stateless.
import { SQLite } from "../db/registry";
import type { HostDbAdapter } from "../db/host";
import type { PayMethod } from "./checkoutPay";
import type { ShopFacts } from "./checkoutSale";
import { Helpers } from "./money";

// Active member assignments of active methods; the shop's default first, then by name.
const METHODS_SQL = `SELECT m.id, m.name, m.type_id, t.code AS type_code, m.is_active, mm.is_default AS member_default,
    m.is_default AS shop_default, m.bank_code, m.acct_no, m.terminal_id
  FROM member_payment_methods mm
  JOIN shop_payment_methods m ON m.id = mm.method_id AND m.shop_id = mm.shop_id AND m.deleted_at IS NULL
  LEFT JOIN payment_method_types t ON t.id = m.type_id
  WHERE mm.shop_id = ? AND mm.user_id = ? AND mm.deleted_at IS NULL AND mm.is_active = 1 AND m.is_active = 1
  ORDER BY m.is_default DESC, m.name COLLATE NOCASE, m.id`;

const SHOP_SQL = `SELECT sh.name, sh.address, sh.phone, sh.email, st.*
  FROM shops sh LEFT JOIN shop_settings st ON st.shop_id = sh.id AND st.deleted_at IS NULL
  WHERE sh.id = ? LIMIT 1`;

const SELLER_SQL = `SELECT full_name FROM users WHERE id = ? LIMIT 1`;

const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

export const CheckoutRepo = {
  async methods(shopId: string, userId: string, db: HostDbAdapter = SQLite.getLocalStore().db): Promise<PayMethod[]> {
    const rows = await db.query(METHODS_SQL, [shopId, userId]);
    return rows.map((r) => ({
      id: String(r.id),
      name: String(r.name),
      type_id: String(r.type_id),
      type_code: String(r.type_code ?? ""),
      is_active: Number(r.is_active) === 1,
      is_default: Number(r.member_default) === 1,
      shop_default: Number(r.shop_default) === 1,
      acct_no: text(r.acct_no),
      terminal_id: text(r.terminal_id),
    }));
  },

  /** The seller's full name as the shop's people list has it (a reprint reads the same); null when unknown here. */
  async sellerName(userId: string, db: HostDbAdapter = SQLite.getLocalStore().db): Promise<string | null> {
    const r = (await db.query(SELLER_SQL, [userId]))[0];
    return text(r?.full_name)?.trim() ?? null;
  },

  /** The shop's receipt details; the logo's address is the media client's to give. */
  async shop(shopId: string, logoThumbUrl: string | null = null, db: HostDbAdapter = SQLite.getLocalStore().db): Promise<ShopFacts> {
    const r = (await db.query(SHOP_SQL, [shopId]))[0] ?? {};
    const currency = text(r.currency);
    return {
      name: text(r.name),
      address: text(r.address),
      phone: text(r.phone),
      email: text(r.email),
      logoThumbUrl,
      currencySymbol: currency ? Helpers.currencySymbol(currency) : null,
      settings: r.id == null ? null : r,
    };
  },
};
