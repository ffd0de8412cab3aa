// The restock plan's store against a plan the backend double works out, and a restock list saved on
// the till's own database and pushed as the sync engine sends it.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { PurchasesMutations } from "../../src/buying/wishlistMutations";
import { WishlistPullRepo } from "../../src/buying/WishlistPullRepo";
import { SQLite } from "../../src/db/registry";
import { RestockFlow, useRestockPlanStore } from "../../src/restock/restockPlanStore";
import { RESTOCK_DEFAULTS } from "../../src/restock/restockSettings";
import { resetAllStores } from "../../src/state/resets";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import type { NativeDouble } from "../support/nativeDouble";

const DAY = 86_400_000;
let dev: DevServer;
let token: string;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"),
    i1: await seedId("item:1"), i2: await seedId("item:2"), i6: await seedId("item:6"), b2: await seedId("batch:2"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  const s = await control(dev, "POST", "/dev-sign-in", {});
  token = s.access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  resetAllStores();
});

const api = shopApi(() => dev, () => ids.shop!, () => token);

describe("the restock plan", () => {
  // Thirty days of sales: item:1 sells 2 a day with 7 on hand, item:6 1 a day with 2, and item:2 sold
  // out five days ago. A week's plan holds all three; "due now" drops item:1, which lasts past the delivery.
  beforeEach(async () => {
    const row = (table: string, r: Record<string, unknown>) => ({ table, row: { shop_id: ids.shop, ...r } });
    const at = (d: number) => new Date(Date.now() - d * DAY).toISOString();
    const changes: unknown[] = [];
    const sell = (id: string, item: string, quantity: number, d: number) =>
      changes.push(row("sales", { id, created_at: at(d), quantity }), row("sold_items", { id: `${id}-l`, sales_id: id, item_id: item, quantity, created_at: at(d) }));
    for (let d = 0; d < 30; d++) {
      sell(`s1-${d}`, ids.i1!, 2, d);
      sell(`s6-${d}`, ids.i6!, 1, d);
    }
    sell("s2", ids.i2!, 15, 5);
    changes.push(row("stock_batches", { id: ids.b2, qty_remaining: 0 }));
    await control(dev, "POST", "/changes", { shop_id: ids.shop, changes });
  });

  const keys = () => useRestockPlanStore.getState().plan?.lines.map((l) => `${l.item_id}|`) ?? [];

  it("keeps the picks and quantities of lines still in the plan after a reload with new settings", async () => {
    await RestockFlow.change(ids.shop!, { plan: "week", historyDays: 30 });
    expect(useRestockPlanStore.getState().status).toBe("ready");
    const [out, now, today] = keys();
    expect([out, now, today]).toEqual([`${ids.i2}|`, `${ids.i6}|`, `${ids.i1}|`]);
    RestockFlow.pickAll(useRestockPlanStore.getState().plan!.lines, true);
    RestockFlow.typeQty(now!, "4");
    RestockFlow.typeQty(today!, "9");
    RestockFlow.typeQty(out!, "0");

    await RestockFlow.change(ids.shop!, { plan: "due" });
    const s = useRestockPlanStore.getState();
    expect(keys()).toEqual([out, now]);
    expect(s.selected).toEqual([out, now]);
    expect(s.qty).toEqual({ [now!]: 4 });
    // The 0 typed for the line still in the plan stays in its box, refused, and holds its save back.
    expect(s.qtyText).toEqual({ [out!]: "0", [now!]: "4" });
    await expect(RestockFlow.save({ shopId: ids.shop!, userId: "u", lines: s.plan!.lines })).rejects.toThrow("Buy at least 1");
  });

  it("shows only the answer of the latest of two quick loads", async () => {
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", kind: "delay", delay_ms: 800, times: 1 });
    useRestockPlanStore.setState({ settings: { ...RESTOCK_DEFAULTS, plan: "week", historyDays: 30 } });
    const slow = RestockFlow.load(ids.shop!);
    const fast = RestockFlow.change(ids.shop!, { plan: "due" });
    await fast;
    expect(keys()).toHaveLength(2);
    await slow;
    expect(keys()).toHaveLength(2);
    expect(useRestockPlanStore.getState().status).toBe("ready");
  });

  it("shows the server's refusal without its prefix, a refused right in its own words, and empty scopes when they cannot be read", async () => {
    await RestockFlow.change(ids.shop!, { historyDays: 0 });
    expect(useRestockPlanStore.getState()).toMatchObject({ status: "failed", error: "history_days must be a whole number from 1 to 365" });
    token = (await control(dev, "POST", "/dev-sign-in", { user_id: ids.cashier })).access_token;
    await RestockFlow.change(ids.shop!, { historyDays: 30 });
    expect(useRestockPlanStore.getState().error).toBe("You don't have access to the restock plan.");
    await RestockFlow.loadScopes(ids.shop!);
    expect(useRestockPlanStore.getState().scopes).toEqual({ locations: [], categories: [], brands: [], suppliers: [] });
    token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
    await RestockFlow.loadScopes(ids.shop!);
    expect(useRestockPlanStore.getState().scopes.suppliers.map((s) => s.name)).toEqual(["Adebayo Wholesale", "General supplier"]);
  });

  it("saves the picked lines as a list named after the day they are needed, and unpicks them", async () => {
    await RestockFlow.change(ids.shop!, { plan: "week", historyDays: 30 });
    const lines = useRestockPlanStore.getState().plan!.lines;
    RestockFlow.pickAll(lines, true);
    await expect(RestockFlow.save({ shopId: ids.shop!, userId: null, lines })).rejects.toThrow("Session expired, please refresh the page");
    await expect(RestockFlow.save({ shopId: ids.shop!, userId: ids.owner!, lines: [] })).rejects.toThrow("Pick a product first");
    // Without a till database this page saves through REST.
    const saved = await RestockFlow.save({ shopId: ids.shop!, userId: ids.owner!, lines: lines.slice(0, 2) });
    expect(saved.title).toMatch(/^Restock · \d{1,2} [A-Z][a-z]{2}$/);
    const detail = await WishlistPullRepo.getDetail(ids.shop!, saved.id);
    expect(detail.items.map((i) => [i.itemId, i.quantity])).toEqual(lines.slice(0, 2).map((l) => [l.item_id, l.qty]));
    expect(useRestockPlanStore.getState().selected).toEqual([`${lines[2]!.item_id}|`]);
  });
});

