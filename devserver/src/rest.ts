// The REST API as one table of data: method, path pattern (as the catalogue writes it) and handler.
// Every catalogue operation without a handler answers 501 "not_implemented"; handlers read and write
// the same shop store the sync API serves, so a REST write reaches tills through the change feed.

import type { IncomingMessage } from "node:http";
import { loadCatalogue, segmentsOf, type CatalogueEntry } from "./catalogue.js";
import { ApiFail } from "./http.js";
import { obj, shopOf, text } from "./restArgs.js";
import { shopWithRight } from "./restRights.js";
import { DEVICE_ROUTES } from "./rest/devices.js";
import { PIN_ROUTES, checkSellingToken } from "./rest_pins.js";
import type { DevServer } from "./server.js";
import type { Row } from "./store.js";
import { NAME_LIMITS, pastLimit } from "./textLimits.js";
import { SIGN_IN_ROUTES } from "./rest/signIn.js";
import { DEVICE_SESSION_ROUTES } from "./rest/deviceSessions.js";
import { TILL_ROUTES } from "./rest/tills.js";
import { FAVOURITE_ROUTES } from "./rest/favourites.js";
import { RECEIPT_ROUTES } from "./rest/receipts.js";
import { CUSTOMER_ROUTES } from "./rest/customers.js";
import { VOID_ROUTES } from "./rest/voids.js";
import { RECEIPT_EMAIL_ROUTES } from "./rest/receiptEmails.js";
import { HANDOVER_ROUTES } from "./rest/handovers.js";
import { ASK_ROUTES } from "./rest/asks.js";
import { STOREFRONT_ROUTES } from "./rest/storefront.js";
import { STAFF_ROUTES } from "./rest/staff.js";
import { STARTUP_ROUTES } from "./rest/startup.js";
import { PRICING_ROUTES } from "./rest/pricing.js";
import { CATALOGUE_ROUTES } from "./rest/catalogue.js";
import { ORGANISE_ROUTES } from "./rest/categoryOrganise.js";
import { PRODUCT_ROUTES } from "./rest/products.js";
import { PRODUCT_IMPORT_ROUTES } from "./rest/productImport.js";
import { PRODUCT_WRITE_ROUTES } from "./rest/productWrites.js";
import { SALE_CHANGE_ROUTES } from "./rest/saleChanges.js";
import { PAYMENT_ACCOUNT_ROUTES } from "./rest/paymentAccounts.js";
import { SALES_LOG_ROUTES } from "./rest/salesLog.js";
import { STOCK_REMOVAL_ROUTES } from "./rest/stockRemovals.js";
import { FINANCE_ANALYTICS_ROUTES } from "./rest/financeAnalytics.js";
import { SALES_REFUND_ROUTES } from "./rest/salesRefunds.js";
import { STOCK_TAKE_ROUTES } from "./rest/stockTakes.js";
import { PRODUCT_LIST_ROUTES } from "./rest/productList.js";
import { STOCK_ROUTES } from "./rest/stock.js";
import { RESTOCK_ROUTES } from "./rest/restock.js";
import { TRANSFER_ROUTES } from "./rest/transfers.js";
import { EXPENSE_ROUTES } from "./rest/expenses.js";
import { CAMPAIGN_ROUTES } from "./rest/campaigns.js";
import { SUPPLIER_ROUTES } from "./rest/suppliers.js";
import { PURCHASE_LOG_ROUTES } from "./rest/purchaseLog.js";
import { PURCHASE_ROUTES } from "./rest/purchases.js";
import { ANALYTICS_PEOPLE_ROUTES } from "./rest/analyticsPeople.js";
import { UPLOAD_ROUTES } from "./rest/uploads.js";
import { EXPORT_ROUTES } from "./rest/exports.js";
import { DASHBOARD_ROUTES } from "./rest/dashboard.js";
import { LABEL_ROUTES } from "./rest/labels.js";
import { ANALYTICS_ROUTES } from "./rest/analytics.js";
import { SHOP_SETTINGS_ROUTES } from "./rest/shopSettings.js";
import { WALLET_ROUTES } from "./rest/wallet.js";
import { STOREFRONT_BANNER_ROUTES } from "./rest/storefrontBanners.js";
import { STOREFRONT_CATEGORY_ROUTES } from "./rest/storefrontCategories.js";
import { ONLINE_EXPIRY_ROUTES } from "./rest/onlineExpiry.js";
import { ONLINE_ORDER_ROUTES } from "./rest/onlineOrders.js";
import { REVIEW_ROUTES } from "./rest/reviews.js";
import { MARKETPLACE_INSIGHT_ROUTES } from "./rest/marketplaceInsights.js";
import { GO_LIVE_ROUTES } from "./rest/goLive.js";
import { SHOP_TRANSFER_ROUTES } from "./rest/shopTransfers.js";
import { INVITE_ROUTES } from "./rest/invites.js";
import { LEGAL_ROUTES } from "./rest/legal.js";
import { PROFILE_ROUTES } from "./rest/profile.js";
import { PAYMENT_METHOD_ROUTES } from "./rest/paymentMethods.js";
import { ACTIVITY_LOG_ROUTES } from "./rest/activityLog.js";
import { SUPPORT_TICKET_ROUTES } from "./rest/supportTickets.js";
import { SHOP_ROUTES } from "./rest/shops.js";
import { DELETION_ROUTES, accountDeletionOf, refusePendingAccount } from "./rest/deletion.js";
import { GROUP_LIST_ROUTES } from "./rest/groupLists.js";
import { HELD_STOCK_ROUTES } from "./rest/heldStock.js";
import { DAY_SUMMARY_ROUTES } from "./rest/daySummary.js";
import { CUSTOMER_INVOICE_ROUTES } from "./rest/customerInvoice.js";
import { CATALOG_SEARCH_ROUTES } from "./rest/catalogSearch.js";
import { GEOCODE_ROUTES } from "./rest/geocode.js";
import { CASH_COUNT_ROUTES } from "./rest/cashCounts.js";
import { SALE_RECORD_ROUTES } from "./rest/saleRecord.js";

