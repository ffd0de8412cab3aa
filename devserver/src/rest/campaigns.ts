// What the back office calls for campaigns and order offers. Campaigns and their products are shop
// rows the server alone writes: each change is one commit, so tills mirror it through the change
// feed. Order offers live only on the server (a storefront's concern) and are kept in a list per
// running double. Every route checks the caller's shop and their "discounts_and_freebies" right; that
// resource carries no delete bit, so removing a campaign, a product or an offer asks for the change right.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverLists } from "../serverLists.js";
import type { DevServer } from "../server.js";
import type { Row, Store } from "../store.js";
import { NAME_LIMITS, pastLimit } from "../textLimits.js";

type Json = Record<string, unknown>;

const RESOURCE = "discounts_and_freebies";
const READ = 1;
const CREATE = 2;
const UPDATE = 4;
const MAX_DESCRIPTION = 500;
const MAX_IDS = 500;
const MAX_QTY = 99;
const TYPES = new Set(["percentage", "fixed", "multibuy"]);
const STATUSES = new Set(["draft", "scheduled", "active", "paused", "ended"]);
const PAGE_MAX = 200;

const live = (r: Row | null | undefined): r is Row => !!r && r.deleted_at == null;
const num = (v: unknown): number => Number(v) || 0;
const time = (v: unknown): number => Date.parse(String(v ?? ""));
const bad = (message: string) => new ApiFail(400, "bad_request", message);

function ofShop(store: Store, table: string, id: unknown, shopId: string): Row | null {
  const r = typeof id === "string" && id !== "" ? store.getRow(table, id) : null;
  return live(r) && r.shop_id === shopId ? r : null;
}

function campaignOf(c: RestContext, shopId: string): Row {
  const r = ofShop(c.dev.store, "shop_campaigns", c.params.campaign, shopId);
  if (!r) throw new ApiFail(404, "not_found", "Campaign not found");
  return r;
}

function liveItems(store: Store, campaignId: unknown): Row[] {
  return store.allRows("shop_campaign_items").filter((i) => i.campaign_id === campaignId && live(i));
}

function isoArg(v: unknown, what: string): string {
  const t = time(v);
  if (typeof v !== "string" || !Number.isFinite(t)) throw bad(`${what} must be a date and time`);
  return new Date(t).toISOString();
}

function wholeQty(v: unknown, what: string): number {
  const n = Number(v);
  if (!Number.isInteger(n) || n < 1 || n > MAX_QTY) throw bad(`${what} must be a whole number from 1 to ${MAX_QTY}`);
  return n;
}

/** A discount's type and value as the checks allow them; a deal carries value 0. */
function discountArgs(type: unknown, value: unknown): { discount_type: string; discount_value: number } {
  if (typeof type !== "string" || !TYPES.has(type)) throw bad("discount_type must be percentage, fixed or multibuy");
  if (type === "multibuy") return { discount_type: type, discount_value: 0 };
  const v = Number(value);
  if (!Number.isFinite(v) || v <= 0) throw bad("The discount must be more than 0.");
  if (type === "percentage" && v > 100) throw bad("A percentage discount can't be more than 100%.");
  return { discount_type: type, discount_value: v };
}

