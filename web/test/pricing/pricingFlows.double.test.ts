// Saving and removing price tiers against the backend double, with the till's database holding the
// demo shop's prices: a write whose answer is lost is read back and counted once, and each failure
// reads as its kind. What the server confirmed reaches the local price cache.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { PricingCheckedFlows, type TierTarget } from "../../src/pricing/pricingCheckedFlows";
import { PriceTiersActions, usePriceTiersStore } from "../../src/pricing/priceTiersStore";
import type { PriceTier, PriceTierValues, TierSend } from "../../src/pricing/priceTierRules";
import { formValues } from "../../src/pricing/pricesPanelView";
import { resetAllStores } from "../../src/state/resets";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";
import { ProductSelectorLocalRepo } from "../../src/selling/cartProductsRepo";
import { ProductSelectorHelpers } from "../../src/selling/linePricing";

let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let ITEM: string;
let PACK: string;
let KG: string;
let target: TierTarget;
const tokens: Record<string, string> = {};
let as: "owner" | "cashier";
/** Requests from this one on fail as a lost connection would (0: none fail). */
let cutFrom: number;
let sent: number;

const pricingPath = () => `/v1/shops/${SHOP}/inventory/products/${ITEM}/pricing`;
const posts = () => dev.log.list().filter((e) => e.method === "POST" && e.path === pricingPath()).length;
const serverTiers = () => ApiClient.request<Array<Record<string, unknown>>>(pricingPath());
const localRow = (id: string) => d.db.prepare("SELECT * FROM item_pricing WHERE id = ?").get(id) as Record<string, unknown> | undefined;
const carton: TierSend = { kind: "create", measurementId: "", multiplier: 12, price: 11000, cost: 9000 };

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  ITEM = await seedId("item:1");
  PACK = await seedId("measure:pack");
  KG = await seedId("measure:kg");
  (carton as { measurementId: string }).measurementId = PACK;
  target = { shopId: SHOP, itemId: ITEM, optionId: null };
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  await control(dev, "DELETE", "/requests");
  tokens.owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  tokens.cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: await seedId("user:cashier") })).access_token;
  as = "owner";
  cutFrom = 0;
  sent = 0;
  resetAllStores();
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => tokens[as]!,
    fetch: async (url, init) => {
      sent += 1;
      if (cutFrom > 0 && sent >= cutFrom) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  d = await bootedDouble();
  await loadDemoShop(d, ["measurements", "item_pricing", "inventory"]);
});

describe("saving a pack price", () => {
  it("an answer lost after the server saved it is read back: added once, on the server and in the till's prices", async () => {
    await PriceTiersActions.open(target, { canSeeCosts: true });
    const store = () => usePriceTiersStore.getState();
    expect(store().tiers.map((t) => t.multiplier)).toEqual([1]);
    expect(store().measurements.map((m) => m.name)).toEqual(["Kg", "Pack", "Piece"]);

    await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
    const values: PriceTierValues = { measurementId: PACK, pack: "12", price: "11000", cost: "9000" };
    const outcome = await PriceTiersActions.save(values, null);

    expect(outcome).toEqual({ ok: true, title: "Pack price added", note: null });
    expect(posts()).toBe(1);
    const server = await serverTiers();
    expect(server.map((t) => [t.is_base, t.multiplier, t.selling_price])).toEqual([[true, 1, expect.any(Number)], [false, 12, 11000]]);
    const local = localRow(String(server[1]!.id));
    // Written without an outbox row and stamped older than any server row, so the synced row wins.
    expect(local).toMatchObject({ multiplier: 12, selling_price: 11000, cost_price: 9000, deleted_at: null, updated_at: "1970-01-01T00:00:00.000Z" });
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
    expect(store().tiers.map((t) => [t.measurementName, t.multiplier])).toEqual([["Piece", 1], ["Pack", 12]]);

    // The till sells twelve at the pack price at once, before the sync brings the same row.
    const page = await ProductSelectorLocalRepo.getSalesProducts({ shopId: SHOP, locationId: null, kind: "PURCHASES", ids: [ITEM] });
    const item = page.data[0]!;
    const line = ProductSelectorHelpers.applyQtyPricing({ selectedQty: 12, price: item.price, basePrice: item.price, pricingTiers: item.pricingTiers });
    expect(ProductSelectorHelpers.calcLineTotal(line)).toBe(11000);
  });

  it.each<[string, () => Promise<void>, string, string]>([
    ["the server never got it", () => control(dev, "POST", "/faults", { route: "rest", kind: "drop", method: "POST", times: 1 }), "failed", "It didn't go through, so nothing changed. You can try again."],
    [
      "the answer and the read-back are both lost",
      async () => {
        await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "POST", times: 1 });
        cutFrom = 3;
      },
      "unconfirmed",
      "The connection dropped, so we can't tell if the price was saved. Pull down to refresh and check before trying again.",
    ],
    ["offline from the start", async () => void (cutFrom = 1), "offline", "You're offline. Prices need a connection so every till agrees. Nothing was changed."],
    ["the cashier may not change prices", async () => void (as = "cashier"), "rejected", "You don't have permission to change prices in this shop."],
    [
      "another device added that pack first",
      async () => void (await ApiClient.request(pricingPath(), { method: "POST", body: { measurement_id: KG, multiplier: 12, selling_price: 1, cost_price: 0 } })),
      "rejected",
      "There's already a Kg price for 12 items. Edit that one instead.",
    ],
  ])("%s", async (_what, arrange, kind, message) => {
    await arrange();
    await expect(PricingCheckedFlows.save(target, carton)).rejects.toMatchObject({ name: "PricingCheckError", kind, message });
    expect(posts()).toBeLessThanOrEqual(1);
  });
});

