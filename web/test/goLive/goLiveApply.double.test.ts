// Going live against the backend double: a shop of 2,500 products brought up to its file in three
// requests of links and three stock counts, one count's answer lost on the way back and the update
// pressed again, with every figure set once and the file's new products made once by the import.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { GoLiveActions, useGoLiveStore } from "../../src/goLive/goLiveStore";
import { GO_LIVE_REASON } from "../../src/goLive/goLiveRules";
import { ImportCsvParser } from "../../src/productImport/importCsv";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";

const SHOP_SIZE = 2500;

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;
const api = shopApi(() => dev, () => ids.shop!, () => token);
const serverRows = async (table: string) => (await control(dev, "GET", `/rows?table=${table}`)).rows.filter((r: any) => r.deleted_at == null);
const name = (i: number) => `GL Item ${String(i).padStart(4, "0")}`;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), location: await seedId("location:main"), damaged: await seedId("removal:damaged") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  // The shop already sells these: ten of each at 100.
  const products = Array.from({ length: SHOP_SIZE }, (_, i) => ({
    id: crypto.randomUUID(), name: name(i), has_variants: false, tax_rate: 0, cost_price: 60, selling_price: 100, qty: 10,
    description: null, barcode: null, expiry_date: null, low_stock_alert: null, ref: null,
  }));
  await api("inventory/products/import", { location_id: ids.location, products, variants: [] });
  d = await bootedDouble();
  await downloadTables(api, ["inventory", "item_barcodes"]);
  d.db.exec("DELETE FROM sync_outbox");
}, 60_000);
afterEach(() => d.close());

function fileRows(text: string) {
  const r = ImportCsvParser.parse("products", text);
  if (!r.ok) throw new Error(r.error);
  const rows = toRows("p", r.file.rows);
  runPipeline(rows, null, NO_EXISTING, "2026/01/01");
  return rows;
}

/** The file: every product with its own id, even ones counted 4 and odd ones 12, at a new price; and three new products. */
function file(): string {
  const lines = ["id,name,price,cost,stock"];
  for (let i = 0; i < SHOP_SIZE; i++) lines.push(`GL-${i},${name(i)},150,90,${i % 2 === 0 ? 4 : 12}`);
  for (let i = 0; i < 3; i++) lines.push(`NEW-${i},GL New ${i},500,300,7`);
  return lines.join("\n");
}

describe("going live from a file", () => {
  it("applies links and stock in chunks of 1000, resends a count whose answer was lost with its id, and sets each figure once", async () => {
    const sent: Array<{ path: string; id?: string }> = [];
    let countsAnswered = 0;
    ApiClient.configure({
      baseUrl: dev.url,
      getAccessToken: async () => token,
      fetch: async (input, init) => {
        const url = String(input);
        const path = new URL(url).pathname;
        const body = init?.body ? JSON.parse(String(init.body)) : null;
        sent.push({ path: path.split("/inventory/")[1] ?? path, id: path.endsWith("/stock-takes") ? body.id : undefined });
        const res = await fetch(input, init);
        // Once the first count is answered, the double commits the next one and drops its answer.
        if (path.endsWith("/stock-takes") && ++countsAnswered === 1) {
          await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
        }
        return res;
      },
    });

    const products = fileRows(file());
    expect(await GoLiveActions.start(ids.shop!, ids.location!, products, [])).toBe(true);
    const plan = useGoLiveStore.getState().plan!;
    expect(plan).toMatchObject({ matched: SHOP_SIZE, stockDown: SHOP_SIZE / 2, newProductIds: ["product:2500", "product:2501", "product:2502"], skipped: [] });
    expect([plan.refLinks.length, plan.priceLinks.length, plan.stock.length]).toEqual([SHOP_SIZE, SHOP_SIZE, SHOP_SIZE]);
    expect(useGoLiveStore.getState().takeIds).toHaveLength(3);

    // Lower stock needs its reason before anything is sent.
    expect(await GoLiveActions.apply(0.6)).toBeNull();
    expect(useGoLiveStore.getState().error).toBe("Pick why some stock is lower");
    GoLiveActions.setCategory(ids.damaged!);

    expect(await GoLiveActions.apply(0.6)).toBeNull();
    expect(useGoLiveStore.getState()).toMatchObject({ status: "ready", progress: { imported: true, linksDone: 3, stockDone: 1 } });
    expect(await GoLiveActions.apply(0.6)).toBe("2500 products updated, 3 added");
    expect(useGoLiveStore.getState().open).toBe(false);

    const takes = sent.filter((s) => s.id !== undefined).map((s) => s.id);
    expect(sent.filter((s) => s.path === "products/import")).toHaveLength(1);
    expect(sent.filter((s) => s.path === "imports/links")).toHaveLength(3);
    expect(takes).toHaveLength(4);
    expect(new Set(takes).size).toBe(3);
    expect(takes[1]).toBe(takes[2]);

    // Every product stands at the file's figure: the resent count moved nothing twice.
    const items = (await serverRows("inventory")).filter((i: any) => String(i.name).startsWith("GL "));
    const byId = new Map(items.map((i: any) => [i.id, i.name]));
    const stock = new Map<string, number>();
    const goLiveEntries = (await serverRows("stock_ledger")).filter((l: any) => byId.has(l.item_id));
    for (const l of goLiveEntries) stock.set(l.item_id, (stock.get(l.item_id) ?? 0) + Number(l.delta));
    for (const [id, n] of byId) {
      const i = String(n).startsWith("GL New") ? -1 : Number(String(n).slice(-4));
      expect(stock.get(id as string), String(n)).toBe(i < 0 ? 7 : i % 2 === 0 ? 4 : 12);
    }
    expect(goLiveEntries.filter((l: any) => l.ref_type === "stock_takes")).toHaveLength(SHOP_SIZE);
    expect(items.filter((i: any) => String(i.name).startsWith("GL New"))).toHaveLength(3);
    const removed = (await serverRows("removed_items")).filter((r: any) => byId.has(r.item_id));
    expect(removed).toHaveLength(SHOP_SIZE / 2);
    expect(removed.every((r: any) => r.category_id === ids.damaged && r.reason === GO_LIVE_REASON)).toBe(true);
    const prices = (await serverRows("item_pricing")).filter((p: any) => byId.has(p.item_id));
    expect(prices.every((p: any) => p.selling_price === (String(byId.get(p.item_id)).startsWith("GL New") ? 500 : 150))).toBe(true);

    // The file again: its ids now name the products, and nothing is left to change.
    expect(await GoLiveActions.start(ids.shop!, ids.location!, fileRows(file()), [])).toBe(true);
    const again = useGoLiveStore.getState().plan!;
    expect(again).toMatchObject({ matched: SHOP_SIZE + 3, priceLinks: [], stock: [], newProductIds: [] });
  }, 120_000);
});
