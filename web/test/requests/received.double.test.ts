// The stock-received and please-buy lists: products, variants and suppliers read from the shop
// database, the list sent to the backend double.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ReceivedProductsRepo } from "../../src/requests/receivedProducts";
import { AsksActions, ReceivedAskActions, useAsksStore } from "../../src/requests/asksStore";
import { resetAllStores } from "../../src/state/resets";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";

const WAIT = { timeout: 10_000, interval: 20 };
const SHIRT = "5b1a0000-0000-4000-8000-000000000001";
const LARGE = "5b1a0000-0000-4000-8000-000000000002";
const SMALL = "5b1a0000-0000-4000-8000-000000000003";
const GONE = "5b1a0000-0000-4000-8000-000000000004";

let dev: DevServer;
let d: NativeDouble;
let SHOP: string, MANAGER: string, CASHIER: string, RICE: string;
let token = "";

const r = () => useAsksStore.getState().received!;

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, MANAGER, CASHIER, RICE] = (await Promise.all(["shop:main", "user:manager", "user:cashier", "item:1"].map(seedId))) as [string, string, string, string];
  d = await bootedDouble();
  const ins = (table: string, row: Record<string, unknown>) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  ins("inventory", { id: RICE, name: "Rice (small)", shop_id: SHOP, created_by: "u1" });
  ins("inventory", { id: SHIRT, name: "Shirt", shop_id: SHOP, created_by: "u1", has_options: 1 });
  ins("inventory", { id: "off", name: "Shirt rack", shop_id: SHOP, created_by: "u1", is_active: 0 });
  ins("item_options", { id: LARGE, shop_id: SHOP, item_id: SHIRT, name: "Large" });
  ins("item_options", { id: SMALL, shop_id: SHOP, item_id: SHIRT, name: "small" });
  ins("item_options", { id: GONE, shop_id: SHOP, item_id: SHIRT, name: "Gone", deleted_at: "2026-01-01T00:00:00.000Z" });
  ins("item_barcodes", { id: "bc1", shop_id: SHOP, item_id: SHIRT, option_id: LARGE, barcode: "SHIRT-L-01" });
  ins("suppliers", { id: "sup-b", shop_id: SHOP, name: "Bisi Wholesale" });
  ins("suppliers", { id: "sup-a", shop_id: SHOP, name: "Alaba Traders" });
  ins("suppliers", { id: "sup-x", shop_id: SHOP, name: "Closed Ltd", is_active: 0 });
  ins("suppliers", { id: "sup-o", shop_id: "another-shop", name: "Elsewhere" });
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "POST", "/changes", {
    shop_id: SHOP,
    changes: [
      { table: "inventory", row: { id: SHIRT, shop_id: SHOP, name: "Shirt", has_options: 1, is_active: 1 } },
      { table: "item_options", row: { id: LARGE, shop_id: SHOP, item_id: SHIRT, name: "Large", is_active: 1 } },
    ],
  });
  token = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
  resetAllStores();
  vi.restoreAllMocks();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  AsksActions.setContext(SHOP, CASHIER);
});

describe("a stock-received or please-buy list", () => {
  it("searches once typing pauses, asks which variant of a product with variants, and adds repeats to one line", async () => {
    const search = vi.spyOn(ReceivedProductsRepo, "search");
    await ReceivedAskActions.open("buy");
    expect(r().results.map((p) => p.name)).toEqual(["Rice (small)", "Shirt"]);
    expect(r().suppliers.map((s) => s.name)).toEqual(["Alaba Traders", "Bisi Wholesale"]);

    ReceivedAskActions.type("ri");
    ReceivedAskActions.type("shi");
    await vi.waitFor(() => expect(r().results.map((p) => p.name)).toEqual(["Shirt"]), WAIT);
    expect(search.mock.calls.map((c) => c[1])).toEqual(["", "shi"]);

    const failing = vi.spyOn(ReceivedProductsRepo, "variants").mockRejectedValueOnce(new Error("disk"));
    await ReceivedAskActions.pick(r().results[0]!);
    expect(r().picker).toMatchObject({ name: "Shirt", error: "Couldn't load its variants. Try again." });
    failing.mockRestore();
    await ReceivedAskActions.pick(r().results[0]!);
    expect(r().picker!.variants.map((v) => [v.optionId, v.name])).toEqual([[LARGE, "Shirt · Large"], [SMALL, "Shirt · small"]]);
    ReceivedAskActions.chooseVariant(r().picker!.variants[0]!);
    expect(r()).toMatchObject({ picker: null, search: "" });

    // The same variant scanned goes on the line already listed; an unknown code searches as text.
    ReceivedAskActions.type("SHIRT-L-01");
    await ReceivedAskActions.enter();
    ReceivedAskActions.type("rice");
    await ReceivedAskActions.enter();
    expect(r().results.map((p) => p.name)).toEqual(["Rice (small)"]);
    await ReceivedAskActions.pick(r().results[0]!);
    expect(r().lines.map((l) => [l.name, l.optionId, l.qty])).toEqual([["Shirt · Large", LARGE, "2"], ["Rice (small)", null, "1"]]);
  });

  it("sends the variant, the supplier and the expiry to purchasing; the double refuses a variant of another product", async () => {
    await ReceivedAskActions.open("received");
    expect(r().to).toBe(MANAGER);
    ReceivedAskActions.type("SHIRT-L-01");
    await ReceivedAskActions.enter();
    ReceivedAskActions.edit(`${SHIRT}/${LARGE}`, { qty: "12", expiry: "2027-03-01" });
    ReceivedAskActions.set({ supplier: r().suppliers.find((s) => s.id === "sup-b")!, note: " Two boxes " });
    const sent = await ReceivedAskActions.send();
    expect(sent).toMatchObject({
      kind: "purchase_received",
      to: { id: MANAGER },
      note: "Two boxes",
      payload: { supplierId: "sup-b", items: [{ itemId: SHIRT, optionId: LARGE, qty: 12, expiry: "2027-03-01" }] },
    });
    expect(useAsksStore.getState().received).toBeNull();

    const res = await fetch(`${dev.url}/v1/shops/${SHOP}/asks`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ kind: "purchase_request", to: MANAGER, payload: { items: [{ itemId: RICE, optionId: LARGE, qty: 1 }] } }),
    });
    expect(res.status).toBe(400);
  });
});
