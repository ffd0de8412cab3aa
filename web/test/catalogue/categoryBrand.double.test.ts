// Category and brand writes on the till's database, and a category delete the double makes first:
// the local rows are patched without an outbox row; a category the server never had goes locally.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { CategoriesLocalRepo, CategoryMutationsRepo } from "../../src/catalogue/categoryRepo";
import { BrandsMutationsRepo, BrandsScreenLocalRepo } from "../../src/catalogue/brandRepo";
import { BrandListCache, CategoryCountsCache } from "../../src/catalogue/catalogueCache";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "inventory", "item_categories", "item_category_lists"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"), groceries: await seedId("category:Groceries"), rice: await seedId("item:1"), beans: await seedId("item:2") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  d.db.exec("DELETE FROM sync_outbox");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

const api = shopApi(() => dev, () => ids.shop!, () => token);
const local = (sql: string, ...values: unknown[]) => d.db.prepare(sql).all(...values) as Record<string, any>[];
const outbox = () => local("SELECT table_name, row_id FROM sync_outbox ORDER BY id");
const owner = () => ({ shopId: ids.shop!, userId: ids.owner! });

describe("deleting a category", () => {
  it("deleted on the server first, then patched here without an outbox row", async () => {
    const links = local("SELECT id FROM item_category_lists WHERE category_id = ? AND deleted_at IS NULL", ids.groceries);
    expect(links.length).toBeGreaterThan(0);
    expect(await CategoryMutationsRepo.delete(owner(), ids.groceries!)).toEqual({ storeLeft: false });
    expect(local("SELECT COUNT(*) AS n FROM item_category_lists WHERE category_id = ? AND deleted_at IS NULL", ids.groceries)).toEqual([{ n: 0 }]);
    expect(local("SELECT deleted_at IS NOT NULL AS gone FROM item_categories WHERE id = ?", ids.groceries)).toEqual([{ gone: 1 }]);
    expect(outbox()).toEqual([]);
    const server = (await api("sync/table?name=item_categories&limit=1000")).rows.find((r: any) => r.id === ids.groceries);
    expect(server.deleted_at).not.toBeNull();
    expect((await CategoriesLocalRepo.getCategoriesWithCount(ids.shop!)).map((c) => c.id)).not.toContain(ids.groceries);
  });

  it("one the server never had (404) is deleted here, links first, through the outbox", async () => {
    const made = await CategoryMutationsRepo.add(owner(), "Local only", "cat-local");
    await CategoryMutationsRepo.addProducts(owner(), made.id, [ids.rice!]);
    d.db.exec("DELETE FROM sync_outbox");
    await CategoryMutationsRepo.delete(owner(), made.id);
    expect(local("SELECT deleted_at IS NOT NULL AS gone FROM item_categories WHERE id = 'cat-local'")).toEqual([{ gone: 1 }]);
    expect(outbox().map((r) => r.table_name)).toEqual(["item_category_lists", "item_categories"]);
  });

  it("is refused on the device for a cashier, before the server is asked", async () => {
    await expect(CategoryMutationsRepo.delete({ shopId: ids.shop!, userId: ids.cashier! }, ids.groceries!)).rejects.toThrow();
    const server = (await api("sync/table?name=item_categories&limit=1000")).rows.find((r: any) => r.id === ids.groceries);
    expect(server.deleted_at ?? null).toBeNull();
  });
});

describe("assigning products to a category", () => {
  it("revives a removed link instead of adding a second, and skips a live one", async () => {
    await CategoryMutationsRepo.add(owner(), "Picks", "picks");
    await CategoryMutationsRepo.addProducts(owner(), "picks", [ids.rice!, ids.beans!]);
    await CategoryMutationsRepo.removeProducts(owner(), "picks", [ids.rice!]);
    await CategoryMutationsRepo.addProducts(owner(), "picks", [ids.rice!, ids.beans!]);
    expect(local("SELECT item_id, deleted_at FROM item_category_lists WHERE category_id = 'picks' ORDER BY item_id")).toEqual(
      [{ item_id: ids.rice, deleted_at: null }, { item_id: ids.beans, deleted_at: null }].sort((a, b) => a.item_id!.localeCompare(b.item_id!)),
    );
    expect((await CategoriesLocalRepo.getItemsNotInCategory(ids.shop!, "picks", { limit: 100, offset: 0 })).map((p) => p.id)).not.toContain(ids.rice);
  });
});

describe("brands", () => {
  it("deleting a brand leaves its products without one, in one transaction with the brand", async () => {
    const brand = await BrandsMutationsRepo.add(owner(), { name: "Acme", description: null }, "acme");
    await BrandsMutationsRepo.addProducts(owner(), brand.id, [ids.rice!, ids.beans!]);
    await BrandsMutationsRepo.removeProducts(owner(), [ids.beans!]);
    expect((await BrandsScreenLocalRepo.getBrands(ids.shop!, 21, 0)).find((b) => b.id === "acme")?.count).toBe(1);
    await BrandsMutationsRepo.delete(owner(), "acme");
    expect(local("SELECT COUNT(*) AS n FROM inventory WHERE brand_id = 'acme'")).toEqual([{ n: 0 }]);
    expect(local("SELECT deleted_at IS NOT NULL AS gone FROM item_brands WHERE id = 'acme'")).toEqual([{ gone: 1 }]);
    expect(await BrandsScreenLocalRepo.getBrands(ids.shop!, 21, 0)).toEqual([]);
  });
});

describe("kept lists", () => {
  it("category counts come from the kept copy until a refresh is forced", async () => {
    const first = await CategoryCountsCache.get(ids.shop!);
    expect(JSON.parse(localStorage.getItem(`category_counts_${ids.shop}`)!).data).toEqual(first);
    await CategoryMutationsRepo.removeProducts(owner(), ids.groceries!, [ids.rice!]);
    const count = (rows: Array<{ id: string; count: number }>) => rows.find((c) => c.id === ids.groceries)!.count;
    expect(count(await CategoryCountsCache.get(ids.shop!))).toBe(count(first));
    expect(count(await CategoryCountsCache.get(ids.shop!, true))).toBe(count(first) - 1);
  });

  it("the brand list is changed in place by an add, an edit and a delete, and read again only when forced", async () => {
    await BrandsMutationsRepo.add(owner(), { name: "Zeta", description: null }, "zeta");
    expect((await BrandListCache.get(ids.shop!)).map((b) => b.name)).toEqual(["Zeta"]);
    await BrandListCache.put(ids.shop!, { id: "acme", name: "Acme", description: null });
    await BrandListCache.put(ids.shop!, { id: "zeta", name: "Zeta Foods", description: "x" });
    expect((await BrandListCache.get(ids.shop!)).map((b) => [b.id, b.name])).toEqual([["acme", "Acme"], ["zeta", "Zeta Foods"]]);
    await BrandListCache.drop(ids.shop!, "acme");
    expect((await BrandListCache.get(ids.shop!)).map((b) => b.id)).toEqual(["zeta"]);
    expect((await BrandListCache.get(ids.shop!, true)).map((b) => b.name)).toEqual(["Zeta"]);
  });
});
