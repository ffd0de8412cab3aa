// Organising categories: the shop's uncategorised products grouped by the first word of their name
// ("detail": the first two), each group filed into a category the shop has or a new one. Simple and
// deterministic, enough to drive the review screen. An apply is remembered in memory so it can be
// undone; its categories and links are shop rows, so tills get them (and their undo) by the change feed.

import { randomUUID } from "node:crypto";
import { ApiFail } from "../http.js";
import type { RestContext, RestRoute } from "../rest.js";
import { obj } from "../restArgs.js";
import { shopWithRight } from "../restRights.js";
import { serverLists } from "../serverLists.js";
import type { Row } from "../store.js";
import { categoryName, linkProducts } from "./catalogue.js";

const READ = 1;
const CREATE = 2;
const UPDATE = 4;

/** Where a group goes: a category the shop has ("shop"), the one holding most products of the same word ("shop_department"), or a new one. */
type Kind = "shop" | "shop_department" | "department" | "category";
/** "review": a word too short to trust; "unclassified": a product alone with its word. Both wait. */
type Status = "ready" | "review" | "unclassified";

interface Group {
  key: string;
  kind: Kind;
  status: Status;
  name: string;
  category_id: string | null;
  item_ids: string[];
  product_count: number;
}

interface Run {
  id: string;
  shopId: string;
  categoryIds: string[];
  linkIds: string[];
  undone: boolean;
}

const runs = serverLists<Run>("organise-runs");
export const resetOrganise = runs.reset;

const live = (r: Row | null | undefined): r is Row => r != null && r.deleted_at == null;
const words = (name: unknown): string[] => (String(name ?? "").toLowerCase().match(/\p{L}[\p{L}']+/gu) ?? []);
const titled = (key: string): string => key.replace(/(^|\s)\p{L}/gu, (m) => m.toUpperCase());

function keyOf(name: unknown, detail: boolean): string | null {
  const w = words(name);
  if (w.length === 0) return null;
  return detail && w.length > 1 ? `${w[0]} ${w[1]}` : w[0];
}

function suggest(c: RestContext, shopId: string, detail: boolean): Group[] {
  const { store } = c.dev;
  const categories = store.allRows("item_categories").filter((r) => live(r) && r.shop_id === shopId);
  const liveCategory = new Set(categories.map((r) => r.id));
  const categoryOf = new Map<unknown, unknown>();
  for (const l of store.allRows("item_category_lists")) if (live(l) && l.shop_id === shopId && liveCategory.has(l.category_id)) categoryOf.set(l.item_id, l.category_id);
  const products = store.allRows("inventory").filter((r) => live(r) && r.shop_id === shopId);

  // Where the shop already keeps products of each word.
  const kept = new Map<string, Map<string, number>>();
  for (const p of products) {
    const key = keyOf(p.name, detail);
    const cat = categoryOf.get(p.id);
    if (key === null || cat === undefined) continue;
    const m = kept.get(key) ?? new Map<string, number>();
    m.set(String(cat), (m.get(String(cat)) ?? 0) + 1);
    kept.set(key, m);
  }

  const byKey = new Map<string, string[]>();
  for (const p of products.filter((p) => !categoryOf.has(p.id)).sort((a, b) => String(a.id).localeCompare(String(b.id)))) {
    const key = keyOf(p.name, detail) ?? "";
    byKey.set(key, [...(byKey.get(key) ?? []), String(p.id)]);
  }

  const groups: Group[] = [];
  for (const [key, ids] of byKey) {
    const named = categories.find((r) => String(r.name ?? "").toLowerCase() === key);
    const counts = [...(kept.get(key) ?? new Map<string, number>())];
    const total = counts.reduce((s, [, n]) => s + n, 0);
    const most = counts.sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]))[0];
    let kind: Kind = detail ? "category" : "department";
    let categoryId: string | null = null;
    let name = titled(key);
    if (named) [kind, categoryId, name] = ["shop", String(named.id), String(named.name)];
    else if (most && most[1] * 2 > total) [kind, categoryId, name] = ["shop_department", most[0], String(store.getRow("item_categories", most[0])?.name ?? "")];
    const status: Status = key.length < 3 ? (ids.length > 1 ? "review" : "unclassified") : categoryId === null && ids.length < 2 ? "unclassified" : "ready";
    groups.push({ key: `${detail ? "d" : "f"}:${key}`, kind, status, name, category_id: categoryId, item_ids: ids, product_count: ids.length });
  }
  return groups.sort((a, b) => b.product_count - a.product_count || a.key.localeCompare(b.key));
}