describe("changing and removing a pack price", () => {
  async function addCarton(): Promise<PriceTier> {
    return (await PricingCheckedFlows.save(target, carton)).tier;
  }

  it("a price changed on another device meanwhile is refused with the server's figures; one removed meanwhile is gone", async () => {
    const seen = await addCarton();
    await control(dev, "POST", "/changes", { shop_id: SHOP, changes: [{ table: "item_pricing", row: { id: seen.id, selling_price: 10000 } }] });
    const update: TierSend = { kind: "update", id: seen.id, price: 10500, cost: 9000, multiplier: null };
    const changed = PricingCheckedFlows.save(target, update, seen);
    await expect(changed).rejects.toMatchObject({ kind: "changed", serverTier: { id: seen.id, sellingPrice: 10000 } });

    await ApiClient.request(`${pricingPath()}/${seen.id}`, { method: "DELETE" });
    await expect(PricingCheckedFlows.save(target, update, null)).rejects.toMatchObject({
      kind: "gone",
      message: "This price isn't there any more. It may have been removed on another device.",
    });
  });

  it("an update whose answer is lost counts as saved when the server holds what was sent", async () => {
    const seen = await addCarton();
    await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "PATCH", times: 1 });
    const saved = await PricingCheckedFlows.save(target, { kind: "update", id: seen.id, price: 10500, cost: 8800, multiplier: 10 }, seen);
    expect(saved).toMatchObject({ agrees: true, tier: { id: seen.id, sellingPrice: 10500, costPrice: 8800, multiplier: 10 } });
    expect(localRow(seen.id)).toMatchObject({ selling_price: 10500, cost_price: 8800, multiplier: 10 });
  });

  it("removal: the single item price stays; a pack goes from the server and the till, even when the answer is lost", async () => {
    const server = await serverTiers();
    const base = { id: String(server[0]!.id), isBase: true } as PriceTier;
    await expect(PricingCheckedFlows.remove(target, base)).rejects.toMatchObject({ kind: "rejected", message: "The single item price can't be removed. Change it instead." });

    const pack = await addCarton();
    await control(dev, "POST", "/faults", { route: "rest", kind: "commit_then_drop", method: "DELETE", times: 1 });
    await PricingCheckedFlows.remove(target, pack);
    expect((await serverTiers()).map((t) => t.id)).toEqual([base.id]);
    expect(localRow(pack.id)!.deleted_at).not.toBeNull();
    // Removing it again finds nothing to remove and is no failure.
    await PricingCheckedFlows.remove(target, pack);
  });
});

describe("editing from the prices panel", () => {
  const store = () => usePriceTiersStore.getState();
  const serverFigures = async () => (await serverTiers()).map((t) => [t.is_base, t.multiplier, t.selling_price, t.cost_price]);

  it("the single item price and a pack, each as the panel opens it, saved at the double and read back", async () => {
    await PriceTiersActions.open(target, { canSeeCosts: true });
    const base = store().tiers[0]!;
    expect(await PriceTiersActions.save({ ...formValues(base, true), price: "1234.50" }, base)).toEqual({ ok: true, title: "Single item price saved", note: null });
    expect(await serverFigures()).toEqual([[true, 1, 1234.5, base.costPrice]]);
    expect(localRow(base.id)).toMatchObject({ selling_price: 1234.5, cost_price: base.costPrice });
    expect(store().tiers.map((t) => t.sellingPrice)).toEqual([1234.5]);

    await PriceTiersActions.save({ measurementId: PACK, pack: "12", price: "11000", cost: "9000" }, null);
    const pack = store().tiers[1]!;
    const edited = await PriceTiersActions.save({ ...formValues(pack, true), pack: "10", price: "10,500", cost: "8800.25" }, pack);
    expect(edited).toEqual({ ok: true, title: "Pack price saved", note: null });
    expect(await serverFigures()).toEqual([[true, 1, 1234.5, base.costPrice], [false, 10, 10500, 8800.25]]);
    expect(localRow(pack.id)).toMatchObject({ multiplier: 10, selling_price: 10500, cost_price: 8800.25 });
    expect(store().tiers.map((t) => [t.multiplier, t.sellingPrice])).toEqual([[1, 1234.5], [10, 10500]]);
  });

  it("without the right to see costs, a price edit leaves the cost the server holds", async () => {
    const added = await addCartonOf(9000);
    await PriceTiersActions.open(target, { canSeeCosts: false });
    const pack = store().tiers.find((t) => t.id === added.id)!;
    expect(await PriceTiersActions.save({ ...formValues(pack, false), price: "10800" }, pack)).toMatchObject({ ok: true, title: "Pack price saved" });
    expect((await serverFigures())[1]).toEqual([false, 12, 10800, 9000]);
  });
});

async function addCartonOf(cost: number): Promise<PriceTier> {
  return (await PricingCheckedFlows.save(target, { ...carton, cost })).tier;
}
