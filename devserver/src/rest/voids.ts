// Voids, manager approvals and the till's removal setting; the price checker's look-ups and
// settings; the online stock reserve. Kept in memory per running double and forgotten on the control
// API's reset. An approval checked on a till without a connection reaches the double only as the
// approver of a void record, and is kept marked as offline.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj, shopOf, text } from "../restArgs.js";
import { checkPin, isOwner, members, meOf, permissionsOf, pinStateOf, roleOf } from "../rest_pins.js";
import { shopWithRight } from "../restRights.js";
import type { DevServer } from "../server.js";
import type { Row } from "../store.js";
import { expiryDaysOf, setShopExpiry, shopExpiry } from "./onlineExpiry.js";
import { keepPerServer } from "../keep.js";
import { pickByCode, sameBarcode } from "../barcodeForm.js";

export const VOIDS_PER_CALL = 100;
export const STOCK_RESERVE_MAX = 5;

type Json = Record<string, unknown>;

export interface ApprovalRecord {
  id: string;
  shopId: string;
  kind: "void" | "discount";
  summary: string;
  amount: number;
  approverId: string;
  approvedAt: string;
  saleId: string | null;
}

export interface VoidRecord {
  id: string;
  shopId: string;
  kind: "line_voided" | "cart_cleared";
  name: string;
  qty: number;
  amount: number;
  at: string;
  by: string;
  approvalId: string | null;
  approverId: string | null;
  /** Approved on the till without a connection: the PIN was checked there, not here. */
  approvedOffline: boolean;
}

interface VoidBook {
  approvals: Map<string, ApprovalRecord>;
  voids: Map<string, VoidRecord>;
  needPin: Map<string, boolean>;
  priceChecker: Map<string, Json>;
  reserve: Map<string, number>;
}

const books = new WeakMap<DevServer, VoidBook>();
keepPerServer("voids", books);

function book(dev: DevServer): VoidBook {
  let b = books.get(dev);
  if (!b) {
    b = { approvals: new Map(), voids: new Map(), needPin: new Map(), priceChecker: new Map(), reserve: new Map() };
    books.set(dev, b);
  }
  return b;
}

function marketplaceSettings(dev: DevServer, shopId: string) {
  return { stock_reserve: book(dev).reserve.get(shopId) ?? 0, ...shopExpiry(dev, shopId) };
}

export function resetVoids(dev: DevServer): void {
  books.delete(dev);
}

/** The void records the double has taken for a shop, oldest first (tests read them). */
export function voidsOf(dev: DevServer, shopId: string): VoidRecord[] {
  return [...book(dev).voids.values()].filter((v) => v.shopId === shopId);
}

/** Who may approve: the owner, or a role with the right that lets them do it themselves. */
function mayApprove(c: RestContext, shopId: string, userId: string, kind: string): boolean {
  if (isOwner(c, shopId, userId)) return true;
  const perms = permissionsOf(c, roleOf(c, shopId, userId));
  const mask = (resource: string) => Number(perms.find((p) => p.resource === resource)?.actions_mask ?? 0);
  return kind === "void" ? (mask("sales") & 8) !== 0 : (mask("discounts_and_freebies") & 4) !== 0;
}

function kindOf(v: unknown): "void" | "discount" {
  if (v !== "void" && v !== "discount") throw new ApiFail(400, "bad_request", "kind is void or discount");
  return v;
}

function approvers(c: RestContext, shopId: string, kind: string): Json {
  return {
    people: members(c, shopId)
      .filter((u) => mayApprove(c, shopId, String(u.id), kind))
      .map((u) => ({ id: u.id, name: u.full_name ?? "", isOwner: isOwner(c, shopId, String(u.id)), ...pinStateOf(c, shopId, String(u.id)) })),
  };
}

function settingsOf(c: RestContext, shopId: string): Json {
  return { voidsNeedPin: book(c.dev).needPin.get(shopId) ?? false, canChange: isOwner(c, shopId, meOf(c, shopId)) };
}

