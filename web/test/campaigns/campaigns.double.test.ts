// Campaigns against the backend double on a desktop: every answer lands in the till's own tables at
// once (so the display and the till's price rule see it before a sync), a deleted campaign takes its
// products with it, a mark-down whose product cannot be added leaves no campaign behind, and a
// refusal reads as the server said it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { CampaignsRemoteRepo } from "../../src/campaigns/campaignsRepo";
import { CampaignMarkdownFlows } from "../../src/campaigns/markdownFlows";
import { localEventBus } from "../../src/db/buses";
import { SQLite } from "../../src/db/registry";
import { CampaignDisplayRepo } from "../../src/displays/customerDisplayCatalogue";
import { LocalDays } from "../../src/periods/localDays";
import { ProductSelectorPulls } from "../../src/selling/cartPulls";
import { resetAllStores } from "../../src/state/resets";
import { bootedDouble } from "../support/boot";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { clientFailingOn } from "../support/failingClient";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let d: NativeDouble;
let SHOP: string;
let ITEM: string;
let token: string;
/** Requests to a path ending so fail with the double's 500. */
let failing: string | null;

const hours = (h: number) => new Date(Date.now() + h * 3_600_000).toISOString();
const local = async (sql: string, args: unknown[] = []) => (await SQLite.getLocalStore().db.query(sql, args as never)) as Array<Record<string, any>>;
const payload = (over: Record<string, unknown> = {}) => ({
  name: "Weekend", description: null, discount_type: "fixed" as const, discount_value: 500, starts_at: hours(-1), ends_at: hours(24), ...over,
});

beforeAll(async () => {
  dev = await startBackend();
  [SHOP, ITEM] = (await Promise.all(["shop:main", "item:1"].map(seedId))) as [string, string];
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  failing = null;
  resetAllStores();
  clientFailingOn(dev, token, () => failing);
  d = await bootedDouble();
  await loadDemoShop(d, ["shop_locations", "inventory", "item_pricing"]);
});

describe("the till's copy of campaigns", () => {
  it("a created campaign and its products are priced on the display at once; a product's own discount and a delete follow", async () => {
    const price = Number((await local("SELECT selling_price FROM item_pricing WHERE item_id = ? AND is_base = 1", [ITEM]))[0]!.selling_price);
    const c = await CampaignsRemoteRepo.create(SHOP, payload(), "active");
    expect(await CampaignsRemoteRepo.add(SHOP, c.id, [ITEM, ITEM])).toBe(1);

    let shown = await CampaignDisplayRepo.active(SHOP);
    expect(shown.map((x) => x.id)).toEqual([c.id]);
    expect(shown[0]!.items.map((i) => [i.id, i.salePrice])).toEqual([[ITEM, Math.max(0, price - 500)]]);

    const [item] = (await CampaignsRemoteRepo.items(SHOP, c.id)).data;
    await CampaignsRemoteRepo.setDiscount(SHOP, item!.id, "percentage", 10);
    expect(await local("SELECT discount_type, discount_value FROM shop_campaign_items WHERE id = ?", [item!.id])).toEqual([
      { discount_type: "percentage", discount_value: 10 },
    ]);
    shown = await CampaignDisplayRepo.active(SHOP);
    expect(shown[0]!.items[0]!.salePrice).toBeCloseTo(price * 0.9);

    await CampaignsRemoteRepo.update(SHOP, c.id, { status: "paused" });
    expect(await CampaignDisplayRepo.active(SHOP)).toEqual([]);

    await CampaignsRemoteRepo.remove(SHOP, c.id);
    const left = await local(
      "SELECT (SELECT COUNT(*) FROM shop_campaigns WHERE deleted_at IS NULL) AS campaigns, (SELECT COUNT(*) FROM shop_campaign_items WHERE deleted_at IS NULL) AS items",
    );
    expect(left).toEqual([{ campaigns: 0, items: 0 }]);
  });

  it("rows the double made without this till arrive with the table download as the sync brings them", async () => {
    const res = await fetch(`${dev.url}/v1/shops/${SHOP}/campaigns`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ ...payload(), status: "active" }),
    });
    const made = await res.json();
    const table = await fetch(`${dev.url}/v1/shops/${SHOP}/sync/table?name=shop_campaigns&limit=100`, { headers: { Authorization: `Bearer ${token}` } });
    const rows = (await table.json()).rows;
    expect(rows.map((r: any) => [r.id, r.status, r.discount_value])).toEqual([[made.id, "active", 500]]);
  });
});

