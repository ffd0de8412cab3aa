// The product page's store on the till's real schema: a create retried after a refusal writes one
// product under the first drawn id and reaches the double once; edits, copies and the cache.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { cacheKey } from "../../src/productPage/formCache";
import {
  BarcodeActions, CreateProductStoreActions as A, ExpiryActions, VariantActions, useCreateProductStore,
} from "../../src/productPage/createProductStore";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "shop_locations", "measurements", "inventory", "item_pricing", "item_categories"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;
let storage: Map<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"), location: await seedId("location:main"),
    rice: await seedId("item:1"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  d.db.exec("DELETE FROM sync_outbox");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  storage = memoryStorage();
  useCreateProductStore.setState({ locationId: null });
});
afterEach(() => d.close());

const api = shopApi(() => dev, () => ids.shop!, () => token);
const local = (sql: string, ...values: unknown[]) => d.db.prepare(sql).all(...values) as Record<string, any>[];
const s = () => useCreateProductStore.getState();
const owner = () => ({ shopId: ids.shop!, userId: ids.owner! });

/** Two sizes with their own barcodes and prices, and a barcode on the product. */
async function typeMug(): Promise<void> {
  await A.openCreate(owner());
  A.setLocation(ids.location!);
  A.setField("name", "Enamel mug");
  A.setField("sellingPrice", "1500");
  A.setField("cost", "900");
  expect(BarcodeActions.add(" 2000000090115\n")).toBeNull();
  VariantActions.addGroup("size");
  const [small] = s().form.variantGroupsMap.size!.options;
  VariantActions.addOption("size");
  const large = s().form.variantGroupsMap.size!.options[1]!;
  VariantActions.setOption(small!, { name: "Small", barcode: "2000000090122", initialStock: 4 });
  VariantActions.setOption(large, { name: "Large", price: "2000", barcode: "2000000090139" });
  ExpiryActions.setTracking(large, true);
}

describe("creating", () => {
  it("a save refused once is retried under the same id, writes one product and reaches the double once", async () => {
    await typeMug();
    const refused = await A.save({ shopId: ids.shop!, userId: ids.cashier! });
    expect(refused).toEqual({ ok: false, tone: "error", text: "You do not have permission to perform this action: 'inventory' with action: 'ADD'" });
    const firstId = s().createItemId;
    expect(firstId).toMatch(/^[0-9a-f-]{36}$/);
    expect(s().fields.name).toBe("Enamel mug");

    expect(await A.save(owner())).toEqual({ ok: true, tone: "info", text: "Product created successfully" });
    expect(local("SELECT id, name, has_options FROM inventory WHERE name = 'Enamel mug'")).toEqual([{ id: firstId, name: "Enamel mug", has_options: 1 }]);
    expect(local("SELECT o.name, p.selling_price, b.barcode FROM item_options o JOIN item_pricing p ON p.option_id = o.id LEFT JOIN item_barcodes b ON b.option_id = o.id WHERE o.item_id = ? ORDER BY o.name", firstId)).toEqual([
      { name: "Large", selling_price: 2000, barcode: "2000000090139" },
      { name: "Small", selling_price: 1500, barcode: "2000000090122" },
    ]);
    expect(local("SELECT b.qty_initial, b.expiry_date IS NOT NULL AS dated FROM stock_batches b WHERE b.item_id = ? ORDER BY qty_initial", firstId)).toEqual([
      { qty_initial: 1, dated: 1 }, { qty_initial: 4, dated: 0 },
    ]);
    // The page starts afresh: a new product will draw a new id.
    expect([s().fields.name, s().createItemId, s().form.variantGroupIds]).toEqual(["", null, []]);

    const body = outboxPushBody(d);
    for (let attempt = 0; attempt < 2; attempt++) expect((await api("sync/push", body)).results.every((r: any) => r.ok)).toBe(true);
    expect(await api("inventory/products/check-names", { names: ["enamel MUG"] })).toEqual([{ id: firstId, name: "Enamel mug" }]);
    const options = (await api("sync/table?name=item_options&limit=1000")).rows.filter((r: any) => r.item_id === firstId);
    expect(options.length).toBe(2);
  });

  it("stops at the first failing field before drawing an id, and at a barcode another product holds", async () => {
    await typeMug();
    A.setField("sellingPrice", "-1");
    expect(await A.save(owner())).toMatchObject({ ok: false, text: "Price must be positive" });
    expect([s().createItemId, s().moreOpen, s().fieldErrors]).toEqual([null, true, { sellingPrice: "Price must be positive" }]);
    A.setField("sellingPrice", "1500");
    expect(await A.save(owner())).toMatchObject({ ok: true });
    await typeMug();
    A.setField("name", "Tin mug");
    expect(await A.save(owner())).toMatchObject({ ok: false, text: "2000000090115 already belongs to Enamel mug" });
    expect(local("SELECT count(*) AS n FROM inventory WHERE name = 'Tin mug'")).toEqual([{ n: 0 }]);
  });
});