function voidOf(v: unknown, shopId: string, by: string): VoidRecord {
  const r = obj(v);
  const kind = r.kind;
  if (kind !== "line_voided" && kind !== "cart_cleared") throw new ApiFail(400, "bad_request", "kind is line_voided or cart_cleared");
  const qty = Number(r.qty);
  const amount = Number(r.amount);
  if (!Number.isFinite(qty) || qty < 0 || !Number.isFinite(amount) || amount < 0) throw new ApiFail(400, "bad_request", "qty and amount are numbers");
  const at = text(r.at, "at");
  if (Number.isNaN(Date.parse(at))) throw new ApiFail(400, "bad_request", "at is a time");
  const approvalId = typeof r.approvalId === "string" && r.approvalId !== "" ? r.approvalId : null;
  const approverId = typeof r.approverId === "string" && r.approverId !== "" ? r.approverId : null;
  return {
    id: text(r.id, "id"), shopId, kind, name: text(r.name, "name"), qty, amount, at, by, approvalId, approverId,
    approvedOffline: approvalId === null && approverId !== null,
  };
}

function priceLines(c: RestContext, item: Row): Json[] {
  return c.dev.store
    .allRows("item_pricing")
    .filter((p) => p.item_id === item.id && p.deleted_at == null)
    .sort((a, b) => Number(b.is_base ?? 0) - Number(a.is_base ?? 0))
    .slice(0, 10)
    .map((p) => ({ name: Number(p.is_base ?? 0) === 1 ? "Price" : String(p.name ?? "Price"), price: Number(p.selling_price ?? 0), sale_price: null }));
}

function lookup(c: RestContext, shopId: string): Json {
  const code = (c.url.searchParams.get("code") ?? "").trim();
  if (code === "") throw new ApiFail(400, "bad_request", "code is required");
  const items = new Map(c.dev.store.allRows("inventory").filter((i) => i.shop_id === shopId && i.deleted_at == null).map((i) => [String(i.id), i]));
  // A product's codes are its barcode rows; an older product may carry one on its own row as well.
  const holders = [
    ...c.dev.store.allRows("item_barcodes").filter((b) => b.shop_id === shopId && b.deleted_at == null && items.has(String(b.item_id)) && sameBarcode(b.barcode, code)),
    ...[...items.values()].filter((i) => sameBarcode(i.barcode, code)).map((i) => ({ barcode: i.barcode, item_id: i.id })),
  ];
  const byRow = pickByCode(holders, code, (b) => String(b.item_id));
  if (byRow === "shared") throw new ApiFail(409, "barcode_shared", "This code is on more than one product");
  const item = byRow ? items.get(String(byRow.item_id)) : undefined;
  if (!item) throw new ApiFail(404, "not_found", "No item with that code");
  return { name: item.name, img_path: item.img_path ?? null, prices: priceLines(c, item), offer: null };
}