const detailOf = (v: unknown): boolean => Array.isArray(v) && v.includes("*");

export const ORGANISE_ROUTES: RestRoute[] = [
  {
    method: "GET",
    path: "/v1/shops/{shop}/inventory/categories/organise[?detail=*]",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", READ);
      return { groups: suggest(c, shopId, c.url.searchParams.get("detail") === "*") };
    },
  },
  {
    // Groups are named by key and filed as suggested now: products filed meanwhile are left alone.
    method: "POST",
    path: "/v1/shops/{shop}/inventory/categories/organise",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", CREATE | UPDATE);
      const body = obj(c.body);
      if (!Array.isArray(body.groups)) throw new ApiFail(400, "bad_request", "groups must be a list");
      const wanted = new Map<string, unknown>();
      for (const g of body.groups) {
        const key = obj(g).key;
        if (typeof key !== "string") throw new ApiFail(400, "bad_request", "each group needs its key");
        wanted.set(key, obj(g).name);
      }
      const current = suggest(c, shopId, detailOf(body.detail)).filter((g) => g.status === "ready" && wanted.has(g.key));
      // Names are checked before anything is written.
      const plan = current.map((g) => ({ g, name: g.category_id === null ? categoryName(c, shopId, wanted.get(g.key), null) : g.name }));
      const names = plan.filter((p) => p.g.category_id === null).map((p) => p.name.toLowerCase());
      if (new Set(names).size !== names.length) throw new ApiFail(409, "conflict", "Two new categories have the same name");

      const run: Run = { id: randomUUID(), shopId, categoryIds: [], linkIds: [], undone: false };
      const { value: categories } = c.dev.store.write(shopId, (w) =>
        plan.map(({ g, name }) => {
          let id = g.category_id;
          if (id === null) {
            id = String(w.upsert("item_categories", { id: randomUUID(), shop_id: shopId, name }).id);
            run.categoryIds.push(id);
          }
          const items = g.item_ids.map((i) => c.dev.store.getRow("inventory", i)).filter(live);
          run.linkIds.push(...linkProducts(w, c, shopId, id, items));
          return { id, name, created: g.category_id === null, product_count: items.length };
        }),
      );
      runs.of(c.dev).push(run);
      return { run_id: run.id, categories, filed: categories.reduce((s, x) => s + x.product_count, 0) };
    },
  },
  {
    // The run's links go, then its new categories unless something else was filed there since. Again is a no-op.
    method: "POST",
    path: "/v1/shops/{shop}/inventory/categories/organise/{run}/undo",
    handler: (c) => {
      const shopId = shopWithRight(c, "inventory", UPDATE);
      const run = runs.of(c.dev).find((r) => r.id === c.params.run && r.shopId === shopId);
      if (!run) throw new ApiFail(404, "not_found", "Nothing to put back");
      if (run.undone) return { run_id: run.id, undone: true };
      const { store } = c.dev;
      const at = store.nowIso();
      const mine = new Set(run.linkIds);
      store.write(shopId, (w) => {
        for (const id of run.linkIds) if (live(store.getRow("item_category_lists", id))) w.upsert("item_category_lists", { id, deleted_at: at });
        for (const id of run.categoryIds) {
          const others = store.allRows("item_category_lists").some((l) => live(l) && l.category_id === id && !mine.has(String(l.id)));
          if (!others && live(store.getRow("item_categories", id))) w.upsert("item_categories", { id, deleted_at: at });
        }
      });
      run.undone = true;
      return { run_id: run.id, undone: true };
    },
  },
];
