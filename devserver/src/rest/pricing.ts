// A product's price tiers (its single item price and pack prices, `item_pricing` rows) and the units
// they are sold in (`measurements`). Rows of the shop store, so every change reaches tills through the
// change feed and the websocket; a removed tier is marked deleted, as tills keep it.

import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import type { Row } from "../store.js";

type Json = Record<string, unknown>;

const READ = 1;
const UPDATE = 4;
const MAX_PACK = 10000;
const MAX_MONEY = 100000000;

const live = (r: Row | null): r is Row => r != null && r.deleted_at == null;

/** The shop, when the caller may use it and is its owner or holds `bits` on inventory. */
const shopWith = (c: RestContext, bits: number): string => shopWithRight(c, "inventory", bits);

function itemOf(c: RestContext, shopId: string): Row {
  const item = c.dev.store.getRow("inventory", c.params.item);
  if (!live(item) || item.shop_id !== shopId) throw new ApiFail(404, "not_found", "Product not found");
  return item;
}

/** The shop's own units and the ones every shop has. */
function measurementsOf(c: RestContext, shopId: string): Row[] {
  return c.dev.store.allRows("measurements").filter((m) => live(m) && (m.shop_id == null || m.shop_id === shopId));
}

function tierJson(c: RestContext, t: Row): Json {
  const m = typeof t.measurement_id === "string" ? c.dev.store.getRow("measurements", t.measurement_id) : null;
  return {
    id: t.id, item_id: t.item_id, option_id: t.option_id ?? null, measurement_id: t.measurement_id ?? null,
    measurement_name: live(m) ? m.name : "", multiplier: Number(t.multiplier ?? 1), cost_price: Number(t.cost_price ?? 0),
    selling_price: Number(t.selling_price ?? 0), is_base: Number(t.is_base ?? 0) === 1, updated_at: t.updated_at,
  };
}

/** Live tiers of the item, and of exactly that variant (none matching none). */
function tiersOf(c: RestContext, shopId: string, itemId: string, optionId: string | null): Row[] {
  return c.dev.store
    .allRows("item_pricing")
    .filter((t) => live(t) && t.shop_id === shopId && t.item_id === itemId && (t.option_id ?? null) === optionId);
}

function money(v: unknown, what: string): number {
  if (typeof v !== "number" || !Number.isFinite(v) || v < 0 || v > MAX_MONEY) {
    throw new ApiFail(400, "bad_request", `${what} must be a number from 0 to ${MAX_MONEY}`);
  }
  return v;
}

function packSize(v: unknown): number {
  if (typeof v !== "number" || !Number.isInteger(v) || v < 2 || v > MAX_PACK) {
    throw new ApiFail(400, "bad_request", `multiplier must be a whole number from 2 to ${MAX_PACK}`);
  }
  return v;
}

/** A pack tier may not share its unit or its size with another pack tier of the same product. */
function refuseDuplicate(others: Row[], measurementId: unknown, multiplier: number): void {
  const clash = others.find((t) => Number(t.is_base ?? 0) !== 1 && (t.measurement_id === measurementId || Math.abs(Number(t.multiplier) - multiplier) < 0.0001));
  if (clash) throw new ApiFail(409, "duplicate_tier", "There is already a price for that unit or pack size");
}

function tierIn(c: RestContext, shopId: string, item: Row): Row {
  const t = c.dev.store.getRow("item_pricing", c.params.pricing);
  if (!live(t) || t.shop_id !== shopId || t.item_id !== item.id) throw new ApiFail(404, "not_found", "Price not found");
  return t;
}

export const PRICING_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/measurements",
    handler: (c) => {
      const shopId = shopWith(c, READ);
      return measurementsOf(c, shopId)
        .sort((a, b) => Number(b.is_system ?? 0) - Number(a.is_system ?? 0) || String(a.name).localeCompare(String(b.name)))
        .map((m) => ({ id: m.id, name: m.name, is_system: Number(m.is_system ?? 0) === 1, base: Number(m.base ?? 0) === 1 }));
    },
  },
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/products/{item}/pricing?…",
    handler: (c) => {
      const shopId = shopWith(c, READ);
      const item = itemOf(c, shopId);
      const optionId = c.url.searchParams.get("option_id") || null;
      return tiersOf(c, shopId, String(item.id), optionId)
        .sort((a, b) => Number(b.is_base ?? 0) - Number(a.is_base ?? 0) || Number(a.multiplier) - Number(b.multiplier))
        .map((t) => tierJson(c, t));
    },
  },
  {
    method: "POST",
    path: "/v1/shops/{shop}/inventory/products/{item}/pricing",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const item = itemOf(c, shopId);
      const b = obj(c.body);
      const optionId = typeof b.option_id === "string" && b.option_id !== "" ? b.option_id : null;
      if (optionId !== null) {
        const option = c.dev.store.getRow("item_options", optionId);
        if (!live(option) || option.item_id !== item.id) throw new ApiFail(400, "bad_request", "Unknown variant");
      }
      const unit = measurementsOf(c, shopId).find((m) => m.id === b.measurement_id);
      if (!unit) throw new ApiFail(400, "bad_request", "Unknown unit");
      const multiplier = packSize(b.multiplier);
      const values = { selling_price: money(b.selling_price, "selling_price"), cost_price: money(b.cost_price ?? 0, "cost_price") };
      refuseDuplicate(tiersOf(c, shopId, String(item.id), optionId), unit.id, multiplier);
      const { value } = c.dev.store.write(shopId, (w) =>
        w.upsert("item_pricing", {
          id: crypto.randomUUID(), shop_id: shopId, item_id: item.id, option_id: optionId, measurement_id: unit.id,
          multiplier, ...values, is_base: 0,
        }),
      );
      return { status: 201, body: tierJson(c, value) };
    },
  },
  {
    method: "PATCH",
    path: "/v1/shops/{shop}/inventory/products/{item}/pricing/{pricing}",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const item = itemOf(c, shopId);
      const tier = tierIn(c, shopId, item);
      const b = obj(c.body);
      const values: Row = { id: tier.id, selling_price: money(b.selling_price, "selling_price") };
      if (b.cost_price != null) values.cost_price = money(b.cost_price, "cost_price");
      if (b.multiplier != null) {
        // The single item is one item; only a pack changes its size.
        if (Number(tier.is_base ?? 0) === 1) throw new ApiFail(400, "bad_request", "The single item price holds one item");
        values.multiplier = packSize(b.multiplier);
        const others = tiersOf(c, shopId, String(item.id), (tier.option_id as string | null) ?? null).filter((t) => t.id !== tier.id);
        refuseDuplicate(others, undefined, values.multiplier as number);
      }
      return tierJson(c, c.dev.store.write(shopId, (w) => w.upsert("item_pricing", values)).value);
    },
  },
  {
    method: "DELETE",
    path: "/v1/shops/{shop}/inventory/products/{item}/pricing/{pricing}",
    handler: (c) => {
      const shopId = shopWith(c, UPDATE);
      const item = itemOf(c, shopId);
      const tier = tierIn(c, shopId, item);
      if (Number(tier.is_base ?? 0) === 1) throw new ApiFail(400, "bad_request", "The single item price can't be removed");
      c.dev.store.write(shopId, (w) => w.upsert("item_pricing", { id: tier.id, deleted_at: c.dev.store.nowIso() }));
      return { status: 204 };
    },
  },
];