describe("the unsaved-product cache", () => {
  it("keeps what was typed when the page is left, and nothing once the product is created or cleared", async () => {
    await typeMug();
    A.leaveCreate(owner());
    const key = cacheKey(ids.owner!, ids.shop!);
    expect(storage.has(key)).toBe(true);
    await A.openCreate(owner());
    expect(s().fields.name).toBe("Enamel mug");
    expect(s().form.barcodes.map((b) => b.value)).toEqual(["2000000090115"]);
    const large = Object.values(s().form.variantOptionsMap).find((o) => o.name === "Large")!;
    expect(large.batches).toHaveLength(1);

    A.setLocation(ids.location!);
    expect(await A.save(owner())).toMatchObject({ ok: true });
    expect(storage.has(key)).toBe(false);
    A.leaveCreate(owner());
    expect(storage.has(key)).toBe(false);

    A.setField("name", "Cleared");
    A.clearForm(owner());
    A.leaveCreate(owner());
    expect(storage.has(key)).toBe(false);
  });
});

describe("editing and copying", () => {
  async function savedMug(): Promise<string> {
    await typeMug();
    await A.save(owner());
    return String(local("SELECT id FROM inventory WHERE name = 'Enamel mug'")[0]!.id);
  }

  it("an edit without changes writes nothing; a price change writes and says what was saved", async () => {
    const id = await savedMug();
    expect(await A.openEdit(ids.shop!, id)).toBe(true);
    A.setLocation(ids.location!);
    expect(s().fields.name).toBe("Enamel mug");
    d.db.exec("DELETE FROM sync_outbox");
    expect(await A.save(owner())).toEqual({ ok: false, tone: "info", text: "No changes to submit." });
    expect(local("SELECT count(*) AS n FROM sync_outbox")).toEqual([{ n: 0 }]);

    const small = Object.values(s().form.variantOptionsMap).find((o) => o.name === "Small")!;
    VariantActions.setOption(small.id, { price: "1750" });
    // A saved option stays, even in a group of two.
    VariantActions.removeOption("size", small.id);
    expect(s().form.variantOptionsMap[small.id]).toBeDefined();
    expect(await A.save(owner())).toEqual({ ok: true, tone: "info", text: "Saved: 1 variant" });
    expect(local("SELECT selling_price FROM item_pricing WHERE option_id = ? AND deleted_at IS NULL", small.id)).toEqual([{ selling_price: 1750 }]);
    expect(await A.save(owner())).toMatchObject({ text: "No changes to submit." });

    // A code added in this edit is a saved row afterwards: removing it deletes that row.
    expect(BarcodeActions.add("2000000090146")).toBeNull();
    expect(await A.save(owner())).toMatchObject({ ok: true, text: "Saved: Barcodes" });
    const added = s().form.barcodes.find((b) => b.value === "2000000090146")!;
    expect(added.loaded).toBe(true);
    BarcodeActions.remove(added.id);
    expect(await A.save(owner())).toMatchObject({ ok: true, text: "Saved: Barcodes" });
    expect(local("SELECT barcode FROM item_barcodes WHERE item_id = ? AND option_id IS NULL AND deleted_at IS NULL", id)).toEqual([{ barcode: "2000000090115" }]);
    expect(await A.openEdit(ids.shop!, "no-such-product")).toBe(false);
  });

  it("a copy starts as \"(copy)\" without the product's barcodes and saves as a new product", async () => {
    const id = await savedMug();
    await A.openCreate(owner(), id);
    A.setLocation(ids.location!);
    expect(s().fields.name).toBe("Enamel mug (copy)");
    expect(s().form.barcodes).toEqual([]);
    // The variants' codes stay on the copy (loaded in name order); the original holds them, so they must change first.
    expect(await A.save(owner())).toMatchObject({ ok: false, text: "2000000090139 already belongs to Enamel mug · Large" });
    for (const o of Object.values(s().form.variantOptionsMap)) VariantActions.setOption(o.id, { barcode: "" });
    expect(await A.save(owner())).toMatchObject({ ok: true });
    const copy = local("SELECT id FROM inventory WHERE name = 'Enamel mug (copy)'");
    expect(copy).toHaveLength(1);
    expect(copy[0]!.id).not.toBe(id);
    expect(local("SELECT count(*) AS n FROM item_options WHERE item_id IN (?, ?)", id, copy[0]!.id)).toEqual([{ n: 4 }]);
    A.leaveCreate(owner());
    expect(storage.size).toBe(0);
  });
});

describe("converting to variants", () => {
  it("the server converts the opened product; the page shows it with variants and a second try is refused", async () => {
    expect(await A.openEdit(ids.shop!, ids.rice!)).toBe(true);
    expect(s().form.hasVariants).toBe(false);
    expect(await A.convertToVariants(owner())).toEqual({ ok: true, tone: "info", text: "Converted to variants. Add your first variant to get started." });
    expect(s().form.hasVariants).toBe(true);
    expect((await api("sync/table?name=inventory&limit=1000")).rows.find((r: any) => r.id === ids.rice).has_options).toBe(1);
    const again = await A.convertToVariants(owner());
    expect(again.ok).toBe(false);
    expect(again.text).toMatch(/already has variants/);
  });
});