/** The fields of a create or edit body that are present, checked; `old` is the stored row on an edit. */
function campaignFields(b: Json, old: Row | null): Row {
  const out: Row = {};
  if (b.name !== undefined || !old) {
    const name = typeof b.name === "string" ? b.name.replace(/\s+/g, " ").trim() : "";
    if (name === "") throw bad("Give the campaign a name.");
    const long = pastLimit(NAME_LIMITS.shop_campaigns.name, name);
    if (long) throw bad(long);
    out.name = name;
  }
  if (b.description !== undefined) {
    const d = typeof b.description === "string" ? b.description.trim() : "";
    if ([...d].length > MAX_DESCRIPTION) throw bad(`The description can be at most ${MAX_DESCRIPTION} characters.`);
    out.description = d === "" ? null : d;
  }
  if (b.discount_type !== undefined || b.discount_value !== undefined || !old) {
    const type = b.discount_type ?? old?.discount_type;
    Object.assign(out, discountArgs(type, b.discount_value ?? old?.discount_value));
    if (type === "multibuy") {
      out.buy_qty = wholeQty(b.buy_qty ?? old?.buy_qty, "buy_qty");
      out.free_qty = wholeQty(b.free_qty ?? old?.free_qty, "free_qty");
    } else {
      out.buy_qty = null;
      out.free_qty = null;
    }
  }
  for (const k of ["starts_at", "ends_at"] as const) {
    if (b[k] !== undefined || !old) out[k] = isoArg(b[k], k);
  }
  const starts = time(out.starts_at ?? old?.starts_at);
  const ends = time(out.ends_at ?? old?.ends_at);
  if (!(ends > starts)) throw bad("The campaign must end after it starts.");
  if (b.status !== undefined || !old) {
    const status = b.status ?? "draft";
    if (typeof status !== "string" || !STATUSES.has(status) || (!old && (status === "paused" || status === "ended"))) {
      throw bad("status is not one a campaign can take here");
    }
    out.status = status;
  }
  // Started now means running now: a start still ahead is brought forward to this moment.
  if (out.status === "active" && starts > Date.now()) out.starts_at = new Date().toISOString();
  const status = String(out.status ?? old?.status);
  if ((out.status !== undefined || out.ends_at !== undefined) && status !== "draft" && status !== "ended" && ends <= Date.now()) {
    throw bad("The end date has already passed. Pick a later one.");
  }
  if (b.banner_key !== undefined) {
    const key = typeof b.banner_key === "string" ? b.banner_key.trim() : "";
    // A key becomes part of a media address and a cache path: plain segments only.
    if (key !== "" && (!/^[A-Za-z0-9._-]+(\/[A-Za-z0-9._-]+)*$/.test(key) || key.length > 300 || key.split("/").some((p) => p === "." || p === ".."))) {
      throw bad("banner_key is not a media key");
    }
    out.banner_key = key === "" ? null : key;
    out.banner_mime = key === "" ? null : typeof b.banner_mime === "string" ? b.banner_mime : null;
    out.banner_sha256 = key === "" ? null : typeof b.banner_sha256 === "string" ? b.banner_sha256 : null;
  }
  return out;
}

function campaignJson(store: Store, r: Row): Json {
  return { ...r, item_count: liveItems(store, r.id).length };
}

function listCampaigns(c: RestContext): Json[] {
  const shopId = shopWithRight(c, RESOURCE, READ);
  const { store } = c.dev;
  return store
    .allRows("shop_campaigns")
    .filter((r) => r.shop_id === shopId && live(r))
    .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)) || String(a.id).localeCompare(String(b.id)))
    .map((r) => campaignJson(store, r));
}

function createCampaign(c: RestContext): Answer {
  const shopId = shopWithRight(c, RESOURCE, CREATE);
  const { store } = c.dev;
  const fields = campaignFields(obj(c.body), null);
  const id = randomUUID();
  const { value } = store.write(shopId, (w) =>
    w.upsert("shop_campaigns", { id, shop_id: shopId, description: null, banner_key: null, banner_mime: null, banner_sha256: null, ...fields }),
  );
  return { status: 201, body: campaignJson(store, value) };
}

function editCampaign(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const { store } = c.dev;
  const old = campaignOf(c, shopId);
  const fields = campaignFields(obj(c.body), old);
  const { value } = store.write(shopId, (w) => w.upsert("shop_campaigns", { id: old.id, ...fields }));
  return campaignJson(store, value);
}

function deleteCampaign(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const { store } = c.dev;
  const old = campaignOf(c, shopId);
  const at = store.nowIso();
  store.write(shopId, (w) => {
    for (const i of liveItems(store, old.id)) w.upsert("shop_campaign_items", { id: i.id, deleted_at: at });
    w.upsert("shop_campaigns", { id: old.id, deleted_at: at });
  });
  return { deleted: true, id: old.id, deleted_at: at };
}

// --- products ---------------------------------------------------------------------------------------

interface Product {
  id: string;
  name: string;
  price: number;
  brandId: string | null;
}

function productsOf(store: Store, shopId: string): Product[] {
  const prices = new Map<string, number>();
  for (const p of store.allRows("item_pricing")) {
    if (p.shop_id !== shopId || !live(p) || num(p.is_base) !== 1) continue;
    const was = prices.get(String(p.item_id));
    const v = num(p.selling_price);
    if (was === undefined || v < was) prices.set(String(p.item_id), v);
  }
  return store
    .allRows("inventory")
    .filter((i) => i.shop_id === shopId && live(i) && (i.is_active == null || num(i.is_active) === 1))
    .map((i) => ({ id: String(i.id), name: String(i.name ?? ""), price: prices.get(String(i.id)) ?? 0, brandId: i.brand_id == null ? null : String(i.brand_id) }));
}

