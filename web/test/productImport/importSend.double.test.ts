// Sending an import to the backend double from a till: the answer lost on the way back, the import sent
// again with the kept ids, and one copy of each product on the server. The names checked just before
// sending are read from the till's own database, as on the desktop.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { downloadTables, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { NO_EXISTING } from "../../src/productImport/importChecks";
import { ImportCsvParser } from "../../src/productImport/importCsv";
import { DUPLICATE_VALUES_FOUND, FAILED_TEXT, ISSUES_FOUND, ImportHandlers, type ImportJob } from "../../src/productImport/importHandlers";
import { ImportIds } from "../../src/productImport/importPayload";
import { runPipeline, toRows } from "../../src/productImport/importPipeline";
import { ImportActions, useImportStore } from "../../src/productImport/importStore";

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), location: await seedId("location:main") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", { email: "owner@shop.test" })).access_token;
  d = await bootedDouble();
  await downloadTables(api, ["inventory", "item_barcodes"]);
  d.db.exec("DELETE FROM sync_outbox");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => d.close());

const api = shopApi(() => dev, () => ids.shop!, () => token);
const serverRows = async (table: string) => (await api(`sync/table?name=${table}&limit=1000`)).rows.filter((r: any) => r.deleted_at == null);

const PRODUCTS = "id,name,has variants,price,cost,stock,barcode\nTS,Import Shirt,yes,,,,\n,Import Tea,,1200,800,5,IMP-TEA\n";
const VARIANTS = "product id,variant,price,qty,barcode\nTS,Red,2500,4,IMP-TS-R\nTS,Blue,2500,0,\n";

function job(keeper: ImportIds, products = PRODUCTS): ImportJob {
  const read = (kind: "products" | "variants", text: string) => {
    const r = ImportCsvParser.parse(kind, text);
    if (!r.ok) throw new Error(r.error);
    return toRows(kind === "products" ? "p" : "v", r.file.rows);
  };
  const ps = read("products", products);
  const vs = read("variants", VARIANTS);
  return { shopId: ids.shop!, locationId: ids.location!, costRatio: 0.65, products: ps, variants: vs, result: runPipeline(ps, vs, NO_EXISTING, "2026/01/01"), ids: keeper };
}

describe("sending an import", () => {
  it("an answer dropped after the server committed, then the same import sent again, leaves one copy of each product", async () => {
    const keeper = new ImportIds(() => crypto.randomUUID());
    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    await expect(ImportHandlers.importInventory(job(keeper))).rejects.toThrow(FAILED_TEXT);
    // The till synced the first copy in before the retry: its own rows are not "already in the shop".
    await downloadTables(api, ["inventory", "item_barcodes"]);

    const again = job(keeper);
    expect(await ImportHandlers.importInventory(again)).toEqual({ products_inserted: 2, variants_inserted: 2 });
    const items = (await serverRows("inventory")).filter((i: any) => String(i.name).startsWith("Import "));
    expect(items.map((i: any) => i.name).sort()).toEqual(["Import Shirt", "Import Tea"]);
    expect((await serverRows("item_options")).filter((o: any) => o.item_id === keeper.of("p1")).map((o: any) => o.name).sort()).toEqual(["Blue", "Red"]);
    expect((await serverRows("item_barcodes")).filter((b: any) => String(b.barcode).startsWith("IMP-")).length).toBe(2);

    // A new keeper is a new import: now the names are the shop's, and the rows say so.
    const fresh = job(new ImportIds(() => crypto.randomUUID()));
    await expect(ImportHandlers.importInventory(fresh)).rejects.toThrow(DUPLICATE_VALUES_FOUND);
    expect(fresh.products.flatMap((p) => p.findings.map((f) => f.message))).toContain("Name already exists in database");
    expect(ImportHandlers.message(await ImportHandlers.importInventory(fresh).catch((e) => e))).toBe("Some rows repeat. Check the file and try again.");
  });

  it("a file with a product still waiting for its variants is not sent", async () => {
    const j = job(new ImportIds(() => crypto.randomUUID()), PRODUCTS + "HAT,Import Hat,yes,,,,\n");
    expect(j.result.summary.missingVariants).toEqual(["HAT"]);
    await expect(ImportHandlers.importInventory(j)).rejects.toThrow(ISSUES_FOUND);
    expect((await serverRows("inventory")).some((i: any) => String(i.name).startsWith("Import "))).toBe(false);
  });

  it("the screen keeps an unconfirmed import's ids until it goes through; a file loaded again gets new ones", async () => {
    ImportActions.forShop(ids.shop!);
    await ImportActions.loadText("products", "products.csv", PRODUCTS);
    await ImportActions.loadText("variants", "variants.csv", VARIANTS);
    expect(useImportStore.getState().result?.summary).toMatchObject({ products: 2, variants: 2, errors: 0, blocking: false });

    await control(dev, "POST", "/faults", { route: "rest", method: "POST", kind: "commit_then_drop", times: 1 });
    expect(await ImportActions.importNow(ids.location!, 0.65)).toEqual({ ok: false, text: FAILED_TEXT });
    const kept = useImportStore.getState().ids!.all();
    await downloadTables(api, ["inventory", "item_barcodes"]);
    await ImportActions.recheck();
    // The first copy, now in the till's database, is not taken for someone else's products.
    expect(useImportStore.getState().result?.summary.errors).toBe(0);

    expect(await ImportActions.importNow(ids.location!, 0.65)).toMatchObject({ ok: true, text: "Products imported successfully" });
    expect(useImportStore.getState()).toMatchObject({ ids: null, products: null, variants: null, result: null });
    expect((await serverRows("inventory")).filter((i: any) => kept.has(i.id)).length).toBe(2);
    expect((await serverRows("inventory")).filter((i: any) => String(i.name).startsWith("Import ")).length).toBe(2);

    await ImportActions.loadText("products", "products.csv", PRODUCTS);
    await ImportActions.loadText("variants", "variants.csv", VARIANTS);
    // Loaded again, the same file is a new import: its names are the shop's now, and the table says so.
    const names = useImportStore.getState().result!.merged.flatMap((m) => m.row.findings.filter((f) => f.column === "name").map((f) => f.message));
    expect(names).toEqual(["Name already exists in database", "Name already exists in database"]);
    expect(await ImportActions.importNow(ids.location!, 0.65)).toEqual({ ok: false, text: ISSUES_FOUND });
  });
});