describe("a restock list on the till", () => {
  let d: NativeDouble;
  beforeEach(async () => {
    d = await bootedDouble();
    await downloadTables(api, ["roles", "role_permissions", "user_shop_roles", "inventory", "purchase_wishlist", "purchase_wishlist_items"]);
  });
  afterEach(() => d.close());

  const liveItems = (list: string) =>
    d.db.prepare("SELECT item_id, quantity, expiry_date FROM purchase_wishlist_items WHERE wishlist_id = ? AND deleted_at IS NULL ORDER BY item_id").all(list);

  it("updates a product already on it and revives one removed, never a second line, and the double takes the push", async () => {
    const save = (wishlistId: string | null, items: Array<[string, number, string | null]>) =>
      PurchasesMutations.savePurchaseWishlist({
        shopId: ids.shop!, userId: ids.owner!, wishlistId, title: "Weekly", expectedDate: "2027-03-05",
        items: items.map(([itemId, quantity, expiryDate]) => ({ itemId, optionId: null, quantity, expiryDate })),
      });
    const id = await save(null, [[ids.i1!, 4, null], [ids.i2!, 2, null]]);
    const removed = d.db.prepare("SELECT id FROM purchase_wishlist_items WHERE item_id = ?").get(ids.i2) as { id: string };
    await SQLite.getLocalStore().write({ shopId: ids.shop!, tableName: "purchase_wishlist_items", operation: "upsert", rowId: removed.id, payload: { id: removed.id, deleted_at: new Date().toISOString() } });
    expect(liveItems(id)).toHaveLength(1);

    expect(await save(id, [[ids.i1!, 9, "2027-06-01"], [ids.i2!, 3, null]])).toBe(id);
    const want = [[ids.i1!, 9, "2027-06-01"], [ids.i2!, 3, null]].sort().map(([item_id, quantity, expiry_date]) => ({ item_id, quantity, expiry_date }));
    expect(liveItems(id)).toEqual(want);
    expect(d.db.prepare("SELECT count(*) AS n FROM purchase_wishlist_items").get()).toEqual({ n: 2 });
    expect(await WishlistPullRepo.getDetail(ids.shop!, id)).toMatchObject({ title: "Weekly", itemCount: 2 });

    const answer = await api("sync/push", outboxPushBody(d));
    expect(answer.results.every((r: { ok: boolean }) => r.ok)).toBe(true);
    const there = (await api(`sync/table?name=purchase_wishlist_items&limit=1000`)).rows.filter((r: any) => r.wishlist_id === id && r.deleted_at == null);
    expect(there.map((r: any) => [r.item_id, r.quantity]).sort()).toEqual(want.map((w) => [w.item_id, w.quantity]));

    await expect(PurchasesMutations.deletePurchaseWishlist(ids.shop!, ids.cashier!, id)).rejects.toThrow(/permission/);
    await PurchasesMutations.deletePurchaseWishlist(ids.shop!, ids.owner!, id);
    expect(liveItems(id)).toEqual([]);
    await expect(WishlistPullRepo.getDetail(ids.shop!, id)).rejects.toThrow("Restock list not found");
    await expect(PurchasesMutations.deletePurchaseWishlist(ids.shop!, ids.owner!, id)).rejects.toThrow("List not found");
  });
});