export const VOID_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/pins/approvers?kind={kind}",
    handler: (c) => {
      const shopId = shopOf(c);
      return approvers(c, shopId, kindOf(c.url.searchParams.get("kind")));
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/pins/approvals",
    handler: (c) => {
      const shopId = shopOf(c);
      const b = obj(c.body);
      const kind = kindOf(b.kind);
      const userId = typeof b.userId === "string" ? b.userId : "";
      if (!c.dev.store.canAccess(userId, shopId) || !mayApprove(c, shopId, userId, kind)) {
        throw new ApiFail(403, "not_approver", "This person can't approve that.");
      }
      checkPin(c, shopId, userId, String(b.pin ?? ""));
      const amount = Number(b.amount);
      const rec: ApprovalRecord = {
        id: randomUUID(), shopId, kind, summary: typeof b.summary === "string" ? b.summary : "",
        amount: Number.isFinite(amount) ? amount : 0, approverId: userId, approvedAt: c.dev.store.nowIso(), saleId: null,
      };
      book(c.dev).approvals.set(rec.id, rec);
      const u = c.dev.store.getRow("users", userId);
      return { id: rec.id, kind, approverId: userId, approverName: u?.full_name ?? "", approvedAt: rec.approvedAt, offline: false };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/pins/approvals/{approval}/sale",
    handler: (c) => {
      const shopId = shopOf(c);
      const rec = book(c.dev).approvals.get(c.params.approval);
      if (!rec || rec.shopId !== shopId) throw new ApiFail(404, "not_found", "No such approval");
      const saleId = text(obj(c.body).saleId, "saleId");
      if (rec.saleId !== null && rec.saleId !== saleId) throw new ApiFail(409, "already_linked", "This approval belongs to another sale");
      rec.saleId = saleId;
      return { ok: true };
    },
  },
  {
    // What was approved for a sale: the approvals a till linked to it, with who approved them.
    method: "GET",
    path: "/v1/shops/{shop}/pins/sale-approvals/{sale}",
    handler: (c) => {
      const shopId = shopWithRight(c, "sales", 1);
      const approvals = [...book(c.dev).approvals.values()]
        .filter((a) => a.shopId === shopId && a.saleId === c.params.sale)
        .sort((a, b) => a.approvedAt.localeCompare(b.approvedAt))
        .map((a) => ({
          id: a.id, kind: a.kind, summary: a.summary, amount: a.amount, approverId: a.approverId,
          approverName: String(c.dev.store.getRow("users", a.approverId)?.full_name ?? ""), approvedAt: a.approvedAt,
        }));
      return { approvals };
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/pins/voids",
    handler: (c) => {
      const shopId = shopOf(c);
      const list = obj(c.body).voids;
      if (!Array.isArray(list) || list.length > VOIDS_PER_CALL) throw new ApiFail(400, "bad_request", `voids is a list of at most ${VOIDS_PER_CALL}`);
      const by = meOf(c, shopId);
      const records = list.map((v) => voidOf(v, shopId, by));
      const voids = book(c.dev).voids;
      // A record sent again (its first answer was lost) is taken once.
      for (const r of records) if (!voids.has(r.id)) voids.set(r.id, r);
      return { accepted: records.length };
    },
  },
  { method: "GET", path: "/v1/shops/{shop}/pins/settings", handler: (c) => settingsOf(c, shopOf(c)) },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/pins/settings",
    handler: (c) => {
      const shopId = shopOf(c);
      if (!isOwner(c, shopId, meOf(c, shopId))) throw new ApiFail(403, "forbidden", "Only the owner can change this.");
      const v = obj(c.body).voidsNeedPin;
      if (typeof v !== "boolean") throw new ApiFail(400, "bad_request", "voidsNeedPin is true or false");
      book(c.dev).needPin.set(shopId, v);
      return settingsOf(c, shopId);
    },
  },
  { method: "GET", path: "/v1/shops/{shop}/price-check?code={code}", handler: (c) => lookup(c, shopOf(c)) },
  { method: "GET", path: "/v1/shops/{shop}/price-check/screen", handler: (c) => (shopOf(c), { theme: null, promos: [] }) },
  { method: "GET", path: "/v1/shops/{shop}/settings/price-checker", handler: (c) => book(c.dev).priceChecker.get(shopOf(c)) ?? {} },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/settings/price-checker",
    handler: (c) => {
      // Changed only by someone who may change the shop's settings; the colours are one of two.
      const shopId = shopWithRight(c, "store_settings", 4);
      const settings = obj(c.body);
      if ("theme" in settings && settings.theme !== "dark" && settings.theme !== "light") throw new ApiFail(400, "bad_request", "theme must be dark or light");
      const merged = { ...(book(c.dev).priceChecker.get(shopId) ?? {}), ...settings };
      book(c.dev).priceChecker.set(shopId, merged);
      return merged;
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/marketplace-settings",
    handler: (c) => marketplaceSettings(c.dev, shopOf(c)),
  },
  {
    method: "PUT",
    path: "/v1/shops/{shop}/marketplace-settings",
    handler: (c) => {
      const shopId = shopOf(c);
      const b = obj(c.body);
      // Either setting may come alone: the till's reserve or the online expiry cut-off.
      if (b.stock_reserve === undefined && b.expiry_days === undefined) throw new ApiFail(400, "bad_request", "stock_reserve or expiry_days is required");
      const n = b.stock_reserve;
      if (n !== undefined && (typeof n !== "number" || !Number.isInteger(n) || n < 0 || n > STOCK_RESERVE_MAX)) {
        throw new ApiFail(400, "bad_request", `stock_reserve is a whole number from 0 to ${STOCK_RESERVE_MAX}`);
      }
      const days = b.expiry_days === undefined ? undefined : expiryDaysOf(b.expiry_days, "expiry_days");
      if (typeof n === "number") book(c.dev).reserve.set(shopId, n);
      if (days !== undefined) setShopExpiry(c.dev, shopId, days);
      return marketplaceSettings(c.dev, shopId);
    },
  },
];