function page(c: RestContext): { search: string; limit: number; offset: number } {
  const q = c.url.searchParams;
  const limit = Math.min(PAGE_MAX, Math.max(1, Math.floor(Number(q.get("limit") ?? 50)) || 50));
  const offset = Math.max(0, Math.floor(Number(q.get("offset") ?? 0)) || 0);
  return { search: (q.get("search") ?? "").trim().toLowerCase(), limit, offset };
}

function paged<T extends { name: string }>(rows: T[], p: { search: string; limit: number; offset: number }): { data: T[]; total: number } {
  const hits = rows.filter((r) => p.search === "" || r.name.toLowerCase().includes(p.search)).sort((a, b) => a.name.localeCompare(b.name));
  return { data: hits.slice(p.offset, p.offset + p.limit), total: hits.length };
}

function listItems(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, READ);
  const { store } = c.dev;
  const campaign = campaignOf(c, shopId);
  const products = new Map(productsOf(store, shopId).map((p) => [p.id, p]));
  const rows = liveItems(store, campaign.id).map((i) => {
    const p = products.get(String(i.item_id));
    return { ...i, name: p?.name ?? "", price: p?.price ?? 0 };
  });
  return paged(rows, page(c));
}

function availableItems(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, READ);
  const { store } = c.dev;
  const campaign = campaignOf(c, shopId);
  const taken = new Set(liveItems(store, campaign.id).map((i) => String(i.item_id)));
  const rows = productsOf(store, shopId)
    .filter((p) => !taken.has(p.id))
    .map((p) => ({ id: p.id, name: p.name, price: p.price }));
  return paged(rows, page(c));
}

/** Adds the shop's products among `ids` that the campaign lacks; answers the rows written. */
function addProducts(c: RestContext, shopId: string, campaign: Row, ids: string[]): Json {
  const { store } = c.dev;
  const known = new Set(productsOf(store, shopId).map((p) => p.id));
  const taken = new Set(liveItems(store, campaign.id).map((i) => String(i.item_id)));
  const fresh = [...new Set(ids)].filter((id) => known.has(id) && !taken.has(id));
  if (fresh.length === 0) return { added: 0, items: [] };
  const { value } = store.write(shopId, (w) =>
    fresh.map((itemId) =>
      w.upsert("shop_campaign_items", { id: randomUUID(), shop_id: shopId, campaign_id: campaign.id, item_id: itemId, discount_type: null, discount_value: null }),
    ),
  );
  return { added: value.length, items: value };
}

function idList(v: unknown): string[] {
  if (!Array.isArray(v) || v.length === 0 || !v.every((x) => typeof x === "string" && x !== "")) throw bad("item_ids must be a list of product ids");
  if (v.length > MAX_IDS) throw bad(`At most ${MAX_IDS} products at a time`);
  return v as string[];
}

function addItems(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  return addProducts(c, shopId, campaignOf(c, shopId), idList(obj(c.body).item_ids));
}

function addBrand(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const campaign = campaignOf(c, shopId);
  const brand = ofShop(c.dev.store, "item_brands", obj(c.body).brand_id, shopId);
  if (!brand) throw new ApiFail(404, "not_found", "Brand not found");
  const ids = productsOf(c.dev.store, shopId).filter((p) => p.brandId === brand.id).map((p) => p.id);
  return addProducts(c, shopId, campaign, ids);
}

function addCategory(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const { store } = c.dev;
  const campaign = campaignOf(c, shopId);
  const category = ofShop(store, "item_categories", obj(c.body).category_id, shopId);
  if (!category) throw new ApiFail(404, "not_found", "Category not found");
  const ids = store.allRows("item_category_lists").filter((l) => l.category_id === category.id && live(l)).map((l) => String(l.item_id));
  return addProducts(c, shopId, campaign, ids);
}

function removeItems(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const { store } = c.dev;
  const campaign = campaignOf(c, shopId);
  const ids = new Set(idList(obj(c.body).item_ids));
  const gone = liveItems(store, campaign.id).filter((i) => ids.has(String(i.item_id)));
  if (gone.length === 0) return { removed: 0, items: [] };
  const at = store.nowIso();
  const { value } = store.write(shopId, (w) => gone.map((i) => w.upsert("shop_campaign_items", { id: i.id, deleted_at: at })));
  return { removed: value.length, items: value };
}