export interface RestContext {
  dev: DevServer;
  req: IncomingMessage;
  url: URL;
  params: Record<string, string>;
  body: unknown;
  /** The signed-in user; "" on routes without sign-in. */
  userId: string;
}

export type Answer = { status?: number; body?: unknown } | unknown;

export interface RestRoute {
  method: string;
  path: string;
  /** false: no bearer token needed (sign-in and refresh); "optional": a caller without one gets userId "". */
  auth?: boolean | "optional";
  handler: (c: RestContext) => Answer;
}

/** Access tokens handed out by refresh live this long. */
export const REFRESHED_TTL_SECONDS = 3600;

type Json = Record<string, unknown>;


const live = (r: Row) => r.deleted_at == null;

/** A brand's name as the brand dialog takes it: trimmed, and no longer than its limit. */
function brandName(raw: unknown): string {
  const name = text(typeof raw === "string" ? raw.trim() : raw, "name");
  const long = pastLimit(NAME_LIMITS.item_brands.name, name);
  if (long) throw new ApiFail(400, "bad_request", long);
  return name;
}
const ofShop = (rows: Row[], shopId: string) => rows.filter((r) => r.shop_id === shopId && live(r));

function wishlistSummary(c: RestContext, list: Row): Json {
  const items = c.dev.store.allRows("purchase_wishlist_items").filter((i) => i.wishlist_id === list.id && live(i));
  return { ...list, item_count: items.length };
}