describe("mark-downs", () => {
  const today = LocalDays.today();

  it("starts a clearance running until the last second of the expiry day, and deletes it again when the product cannot be added", async () => {
    const done = await CampaignMarkdownFlows.start(SHOP, { itemId: ITEM, itemName: "Bread", expiryDate: today }, 30);
    expect([done.title, done.line]).toEqual(["Mark-down started", `30% off until ${today}.`]);
    const [row] = await local("SELECT name, description, status, discount_value, ends_at FROM shop_campaigns WHERE id = ?", [done.campaign.id]);
    expect(row).toMatchObject({ name: "Clearance: Bread", description: `Near-expiry stock, expires ${today}.`, status: "active", discount_value: 30 });
    expect(Date.parse(row!.ends_at)).toBe(Date.parse(LocalDays.bound(LocalDays.addDays(today, 1))) - 1000);
    const price = Number((await local("SELECT selling_price FROM item_pricing WHERE item_id = ? AND is_base = 1", [ITEM]))[0]!.selling_price);
    const [shown] = await CampaignDisplayRepo.active(SHOP);
    expect(shown!.items.map((i) => [i.id, i.salePrice])).toEqual([[ITEM, price * 0.7]]);

    failing = "/items";
    await expect(CampaignMarkdownFlows.start(SHOP, { itemId: ITEM, itemName: "Milk", expiryDate: today }, 20)).rejects.toThrow("Couldn't add the products.");
    failing = null;
    expect((await CampaignsRemoteRepo.list(SHOP)).map((c) => c.name)).toEqual(["Clearance: Bread"]);
  });

  it("refuses an expired batch before asking the server, and joins a running campaign", async () => {
    await expect(CampaignMarkdownFlows.start(SHOP, { itemId: ITEM, itemName: "Bread", expiryDate: LocalDays.addDays(today, -1) }, 20)).rejects.toThrow(
      "This batch has expired. Write it off instead of selling it.",
    );
    expect(await CampaignsRemoteRepo.list(SHOP)).toEqual([]);
    const later = await CampaignsRemoteRepo.create(SHOP, payload({ name: "Later", starts_at: hours(2), ends_at: hours(4) }), "scheduled");
    const running = await CampaignsRemoteRepo.create(SHOP, payload({ name: "Now", ends_at: hours(48) }), "active");
    await CampaignsRemoteRepo.create(SHOP, payload({ name: "Draft" }), "draft");
    const choices = await CampaignMarkdownFlows.joinable(SHOP);
    expect(choices.map((c) => c.id)).toEqual([running.id, later.id]);
    const joined = await CampaignMarkdownFlows.join(SHOP, { itemId: ITEM, itemName: "Bread", expiryDate: today }, running);
    expect(joined.title).toBe("Added to campaign");
    expect(await local("SELECT campaign_id FROM shop_campaign_items WHERE item_id = ? AND deleted_at IS NULL", [ITEM])).toEqual([{ campaign_id: running.id }]);
  });
});

it("a refusal shows the server's words with its code; a server failure shows what did not happen", async () => {
  await expect(CampaignsRemoteRepo.create(SHOP, payload({ discount_type: "percentage", discount_value: 150 }), "active")).rejects.toMatchObject({
    message: "A percentage discount can't be more than 100%.",
    code: "BAD_REQUEST",
  });
  failing = "/campaigns";
  await expect(CampaignsRemoteRepo.list(SHOP)).rejects.toMatchObject({ message: "Couldn't load campaigns.", code: "DB_ERROR" });
});

it("the till's product list reads again when campaign rows arrive", async () => {
  let reads = 0;
  const stop = ProductSelectorPulls.watch(() => (reads += 1), 5);
  localEventBus.emit("shop_campaign_items");
  await new Promise((r) => setTimeout(r, 50));
  stop();
  expect(reads).toBe(1);
});
