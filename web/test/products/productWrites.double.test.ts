// Products written on the till's own database in the real schema, then pushed to the backend double the
// way the sync engine pushes outbox rows: the whole product arrives once, even when a push is repeated.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, pushPending, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { toEditArgs } from "../../src/products/editArgs";
import { ProductFormLookups } from "../../src/products/formLookups";
import { emptyProductForm, type FormVariant, type ProductFormValues } from "../../src/products/formTypes";
import { ProductFormFlows, quickAddProducts } from "../../src/products/productFlows";
import { ProductMutationsRepo } from "../../src/products/productMutations";
import { ProductStatusMutationsRepo } from "../../src/products/productStatus";
import { ProductDetailRepo, fromEditData } from "../../src/products/productForEdit";
import { toCreateArgs } from "../../src/products/createArgs";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "shop_locations", "measurements", "inventory", "item_pricing", "item_categories"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"),
    location: await seedId("location:main"), rice: await seedId("item:1"), groceries: await seedId("category:Groceries"),
    dairy: await seedId("category:Dairy"), piece: await seedId("measure:piece"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  d = await bootedDouble();
  await downloadTables(api, DOWNLOADED);
  d.db.exec("DELETE FROM sync_outbox");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

const api = shopApi(() => dev, () => ids.shop!, () => token);

const serverRows = async (table: string, itemId: string) => (await api(`sync/table?name=${table}&limit=1000`)).rows.filter((r: any) => r.item_id === itemId || r.id === itemId);
const local = (sql: string, ...values: unknown[]) => d.db.prepare(sql).all(...values) as Record<string, any>[];
const outboxTables = () => local("SELECT table_name FROM sync_outbox ORDER BY id").map((r) => r.table_name);

const v = (id: string, p: Partial<FormVariant>): FormVariant => ({ id, name: id, type: "size", price: "", cost: "", barcode: "", stockQty: "", trackExpiry: false, batches: [], ...p });
const tea = (): ProductFormValues => ({
  ...emptyProductForm(), name: "Green tea", sellingPrice: "1,000", cost: "600", categoryIds: [ids.groceries!, ids.dairy!],
  barcodes: [{ id: "pb", value: "2000000090016", deleted: false }], hasVariants: true,
  variantGroups: [{ type: "size", label: "Size", optionIds: ["tea-s", "tea-l"] }],
  variants: {
    "tea-s": v("tea-s", { name: "Small", barcode: "2000000090023", stockQty: "4" }),
    "tea-l": v("tea-l", { name: "Large", price: "1800", trackExpiry: true, batches: [{ id: "b1", qty: "2", expiryDate: "2031-01-31" }, { id: "b2", qty: "3", expiryDate: "2031-01-31" }] }),
  },
});
const flow = { shopId: "", locationId: "", userId: "" };
const ctxOf = () => ({ ...flow, shopId: ids.shop!, locationId: ids.location!, userId: ids.owner! });

describe("creating", () => {
  it("a product with variants is written whole in one transaction and reaches the double once, pushed twice", async () => {
    const assigned: string[] = [];
    const saved = await ProductFormFlows.create(tea(), "tea", { ...ctxOf(), assignCategory: async (_s, _i, c) => void assigned.push(c) });
    expect(saved).toEqual({ id: "tea", failed: [] });
    expect(assigned).toEqual([ids.dairy]);

    expect(local("SELECT name, has_options, created_by FROM inventory WHERE id = 'tea'")).toEqual([{ name: "Green tea", has_options: 1, created_by: ids.owner }]);
    expect(local("SELECT id, option_type FROM item_options WHERE item_id = 'tea' ORDER BY name")).toEqual([{ id: "tea-l", option_type: "size" }, { id: "tea-s", option_type: "size" }]);
    expect(local("SELECT option_id, barcode, is_primary FROM item_barcodes WHERE item_id = 'tea' ORDER BY barcode")).toEqual([
      { option_id: null, barcode: "2000000090016", is_primary: 1 },
      { option_id: "tea-s", barcode: "2000000090023", is_primary: 1 },
    ]);
    // The first live system base measurement by age: the demo shop made pieces before kilograms.
    expect(local("SELECT option_id, selling_price, cost_price, measurement_id, is_base FROM item_pricing WHERE item_id = 'tea' ORDER BY option_id")).toEqual([
      { option_id: "tea-l", selling_price: 1800, cost_price: 1170, measurement_id: ids.piece, is_base: 1 },
      { option_id: "tea-s", selling_price: 1000, cost_price: 600, measurement_id: ids.piece, is_base: 1 },
    ]);
    // Opening stock: one batch per expiry day (2 + 3 on one day) and one undated batch, each with its ledger entry.
    expect(local(`SELECT b.option_id, b.qty_initial, b.qty_remaining, b.cost, b.expiry_date, l.delta, l.reason
                  FROM stock_batches b JOIN stock_ledger l ON l.id = b.source_ledger_id WHERE b.item_id = 'tea' ORDER BY b.option_id`)).toEqual([
      { option_id: "tea-l", qty_initial: 5, qty_remaining: 5, cost: 1170, expiry_date: "2031-01-31", delta: 5, reason: "opening_stock" },
      { option_id: "tea-s", qty_initial: 4, qty_remaining: 4, cost: 600, expiry_date: null, delta: 4, reason: "opening_stock" },
    ]);
    expect(local("SELECT category_id FROM item_category_lists WHERE item_id = 'tea'")).toEqual([{ category_id: ids.groceries }]);
    expect(outboxTables()).toEqual([
      "inventory", "item_options", "item_options", "item_barcodes", "item_barcodes", "item_pricing", "item_pricing",
      "stock_ledger", "stock_ledger", "stock_batches", "stock_batches", "item_category_lists",
    ].sort((a, b) => order(a) - order(b)));

    const body = outboxPushBody(d);
    for (let attempt = 0; attempt < 2; attempt++) {
      const answer = await api("sync/push", body);
      expect(answer.results.every((r: any) => r.ok), JSON.stringify(answer)).toBe(true);
    }
    expect(await api("inventory/products/check-names", { names: ["green TEA"] })).toEqual([{ id: "tea", name: "Green tea" }]);
    const counts = await Promise.all(["inventory", "item_options", "item_barcodes", "item_pricing", "stock_ledger", "stock_batches", "item_category_lists"].map(async (t) => (await serverRows(t, "tea")).length));
    expect(counts).toEqual([1, 2, 2, 2, 2, 2, 1]);
    expect((await serverRows("stock_ledger", "tea")).map((r: any) => r.balance_after).sort()).toEqual([4, 5]);
  });

  it("refuses without the right, without a base measurement, without a user; a failed write leaves nothing", async () => {
    const args = (userId: string) => toCreateArgs({ ...emptyProductForm(), name: "Kettle", sellingPrice: "5000", stockQty: "2" }, { ...ctxOf(), itemId: "kettle", userId });
    await expect(ProductMutationsRepo.create(args(ids.cashier!))).rejects.toMatchObject({
      code: "NO_PERMISSIONS", message: "You do not have permission to perform this action: 'inventory' with action: 'ADD'",
    });
    await expect(ProductMutationsRepo.create(args(""))).rejects.toMatchObject({ code: "MISSING_DATA", message: "Missing an id" });

    // The name is the shop's already (the schema's unique index): nothing of the product is kept.
    const clash = toCreateArgs({ ...emptyProductForm(), name: "Rice (small)", sellingPrice: "5000", stockQty: "2" }, { ...ctxOf(), itemId: "clash" });
    await expect(ProductMutationsRepo.create(clash)).rejects.toMatchObject({ code: "DB_ERROR", message: "Error creating product: One with the same details is already saved." });
    expect(local("SELECT COUNT(*) AS n FROM item_pricing WHERE item_id = 'clash'")).toEqual([{ n: 0 }]);
    expect(local("SELECT COUNT(*) AS n FROM sync_outbox")).toEqual([{ n: 0 }]);

    d.db.exec("UPDATE measurements SET deleted_at = '2026-01-01' WHERE base = 1");
    await expect(ProductMutationsRepo.create(args(ids.owner!))).rejects.toMatchObject({ code: "DB_ERROR", message: "Base measurement not found" });
  });
});

// The write order of a new product's tables.
const ORDER = ["inventory", "product_assets", "item_options", "item_barcodes", "item_pricing", "stock_ledger", "stock_batches", "item_category_lists"];
const order = (t: string) => ORDER.indexOf(t);

describe("look-ups", () => {
  it("a taken name ignores case and the product being edited; taken codes are another product's live ones", async () => {
    await ProductFormFlows.create(tea(), "tea", ctxOf());
    expect(await ProductFormLookups.nameTaken(ids.shop!, "  RICE (small) ")).toBe(true);
    expect(await ProductFormLookups.nameTaken(ids.shop!, "green tea", "tea")).toBe(false);
    expect(await ProductFormLookups.nameTaken(ids.shop!, "   ")).toBe(false);
    expect((await ProductFormLookups.barcodesTaken(ids.shop!, ["2000000090023", " 2000000090016", "123", "2000000090023"])).map((t) => t.code)).toEqual(expect.arrayContaining(["2000000090023", "2000000090016"]));
    expect(await ProductFormLookups.barcodesTaken(ids.shop!, ["2000000090023"], "tea")).toEqual([]);
    // A name with a quote is a value, not SQL.
    expect(await ProductFormLookups.nameTaken(ids.shop!, "x' OR '1'='1")).toBe(false);

    const draws = ["2000000090023", "2000000000015"];
    expect(await ProductFormLookups.newInStoreBarcode(ids.shop!, [], () => draws.shift()!)).toBe("2000000000015");

    const quick = quickAddProducts(() => ({ shopId: ids.shop!, locationId: ids.location!, userId: ids.owner! }));
    expect(await quick.check({ name: "green tea", sellingPrice: 10, stock: 1, barcode: null })).toBe("You already have a product with this name");
    expect(await quick.check({ name: "Mint", sellingPrice: 10, stock: 1, barcode: "2000000090016" })).toBe("2000000090016 already belongs to Green tea");
    expect(await quick.check({ name: "Mint", sellingPrice: 10, stock: 1.5, barcode: null })).toBe("Stock must be a whole number, like 12");
    const id = await quick.create({ name: "Mint", sellingPrice: 300, stock: 6, barcode: "2000000001012" });
    expect(local("SELECT i.name, p.selling_price, p.cost_price, b.qty_remaining, c.barcode FROM inventory i JOIN item_pricing p ON p.item_id = i.id JOIN stock_batches b ON b.item_id = i.id JOIN item_barcodes c ON c.item_id = i.id WHERE i.id = ?", id))
      .toEqual([{ name: "Mint", selling_price: 300, cost_price: 195, qty_remaining: 6, barcode: "2000000001012" }]);
  });
});

describe("editing and switching", () => {
  it("loads what it edits; clearing a variant's code deletes its row, the same code stays; prices land on the base rows", async () => {
    await ProductFormFlows.create(tea(), "tea", ctxOf());
    const load = async () => fromEditData((await ProductDetailRepo.getProductForEdit(ids.shop!, "tea"))!).values;
    const before = await load();
    expect(before).toMatchObject({
      name: "Green tea", sellingPrice: "", hasVariants: true, barcodes: [{ value: "2000000090016", deleted: false }],
      variantGroups: [{ type: "size", label: "Size", optionIds: ["tea-l", "tea-s"] }],
      variants: { "tea-l": { price: "1800", cost: "1170", barcode: "" }, "tea-s": { name: "Small", price: "1000", cost: "600", barcode: "2000000090023" } },
    });
    const edit = (a: ProductFormValues, b: ProductFormValues) => toEditArgs(a, b, { ...ctxOf(), itemId: "tea" }).args!;
    const barcodeRows = () => local("SELECT option_id, barcode, is_primary, deleted_at IS NOT NULL AS gone FROM item_barcodes WHERE item_id = 'tea' ORDER BY barcode");

    const after = structuredClone(before);
    after.variants["tea-s"]!.barcode = "";
    after.variants["tea-l"]!.price = "2000";
    after.barcodes.unshift({ id: "new-code", value: "2000000090030", deleted: false });
    d.db.exec("DELETE FROM sync_outbox");
    expect(await ProductMutationsRepo.edit(edit(before, after))).toEqual({ id: "tea", failed: [] });
    expect(barcodeRows()).toEqual([
      { option_id: null, barcode: "2000000090016", is_primary: 0, gone: 0 },
      { option_id: "tea-s", barcode: "2000000090023", is_primary: 1, gone: 1 },
      { option_id: null, barcode: "2000000090030", is_primary: 1, gone: 0 },
    ]);
    expect(local("SELECT option_id, selling_price FROM item_pricing WHERE item_id = 'tea' ORDER BY option_id")).toEqual([
      { option_id: "tea-l", selling_price: 2000 }, { option_id: "tea-s", selling_price: 1000 },
    ]);
    // The variant row is written unchanged: the write path sends nothing for it.
    expect(outboxTables()).toEqual(["item_pricing", "item_barcodes", "item_barcodes", "item_barcodes"]);

    // A renamed variant whose code is the same: its barcode row is left alone.
    const now = await load();
    const renamed = structuredClone(now);
    renamed.variants["tea-l"]!.name = "Big";
    renamed.variants["tea-l"]!.barcode = "";
    renamed.images = [{ id: "photo-1" }];
    d.db.exec("DELETE FROM sync_outbox");
    // The photos are the server's to keep; the double does not take them yet: the edit stays and says so.
    expect(await ProductMutationsRepo.edit(edit(now, renamed))).toEqual({ id: "tea", failed: ["photos"] });
    expect(local("SELECT table_name, payload FROM sync_outbox")).toEqual([{ table_name: "item_options", payload: JSON.stringify({ id: "tea-l", name: "Big" }) }]);
    expect(barcodeRows()).toHaveLength(3);
  });

  it("deactivating a product deactivates its variants; one variant and the online switch on their own", async () => {
    await ProductFormFlows.create(tea(), "tea", ctxOf());
    const t = { shopId: ids.shop!, itemId: "tea", userId: ids.owner! };
    await ProductStatusMutationsRepo.setActive(t, false);
    expect(local("SELECT is_active FROM inventory WHERE id = 'tea' UNION ALL SELECT is_active FROM item_options WHERE item_id = 'tea'")).toEqual([{ is_active: 0 }, { is_active: 0 }, { is_active: 0 }]);
    await ProductStatusMutationsRepo.setActive(t, true);
    await ProductStatusMutationsRepo.setVariantActive(t, "tea-l", false);
    await ProductStatusMutationsRepo.setPublic(t, false);
    expect(local("SELECT id, is_active FROM item_options WHERE item_id = 'tea' ORDER BY id")).toEqual([{ id: "tea-l", is_active: 0 }, { id: "tea-s", is_active: 1 }]);
    expect(local("SELECT is_active, is_public FROM inventory WHERE id = 'tea'")).toEqual([{ is_active: 1, is_public: 0 }]);
    // Converting is the server's: the double does not serve it yet, and the failure reads as the product screens show it.
    await expect(ProductStatusMutationsRepo.convertToVariants(t)).rejects.toMatchObject({ code: "CONVERT_TO_VARIANTS_ERROR", message: expect.stringMatching(/^Failed to convert item to variants: .+/) });
  });

  it("a product made on this till and pushed is switched off and hidden there without a conflict", async () => {
    await ProductFormFlows.create(tea(), "tea", ctxOf());
    expect(await pushPending(d, dev, ids.shop!, token)).toBe(200);
    d.db.exec("DELETE FROM sync_outbox");
    const t = { shopId: ids.shop!, itemId: "tea", userId: ids.owner! };
    await ProductStatusMutationsRepo.setActive(t, false);
    await ProductStatusMutationsRepo.setPublic(t, false);
    expect(await pushPending(d, dev, ids.shop!, token)).toBe(200);
    expect(local("SELECT table_name, status FROM sync_outbox ORDER BY id")).toEqual([
      { table_name: "inventory", status: "synced" }, { table_name: "item_options", status: "synced" }, { table_name: "item_options", status: "synced" },
      { table_name: "inventory", status: "synced" },
    ]);
    const [item] = await serverRows("inventory", "tea");
    expect([item.is_active, item.is_public]).toEqual([0, 0]);
    expect((await serverRows("item_options", "tea")).map((o: any) => o.is_active)).toEqual([0, 0]);
  });
});