function itemOf(c: RestContext, shopId: string): Row {
  const r = ofShop(c.dev.store, "shop_campaign_items", c.params.item, shopId);
  if (!r) throw new ApiFail(404, "not_found", "Campaign item not found");
  return r;
}

function removeItem(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const item = itemOf(c, shopId);
  const { value } = c.dev.store.write(shopId, (w) => w.upsert("shop_campaign_items", { id: item.id, deleted_at: c.dev.store.nowIso() }));
  return value;
}

function itemDiscount(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const item = itemOf(c, shopId);
  const b = obj(c.body);
  const own =
    b.discount_type == null && b.discount_value == null
      ? { discount_type: null, discount_value: null }
      : b.discount_type === "multibuy"
        ? (() => {
            throw bad("A product's own discount is a percentage or a fixed amount");
          })()
        : discountArgs(b.discount_type, b.discount_value);
  const { value } = c.dev.store.write(shopId, (w) => w.upsert("shop_campaign_items", { id: item.id, ...own }));
  return value;
}

// --- order offers -----------------------------------------------------------------------------------

interface Offer extends Json {
  id: string;
  shop_id: string;
  status: "active" | "paused" | "ended";
  uses: number;
  spent: number;
  reserved: number;
}

const offers = serverLists<Offer>("campaign-offers");

export function resetOffers(dev: DevServer): void {
  offers.reset(dev);
}

/** Lets a test (or the double's control) record what buyers used of an offer. */
export function offersOf(dev: DevServer): Offer[] {
  return offers.of(dev);
}

function offerState(o: Offer, now = Date.now()): string {
  if (o.status === "ended" || time(o.ends_at) <= now) return "ended";
  if (o.budget != null && num(o.spent) + num(o.reserved) >= num(o.budget)) return "used_up";
  if (o.status === "paused") return "paused";
  if (o.starts_at != null && time(o.starts_at) > now) return "scheduled";
  return "live";
}

function offerJson(o: Offer): Json {
  const budgetLeft = o.budget == null ? null : Math.max(0, num(o.budget) - num(o.spent) - num(o.reserved));
  return { ...o, state: offerState(o), budget_left: budgetLeft };
}

const optionalNumber = (v: unknown, what: string): number | null => {
  if (v === null || v === undefined || v === "") return null;
  const n = Number(v);
  if (!Number.isFinite(n) || n < 0) throw bad(`${what} must be a number of 0 or more`);
  return n;
};

function offerFields(b: Json): Json {
  const kind = b.kind;
  if (kind !== "order" && kind !== "delivery") throw bad("kind must be order or delivery");
  const type = b.discount_type;
  if (type !== "percentage" && type !== "fixed") throw bad("discount_type must be percentage or fixed");
  const value = Number(b.value);
  if (!Number.isFinite(value) || value <= 0) throw bad("Enter how much the offer takes off.");
  if (type === "percentage" && value > 100) throw bad("A percentage can't be more than 100.");
  const ends = isoArg(b.ends_at, "ends_at");
  const starts = b.starts_at == null || b.starts_at === "" ? null : isoArg(b.starts_at, "starts_at");
  if (time(ends) <= (starts === null ? Date.now() : time(starts))) throw bad("The offer must end after it starts.");
  const code = typeof b.code === "string" ? b.code.trim().toUpperCase() : "";
  const auto = b.auto_apply === true || code === "";
  if (!auto && !/^[A-Z0-9]{3,30}$/.test(code)) throw bad("Enter a code of at least 3 letters or numbers.");
  const limit = optionalNumber(b.per_buyer_limit, "per_buyer_limit");
  return {
    kind, discount_type: type, value,
    max_discount: type === "percentage" ? optionalNumber(b.max_discount, "max_discount") : null,
    min_subtotal: optionalNumber(b.min_subtotal, "min_subtotal") ?? 0,
    starts_at: starts, ends_at: ends, auto_apply: auto, code: auto ? "" : code,
    budget: optionalNumber(b.budget, "budget"),
    per_buyer_limit: limit === null ? null : Math.max(1, Math.floor(limit)),
    first_order_only: b.first_order_only === true,
    referred_only: b.referred_only === true,
    title: typeof b.title === "string" ? b.title.trim().slice(0, 120) : "",
    cities: Array.isArray(b.cities) ? b.cities.filter((x) => typeof x === "string").slice(0, 50) : [],
  };
}

