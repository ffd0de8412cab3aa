// One code on two products ("HXC-123" on one, "hxc-123" on another, as an older version kept them),
// looked up in a plain browser, where the backend double answers: a file's row updates the product
// holding its spelling and never the other, and a spelling neither holds updates neither and says
// which products hold it; the import's refusal of the code names its holder; a scan on the products
// screen opens the product holding the code as scanned, else lists them.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { shopApi } from "../support/doubleShop";
import { memoryStorage } from "../support/storage";
import { ApiClient } from "../../src/api/client";
import { scanOnProducts } from "../../src/catalogue/productsScreenRules";
import type { ProductListRow } from "../../src/catalogue/productListRepo";
import { isWebRuntime } from "../../src/db/repo/conventions";
import { GoLiveActions, useGoLiveStore } from "../../src/goLive/goLiveStore";
import { skipText } from "../../src/goLive/goLiveRules";
import { setBridgeForTests } from "../../src/native/bridge";
import { ImportCsvParser } from "../../src/productImport/importCsv";
import { ImportLookups } from "../../src/productImport/importLookups";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { CodeHoldersRepo } from "../../src/products/codeHoldersRepo";

let dev: DevServer;
let token: string;
let ids: Record<string, string>;
const api = shopApi(() => dev, () => ids.shop!, () => token);
const live = async (table: string) => (await control(dev, "GET", `/rows?table=${table}`)).rows.filter((r: any) => r.deleted_at == null);
const AIR = "a1000000-0000-4000-8000-000000000001";
const APPLE = "a1000000-0000-4000-8000-000000000002";

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), location: await seedId("location:main") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  setBridgeForTests(null);
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  const product = (id: string, name: string, selling_price: number) => ({
    id, name, has_variants: false, tax_rate: 0, cost_price: 9000, selling_price, qty: 10, description: null, barcode: null, expiry_date: null,
    low_stock_alert: null, ref: null,
  });
  await api("inventory/products/import", { location_id: ids.location, products: [product(AIR, "Room spray", 15400), product(APPLE, "Pear juice", 14850)], variants: [] });
  // Kept before codes were compared by their form: the server's own write takes them as they are.
  const code = (id: string, item_id: string, barcode: string) => ({
    table: "item_barcodes", operation: "upsert", shop_id: ids.shop, row: { id, shop_id: ids.shop, item_id, option_id: null, barcode, is_primary: 1 },
  });
  await control(dev, "POST", "/changes", { changes: [code("bc-air", AIR, "HXC-123"), code("bc-apple", APPLE, "hxc-123")] });
});

function fileRows(text: string) {
  const r = ImportCsvParser.parse("products", text);
  if (!r.ok) throw new Error(r.error);
  const rows = toRows("p", r.file.rows);
  runPipeline(rows, null, NO_EXISTING, "2026/01/01");
  return rows;
}

/** Each product's base price and stock on the server. */
async function figures(): Promise<Record<string, [number, number]>> {
  const prices = await live("item_pricing");
  const ledger = await live("stock_ledger");
  const of = (id: string): [number, number] => [
    Number(prices.find((p: any) => p.item_id === id && Number(p.is_base) === 1).selling_price),
    ledger.filter((l: any) => l.item_id === id).reduce((n: number, l: any) => n + Number(l.delta), 0),
  ];
  return { air: of(AIR), apple: of(APPLE) };
}

describe("a code two products hold, in a browser", () => {
  it("a file's row updates the product holding its spelling only; a third spelling updates neither and names both", async () => {
    expect(isWebRuntime()).toBe(true);
    await GoLiveActions.start(ids.shop!, ids.location!, fileRows("name,price,stock,barcode\nRoom spray,999,50,HXC-123\n"), []); console.log("DBG", useGoLiveStore.getState().error, JSON.stringify(useGoLiveStore.getState().plan));
    expect(await GoLiveActions.start(ids.shop!, ids.location!, fileRows("name,price,stock,barcode\nRoom spray,999,50,HXC-123\n"), [])).toBe(true);
    expect(useGoLiveStore.getState().plan).toMatchObject({ matched: 1, skipped: [], priceLinks: [{ itemId: AIR, sellingPrice: 999 }] });
    expect(await GoLiveActions.apply(0.6)).toBe("1 product updated");
    expect(await figures()).toEqual({ air: [999, 50], apple: [14850, 10] });

    expect(await GoLiveActions.start(ids.shop!, ids.location!, fileRows("name,price,stock,barcode\nJuice,1,60,Hxc-123\n"), [])).toBe(true);
    const plan = useGoLiveStore.getState().plan!;
    expect([plan.matched, plan.newProductIds, plan.priceLinks, plan.stock]).toEqual([0, [], [], []]);
    expect(plan.skipped.map((k) => `${k.name}: ${skipText(k)}`)).toEqual(["Juice: Hxc-123 is on Pear juice and Room spray"]);
    GoLiveActions.close();
    expect(await figures()).toEqual({ air: [999, 50], apple: [14850, 10] });
  });

  it("the import's refusal names the product holding the file's spelling, else both", async () => {
    const rows = toRows("p", ["hxc-123", "HXC-123", "Hxc-123"].map((barcode, i) => ({ name: `New ${i}`, sp: "100", barcode })));
    const existing = await ImportLookups.existing(ids.shop!, rows, []);
    runPipeline(rows, null, existing, "2026/01/01");
    expect(rows.map((r) => r.findings.filter((f) => f.inShop).map((f) => f.message))).toEqual([
      ["hxc-123 already belongs to Pear juice"],
      ["HXC-123 already belongs to Room spray"],
      ["Hxc-123 already belongs to Pear juice and Room spray"],
    ]);
  });

  it("a scan on the products screen opens the product holding the code as scanned, else lists both", async () => {
    const row = (id: string, sku: string) => ({ id, name: id, sku }) as unknown as ProductListRow;
    const shown = [row(APPLE, "hxc-123"), row(AIR, "HXC-123")];
    const scan = (raw: string) => scanOnProducts(raw, shown, async () => shown, (read) => CodeHoldersRepo.byProduct(ids.shop!, read));
    expect(await scan("HXC-123")).toMatchObject({ kind: "open", id: AIR });
    expect(await scan("hxc-123")).toMatchObject({ kind: "open", id: APPLE });
    expect(await scan("Hxc-123")).toMatchObject({ kind: "shared", code: "HXC-123" });
  });
});
