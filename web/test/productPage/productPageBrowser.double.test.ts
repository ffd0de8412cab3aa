// The product page in a plain browser: no shop database, every save, load and switch a call to the
// backend double. A product with two variants is created, opened for editing and edited; a create
// whose answer is lost is saved again under the same id and held once.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { shopApi } from "../support/doubleShop";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { setBridgeForTests } from "../../src/native/bridge";
import { ProductPagePickers } from "../../src/productPage/pagePickers";
import { ProductStatusMutationsRepo } from "../../src/products/productStatus";
import {
  BarcodeActions, CreateProductStoreActions as A, ExpiryActions, VariantActions, useCreateProductStore,
} from "../../src/productPage/createProductStore";

let dev: DevServer;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), location: await seedId("location:main") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  useCreateProductStore.setState({ locationId: null });
});

const api = shopApi(() => dev, () => ids.shop!, () => token);
const serverRows = async (table: string, itemId: string) =>
  (await api(`sync/table?name=${table}&limit=1000`)).rows.filter((r: any) => r.item_id === itemId && r.deleted_at == null);
const s = () => useCreateProductStore.getState();
const owner = () => ({ shopId: ids.shop!, userId: ids.owner! });
const optionNamed = (name: string) => Object.values(s().form.variantOptionsMap).find((o) => o.name === name)!;

/** Two sizes with their own barcodes; the large one's stock dated. */
async function typeMug(): Promise<void> {
  await A.openCreate(owner());
  A.setLocation((await ProductPagePickers.locations(ids.shop!))[0]!.id);
  A.setField("name", "Enamel mug");
  A.setField("sellingPrice", "1500");
  A.setField("cost", "900");
  expect(BarcodeActions.add("2090000000992")).toBeNull();
  VariantActions.addGroup("size");
  VariantActions.addOption("size");
  const [small, large] = s().form.variantGroupsMap.size!.options;
  VariantActions.setOption(small!, { name: "Small", barcode: "2090000001005", initialStock: 4 });
  VariantActions.setOption(large!, { name: "Large", price: "2000", barcode: "2090000001012" });
  ExpiryActions.setTracking(large!, true);
}

describe("the product page in a browser", () => {
  it("creates a product with two variants, opens it for editing and saves an edit, all on the server", async () => {
    expect(isWebRuntime()).toBe(true);
    await typeMug();
    const groceries = (await ProductPagePickers.categories(ids.shop!)).find((c) => c.name === "Groceries")!;
    A.toggleCategory(groceries.id);
    expect(await A.save(owner())).toEqual({ ok: true, tone: "info", text: "Product created successfully" });
    const [item] = (await api("inventory/products/check-names", { names: ["Enamel mug"] })) as Array<{ id: string }>;
    const variants = await serverRows("item_options", item!.id);
    expect(variants.map((o: any) => [o.name, o.option_type]).sort()).toEqual([["Large", "size"], ["Small", "size"]]);
    const prices = await serverRows("item_pricing", item!.id);
    // A variant without its own price takes the product's and its typed cost; one with a price gets a cost guessed from it.
    expect(prices.map((p: any) => [variants.find((o: any) => o.id === p.option_id)?.name, p.selling_price, p.cost_price]).sort()).toEqual([
      ["Large", 2000, 1300], ["Small", 1500, 900],
    ]);
    expect((await serverRows("item_category_lists", item!.id)).map((l: any) => l.category_id)).toEqual([groceries.id]);
    const batches = await serverRows("stock_batches", item!.id);
    expect(batches.map((b: any) => [b.qty_remaining, b.expiry_date !== null]).sort()).toEqual([[1, true], [4, false]]);

    expect(await A.openEdit(ids.shop!, item!.id)).toBe(true);
    A.setLocation(ids.location!);
    expect([s().fields.name, s().form.barcodes.map((b) => b.value)]).toEqual(["Enamel mug", ["2090000000992"]]);
    expect([optionNamed("Small").price, optionNamed("Small").barcode, optionNamed("Large").price]).toEqual(["1500", "2090000001005", "2000"]);
    expect(await A.save(owner())).toEqual({ ok: false, tone: "info", text: "No changes to submit." });

    A.setField("taxMode", "exclusive");
    VariantActions.setOption(optionNamed("Small").id, { price: "1750", barcode: "" });
    VariantActions.addOption("size");
    const xl = s().form.variantGroupsMap.size!.options[2]!;
    VariantActions.setOption(xl, { name: "Extra large", price: "2600", cost: "1700", initialStock: 3 });
    expect(BarcodeActions.add("2090000002002")).toBeNull();
    expect(await A.save(owner())).toEqual({ ok: true, tone: "info", text: "Saved: Tax, 2 variants, Barcodes" });

    // The page reads the saved product back from the server: the new variant is a saved one now.
    expect(s().editVariantIds).toContain(xl);
    expect([optionNamed("Small").price, optionNamed("Small").barcode, optionNamed("Extra large").price]).toEqual(["1750", "", "2600"]);
    expect(s().form.barcodes.map((b) => b.value)).toEqual(["2090000000992", "2090000002002"]);
    expect((await serverRows("item_barcodes", item!.id)).map((b: any) => b.barcode).sort()).toEqual(["2090000000992", "2090000001012", "2090000002002"]);
    expect((await serverRows("stock_batches", item!.id)).filter((b: any) => b.option_id === xl).map((b: any) => b.qty_remaining)).toEqual([3]);
    expect((await api("sync/table?name=inventory&limit=1000")).rows.find((r: any) => r.id === item!.id).tax_mode).toBe("exclusive");

    // Switched off from the products screen, the product takes its variants along.
    await ProductStatusMutationsRepo.setActive({ shopId: ids.shop!, itemId: item!.id, userId: ids.owner! }, false);
    expect((await serverRows("item_options", item!.id)).map((o: any) => o.is_active)).toEqual([0, 0, 0]);
  });

  it("a create whose answer is lost is saved again under the same id and held once", async () => {
    await typeMug();
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    expect(await A.save(owner())).toEqual({ ok: false, tone: "error", text: "Couldn't save the product. Try again." });
    const firstId = s().createItemId;
    expect(s().fields.name).toBe("Enamel mug");

    expect(await A.save(owner())).toEqual({ ok: true, tone: "info", text: "Product created successfully" });
    expect(await api("inventory/products/check-names", { names: ["enamel mug"] })).toEqual([{ id: firstId, name: "Enamel mug" }]);
    expect(await serverRows("item_options", firstId!)).toHaveLength(2);
    expect(await serverRows("stock_batches", firstId!)).toHaveLength(2);

    // A new product with a barcode the mug holds is refused naming the mug.
    await typeMug();
    A.setField("name", "Tin mug");
    expect(await A.save(owner())).toEqual({ ok: false, tone: "error", text: "2090000000992 already belongs to Enamel mug" });
  });
});