function offerOf(c: RestContext, shopId: string): Offer {
  const o = offers.of(c.dev).find((x) => x.id === c.params.offer && x.shop_id === shopId);
  if (!o) throw new ApiFail(404, "not_found", "Offer not found");
  return o;
}

function listOffers(c: RestContext): Json[] {
  const shopId = shopWithRight(c, RESOURCE, READ);
  const floor = Date.now() - 90 * 86_400_000;
  return offers
    .of(c.dev)
    .filter((o) => o.shop_id === shopId && (offerState(o) !== "ended" || time(o.ended_at ?? o.ends_at) >= floor))
    .sort((a, b) => String(b.created_at).localeCompare(String(a.created_at)))
    .map(offerJson);
}

function createOffer(c: RestContext): Answer {
  const shopId = shopWithRight(c, RESOURCE, CREATE);
  const now = new Date().toISOString();
  const o: Offer = { id: randomUUID(), shop_id: shopId, ...offerFields(obj(c.body)), status: "active", uses: 0, spent: 0, reserved: 0, created_at: now, updated_at: now };
  offers.of(c.dev).push(o);
  return { status: 201, body: offerJson(o) };
}

function editOffer(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const o = offerOf(c, shopId);
  if (offerState(o) === "ended") throw new ApiFail(409, "conflict", "This offer has ended");
  const fields = offerFields(obj(c.body));
  // An offer that has begun keeps its start.
  if (o.starts_at == null || time(o.starts_at) <= Date.now()) fields.starts_at = o.starts_at;
  Object.assign(o, fields, { updated_at: new Date().toISOString() });
  return offerJson(o);
}

function deleteOffer(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const o = offerOf(c, shopId);
  if (o.uses > 0) throw new ApiFail(409, "conflict", "An offer buyers have used can be ended, not deleted");
  const list = offers.of(c.dev);
  list.splice(list.indexOf(o), 1);
  return { deleted: true };
}

const OFFER_ACTIONS: Record<string, (o: Offer) => void> = {
  pause: (o) => void (o.status = "paused"),
  resume: (o) => void (o.status = "active"),
  end: (o) => {
    o.status = "ended";
    o.ended_at = new Date().toISOString();
  },
};

function offerAction(c: RestContext): Json {
  const shopId = shopWithRight(c, RESOURCE, UPDATE);
  const act = Object.hasOwn(OFFER_ACTIONS, c.params.action) ? OFFER_ACTIONS[c.params.action] : null;
  if (!act) throw new ApiFail(404, "not_found", "No such offer action");
  const o = offerOf(c, shopId);
  if (offerState(o) === "ended") throw new ApiFail(409, "conflict", "This offer has ended");
  act(o);
  o.updated_at = new Date().toISOString();
  return offerJson(o);
}

type Answer = { status: number; body: unknown };

const base = "/v1/shops/{shop}/campaigns";

export const CAMPAIGN_ROUTES: RestRoute[] = [
  { method: "GET", path: base, handler: listCampaigns },
  { method: "POST", path: base, handler: createCampaign },
  { method: "DELETE", path: `${base}/items/{item}`, handler: removeItem },
  { method: "PATCH", path: `${base}/items/{item}/discount`, handler: itemDiscount },
  { method: "DELETE", path: `${base}/{campaign}`, handler: deleteCampaign },
  { method: "PATCH", path: `${base}/{campaign}`, handler: editCampaign },
  { method: "GET", path: `${base}/{campaign}/available-items?…`, handler: availableItems },
  { method: "POST", path: `${base}/{campaign}/items`, handler: addItems },
  { method: "POST", path: `${base}/{campaign}/items/brand`, handler: addBrand },
  { method: "POST", path: `${base}/{campaign}/items/category`, handler: addCategory },
  { method: "POST", path: `${base}/{campaign}/items/remove`, handler: removeItems },
  { method: "GET", path: `${base}/{campaign}/items?…`, handler: listItems },
  { method: "GET", path: "/v1/shops/{shop}/offers", handler: listOffers },
  { method: "POST", path: "/v1/shops/{shop}/offers", handler: createOffer },
  { method: "DELETE", path: "/v1/shops/{shop}/offers/{offer}", handler: deleteOffer },
  { method: "PUT", path: "/v1/shops/{shop}/offers/{offer}", handler: editOffer },
  { method: "POST", path: "/v1/shops/{shop}/offers/{offer}/{action}", handler: offerAction },
];