export const REST_ROUTES: RestRoute[] = [
  ...SIGN_IN_ROUTES,
  ...TILL_ROUTES,
  ...PIN_ROUTES,
  ...CUSTOMER_ROUTES,
  ...DEVICE_SESSION_ROUTES,
  ...FAVOURITE_ROUTES,
  ...STARTUP_ROUTES,
  ...PRICING_ROUTES,
  ...UPLOAD_ROUTES,
  ...INVITE_ROUTES,
  ...LEGAL_ROUTES,
  ...PROFILE_ROUTES,
  {
    method: "POST",
    path: "/v1/auth/refresh",
    auth: false,
    handler: (c) => {
      const b = obj(c.body);
      const refreshToken = text(b.refresh_token, "refresh_token");
      const userId = c.dev.tokens.refreshUser(refreshToken);
      if (!userId) throw new ApiFail(401, "invalid_refresh_token", "Refresh token not recognised");
      const { token } = c.dev.tokens.issue(userId, REFRESHED_TTL_SECONDS, refreshToken);
      return { access_token: token, expires_in: REFRESHED_TTL_SECONDS, token_type: "Bearer" };
    },
  },
  {
    method: "POST",
    path: "/v1/auth/signout",
    auth: false,
    handler: (c) => {
      const b = obj(c.body);
      c.dev.tokens.revoke(text(b.refresh_token, "refresh_token"));
      return { status: 204 };
    },
  },
  {
    method: "GET",
    path: "/v1/me",
    handler: (c) => {
      const u = c.dev.store.getRow("users", c.userId);
      if (!u) throw new ApiFail(404, "not_found", "No such user");
      const deletion = accountDeletionOf(c.dev, c.userId);
      return { id: u.id, email: u.email, full_name: u.full_name, phone_number: u.phone_number, pfp: u.pfp_key ?? null, ...(deletion ? { deletion } : {}) };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/brands/simple",
    handler: (c) =>
      ofShop(c.dev.store.allRows("item_brands"), shopOf(c))
        .map((b) => ({ id: b.id, name: b.name, description: b.description ?? null }))
        .sort((a, b) => String(a.name).localeCompare(String(b.name))),
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/brands",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", 2);
      const b = obj(c.body);
      const name = brandName(b.name);
      const id = typeof b.id === "string" && b.id !== "" ? b.id : crypto.randomUUID();
      if (c.dev.store.getRow("item_brands", id)) throw new ApiFail(409, "conflict", "A brand with this id exists");
      const { value } = c.dev.store.write(shopId, (w) =>
        w.upsert("item_brands", { id, shop_id: shopId, name, description: typeof b.description === "string" ? b.description : null }),
      );
      return { status: 201, body: value };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/inventory/brands/{brand}",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", 4);
      const old = c.dev.store.getRow("item_brands", c.params.brand);
      if (!old || old.shop_id !== shopId || !live(old)) throw new ApiFail(404, "not_found", "Brand not found");
      const b = obj(c.body);
      const values: Row = { id: old.id };
      if (b.name !== undefined) values.name = brandName(b.name);
      if (b.description !== undefined) values.description = b.description === null ? null : String(b.description);
      return c.dev.store.write(shopId, (w) => w.upsert("item_brands", values)).value;
    },
  },
  {
    method: "GET",
    path: "/v1/inventory/brands/{brand}",
    handler: (c) => {
      const b = c.dev.store.getRow("item_brands", c.params.brand);
      if (!b || !live(b) || typeof b.shop_id !== "string" || !c.dev.store.canAccess(c.userId, b.shop_id)) {
        throw new ApiFail(404, "not_found", "Brand not found");
      }
      return { id: b.id, name: b.name, description: b.description ?? null };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/purchases/wishlists",
    handler: (c) =>
      ofShop(c.dev.store.allRows("purchase_wishlist"), shopOf(c))
        .map((l) => wishlistSummary(c, l))
        .sort((a, b) => String(b.updated_at).localeCompare(String(a.updated_at))),
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/purchases/wishlists/{wishlist}",
    handler: (c) => {
      const shopId = shopOf(c);
      const list = c.dev.store.getRow("purchase_wishlist", c.params.wishlist);
      if (!list || list.shop_id !== shopId || !live(list)) throw new ApiFail(404, "not_found", "Restock list not found");
      const items = c.dev.store
        .allRows("purchase_wishlist_items")
        .filter((i) => i.wishlist_id === list.id && live(i))
        .sort((a, b) => String(a.added_at ?? a.created_at).localeCompare(String(b.added_at ?? b.created_at)))
        .map((i) => {
          const item = typeof i.item_id === "string" ? c.dev.store.getRow("inventory", i.item_id) : null;
          return { ...i, name: item?.name ?? null, variant_name: null };
        });
      return { ...list, item_count: items.length, items };
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/purchases/wishlists/{wishlist}/items?…",
    handler: (c) => {
      const shopId = shopOf(c);
      const { store } = c.dev;
      const locationId = c.url.searchParams.get("location_id") ?? "";
      const shopMode = store.allRows("shop_settings").find((s) => s.shop_id === shopId && live(s))?.tax_mode;
      const same = (r: Row, i: Row) => r.item_id === i.item_id && (r.option_id ?? null) === (i.option_id ?? null) && live(r);
      return store
        .allRows("purchase_wishlist_items")
        .filter((i) => i.wishlist_id === c.params.wishlist && i.shop_id === shopId && live(i))
        .sort((a, b) => String(a.added_at ?? a.created_at).localeCompare(String(b.added_at ?? b.created_at)))
        .flatMap((i) => {
          const item = typeof i.item_id === "string" ? store.getRow("inventory", i.item_id) : null;
          if (!item || !live(item)) return [];
          const pricing = store.allRows("item_pricing");
          const basePrice = pricing.find((p) => same(p, i) && Number(p.is_base) === 1);
          const stock = store
            .allRows("stock_ledger")
            .filter((l) => same(l, i) && l.location_id === locationId)
            .reduce((n, l) => n + Number(l.delta ?? 0), 0);
          const mode = typeof item.tax_mode === "string" ? item.tax_mode : "global";
          const variant = i.option_id != null;
          return [{
            id: variant ? i.option_id : i.item_id,
            type: variant ? "variant" : "product",
            productId: i.item_id,
            name: item.name,
            productName: item.name,
            price: basePrice ? Number(basePrice.selling_price) : null,
            cost: basePrice ? Number(basePrice.cost_price) : null,
            // The line's own code (the variant's for a variant) from the barcode rows, as the till reads it.
            sku: store.allRows("item_barcodes").filter((b) => same(b, i)).sort((x, y) => Number(y.is_primary ?? 0) - Number(x.is_primary ?? 0))[0]?.barcode ?? item.barcode ?? null,
            availableQty: stock,
            selectedQty: Number(i.quantity ?? 0),
            taxRate: Number(item.tax_rate ?? 0),
            taxMode: mode === "global" ? (shopMode ?? "none") : mode,
            hasOtherPrices: pricing.some((p) => p.item_id === i.item_id && p.option_id == null && Number(p.is_base ?? 0) !== 1 && live(p)),
            expiryDate: i.expiry_date ?? null,
          }];
        });
    },
  },
  ...DEVICE_ROUTES,
  ...RECEIPT_ROUTES,
  ...VOID_ROUTES,
  ...RECEIPT_EMAIL_ROUTES,
  ...HANDOVER_ROUTES,
  ...ASK_ROUTES,
  ...STOREFRONT_ROUTES,
  ...STAFF_ROUTES,
  ...PRODUCT_ROUTES,
  ...PRODUCT_IMPORT_ROUTES,
  ...PRODUCT_WRITE_ROUTES,
  ...ORGANISE_ROUTES,
  ...CATALOGUE_ROUTES,
  ...SALE_CHANGE_ROUTES,
  ...PAYMENT_ACCOUNT_ROUTES,
  ...SALES_LOG_ROUTES,
  ...STOCK_REMOVAL_ROUTES,
  ...FINANCE_ANALYTICS_ROUTES,
  ...SALES_REFUND_ROUTES,
  ...STOCK_TAKE_ROUTES,
  ...PRODUCT_LIST_ROUTES,
  ...STOCK_ROUTES,
  ...TRANSFER_ROUTES,
  ...EXPENSE_ROUTES,
  ...CAMPAIGN_ROUTES,
  ...SUPPLIER_ROUTES,
  ...RESTOCK_ROUTES,
  ...PURCHASE_LOG_ROUTES,
  ...PURCHASE_ROUTES,
  ...ANALYTICS_PEOPLE_ROUTES,
  ...EXPORT_ROUTES,
  ...DASHBOARD_ROUTES,
  ...LABEL_ROUTES,
  ...ANALYTICS_ROUTES,
  ...SHOP_SETTINGS_ROUTES,
  ...WALLET_ROUTES,
  ...STOREFRONT_BANNER_ROUTES,
  ...STOREFRONT_CATEGORY_ROUTES,
  ...ONLINE_EXPIRY_ROUTES,
  ...ONLINE_ORDER_ROUTES,
  ...REVIEW_ROUTES,
  ...MARKETPLACE_INSIGHT_ROUTES,
  ...GO_LIVE_ROUTES,
  ...SHOP_TRANSFER_ROUTES,
  ...PAYMENT_METHOD_ROUTES,
  ...ACTIVITY_LOG_ROUTES,
  ...SUPPORT_TICKET_ROUTES,
  ...SHOP_ROUTES,
  ...DELETION_ROUTES,
  ...GROUP_LIST_ROUTES,
  ...HELD_STOCK_ROUTES,
  ...DAY_SUMMARY_ROUTES,
  ...CUSTOMER_INVOICE_ROUTES,
  ...CATALOG_SEARCH_ROUTES,
  ...GEOCODE_ROUTES,
  ...CASH_COUNT_ROUTES,
  ...SALE_RECORD_ROUTES,
];

interface Compiled {
  method: string;
  segments: Array<{ name: string } | string>;
  literals: number;
  route: RestRoute | null;
  entries: CatalogueEntry[];
}

function key(method: string, path: string): string {
  return `${method} ${segmentsOf(path).map((s) => (typeof s === "string" ? s : "{}")).join("/")}`;
}

/** The routes table compiled against the catalogue; routes outside the catalogue are refused. */
export class RestTable {
  private readonly compiled: Compiled[];

  constructor(routes: RestRoute[] = REST_ROUTES, catalogue: CatalogueEntry[] = loadCatalogue()) {
    const byKey = new Map<string, Compiled>();
    for (const e of catalogue) {
      const k = key(e.method, e.path);
      let c = byKey.get(k);
      if (!c) {
        const segments = segmentsOf(e.path);
        c = { method: e.method, segments, literals: segments.filter((s) => typeof s === "string").length, route: null, entries: [] };
        byKey.set(k, c);
      }
      c.entries.push(e);
    }
    for (const r of routes) {
      const c = byKey.get(key(r.method, r.path));
      if (!c) throw new Error(`rest: ${r.method} ${r.path} is not a catalogue operation`);
      if (c.route) throw new Error(`rest: ${r.method} ${r.path} has two handlers`);
      c.route = r;
    }
    // The most literal pattern wins: /brands/simple before /brands/{brand}.
    this.compiled = [...byKey.values()].sort((a, b) => b.literals - a.literals);
  }

  /** How many catalogue operations have a handler, of how many. */
  served(): { served: number; total: number; operations: string[] } {
    const operations: string[] = [];
    let total = 0;
    for (const c of this.compiled) {
      total += c.entries.length;
      if (c.route) for (const e of c.entries) operations.push(`${e.method} ${e.path}`);
    }
    return { served: operations.length, total, operations };
  }

  /** The compiled operation for a request, with its path parameters; null when the catalogue lacks it. */
  match(method: string, pathname: string): { c: Compiled; params: Record<string, string> } | { allowed: string[] } | null {
    const segs = pathname.split("/").slice(1);
    const allowed = new Set<string>();
    for (const c of this.compiled) {
      if (c.segments.length !== segs.length) continue;
      const params: Record<string, string> = {};
      let ok = true;
      for (let i = 0; i < segs.length && ok; i++) {
        const s = c.segments[i];
        if (typeof s === "string") ok = s === segs[i];
        else {
          try {
            params[s.name] = decodeURIComponent(segs[i]);
          } catch {
            ok = false;
          }
          ok = ok && segs[i] !== "";
        }
      }
      if (!ok) continue;
      if (c.method === method) return { c, params };
      allowed.add(c.method);
    }
    return allowed.size > 0 ? { allowed: [...allowed] } : null;
  }

  /** Runs the request's operation: 404 outside the catalogue, 501 for an operation without a handler. */
  handle(dev: DevServer, req: IncomingMessage, url: URL, body: unknown, authorizeUser: () => string): { status: number; body: unknown } {
    const m = this.match(req.method ?? "GET", url.pathname);
    if (m === null) throw new ApiFail(404, "not_found", "Not found");
    if ("allowed" in m) throw new ApiFail(405, "method_not_allowed", `Use ${m.allowed.join(", ")}`);
    const route = m.c.route;
    const anonymous = route?.auth === false || (route?.auth === "optional" && !req.headers.authorization);
    const userId = anonymous ? "" : authorizeUser();
    if (userId !== "") checkSellingToken(dev, req);
    if (userId !== "") refusePendingAccount(dev, userId, req.method ?? "GET", url.pathname);
    if (!route) throw new ApiFail(501, "not_implemented", `${req.method} ${m.c.entries[0].path} is not served by the development backend`);
    const out = route.handler({ dev, req, url, params: m.params, body, userId }) as { status?: number; body?: unknown } | unknown;
    if (typeof out === "object" && out !== null && "status" in out && typeof (out as { status: unknown }).status === "number") {
      const o = out as { status: number; body?: unknown };
      return { status: o.status, body: o.body };
    }
    return { status: 200, body: out };
  }
}
