// Shops and locations on the desktop, against the backend double and the native double's database.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { useShopStore } from "../../src/identity/shopStore";
import { setBridgeForTests } from "../../src/native/bridge";
import { LocationsRepo } from "../../src/shops/locationsRepo";
import { emptyShopForm } from "../../src/shops/shopFormRules";
import { newSeedIds, seedNewShop } from "../../src/shops/shopSeed";
import { ShopsRepo } from "../../src/shops/shopsRepo";
import { ShopsRestApi } from "../../src/shops/shopsApi";
import { SQLite } from "../../src/db/registry";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { signInOwner } from "../support/signedIn";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

let dev: DevServer;
let d: NativeDouble;
let owner: string;
let seedShop: string;

beforeAll(async () => {
  dev = await startBackend();
  seedShop = await seedId("shop:main");
});
afterAll(async () => {
  await dev?.close();
});

beforeEach(async () => {
  await control(dev, "POST", "/reset");
  d = await bootedDouble();
  for (const cmd of ["sync_set_auth", "sync_deactivate", "sync_catch_up", "sync_kick"]) d.handlers.set(cmd, () => null);
  owner = await signInOwner(dev);
});
afterEach(() => d.close());

const rows = (sql: string, ...args: unknown[]) => d.db.prepare(sql).all(...args) as Array<Record<string, unknown>>;
const outbox = (table: string) => rows("SELECT operation, row_id FROM sync_outbox WHERE table_name = ?", table);

describe("a new shop", () => {
  it("is made on the server and seeded here under the server's ids, with nothing left for the outbox", async () => {
    const shopId = crypto.randomUUID();
    const row = await ShopsRepo.create({
      values: { ...emptyShopForm(), name: "  Second Shop ", city: "Abuja" }, userId: owner, userEmail: "owner@shop.test",
      currency: "NGN", shopId, logoKey: null,
    });
    expect(row).toMatchObject({ id: shopId, name: "Second Shop", city: "Abuja", email: "owner@shop.test" });
    expect(row.public_id).toMatch(/^[0-9a-z]{10}$/);

    const [shop] = rows("SELECT * FROM shops WHERE id = ?", shopId);
    expect(shop).toMatchObject({ name: "Second Shop", owner_id: owner, public_id: row.public_id, description: null });
    // Every row the server made under the ids it answered with, so the first download finds them in place.
    const served = (await ShopsRestApi.mine(true)) as { shops: Array<{ id: string }> };
    expect(served.shops.map((s) => s.id)).toEqual([seedShop, shopId]);
    const [role] = rows("SELECT r.slug, r.is_system FROM user_shop_roles u JOIN roles r ON r.id = u.role_id WHERE u.shop_id = ? AND u.user_id = ?", shopId, owner);
    expect(role).toEqual({ slug: "owner", is_system: 1 });
    expect(rows("SELECT name, is_default FROM shop_locations WHERE shop_id = ?", shopId)).toEqual([{ name: "Main Location", is_default: 1 }]);
    expect(rows("SELECT is_default FROM member_locations WHERE shop_id = ? AND user_id = ?", shopId, owner)).toEqual([{ is_default: 1 }]);
    expect(rows("SELECT type, thresholds, conditions, enabled FROM alert_settings WHERE shop_id = ? ORDER BY type", shopId)).toEqual([
      { type: "expense_spike", thresholds: '{"high":40}', conditions: "{}", enabled: 1 },
      { type: "expiry", thresholds: '{"high":3,"low":7}', conditions: "{}", enabled: 1 },
      { type: "low_stock", thresholds: '{"high":3,"low":5}', conditions: '{"monthly_sales":15}', enabled: 1 },
      { type: "no_sales", thresholds: '{"days":30}', conditions: '{"ignore_items_created_in_last_period":1}', enabled: 1 },
      { type: "trending", thresholds: '{"increase_percent":100,"minimum_sales":1}', conditions: '{"ignore_items_created_in_last_30_days":1}', enabled: 1 },
    ]);
    expect(rows("SELECT currency, enable_alerts, default_tax_rate, shop_description_on_receipt, send_daily_report, show_returns_and_warranty, sellers_note, receipt_footer FROM shop_settings WHERE shop_id = ?", shopId)).toEqual([
      { currency: "NGN", enable_alerts: 1, default_tax_rate: 0, shop_description_on_receipt: 1, send_daily_report: 1, show_returns_and_warranty: 0, sellers_note: null, receipt_footer: null },
    ]);
    expect(rows("SELECT name, phone, is_default FROM customers WHERE shop_id = ?", shopId)).toEqual([{ name: "Default", phone: "0000000000", is_default: 1 }]);
    expect(rows("SELECT m.name, t.code, m.is_default, m.is_active FROM shop_payment_methods m JOIN payment_method_types t ON t.id = m.type_id WHERE m.shop_id = ?", shopId))
      .toEqual([{ name: "Cash", code: "cash", is_default: 1, is_active: 1 }]);
    expect(rows("SELECT name, phone FROM suppliers WHERE shop_id = ?", shopId)).toEqual([{ name: "General Supplier", phone: "0000000000" }]);
    expect(rows("SELECT COUNT(*) AS n FROM sync_outbox")).toEqual([{ n: 0 }]);
  });

  it("a seed that cannot find the owner role writes none of its rows", async () => {
    const db = await SQLite.getDb();
    const shop = { id: crypto.randomUUID(), name: "X", description: null, address: null, phone: null, email: null, logo_key: null, state: null, country: null, city: null, zip_code: null, public_id: "abcdefghij" };
    await expect(seedNewShop(db, { shop, ownerId: owner, currency: "NGN", ids: newSeedIds(), ownerRole: null, cashType: { id: "t", label: "Cash" } }))
      .rejects.toThrow("Error creating shop from RPC: Owner role not found");
    expect(rows("SELECT COUNT(*) AS n FROM shops")).toEqual([{ n: 0 }]);
  });

  it("the double takes a logo only from under the new shop's own id", async () => {
    const answer = ShopsRestApi.create({ id: crypto.randomUUID(), name: "Logo Shop", logo_key: `shops/${seedShop}/logo/abc` });
    await expect(answer).rejects.toMatchObject({ status: 400 });
  });

  it("the public id check answers whether an id is free", async () => {
    expect(await ShopsRestApi.publicIdTaken("corner-shop")).toBe(true);
    expect(await ShopsRestApi.publicIdTaken("zzzzzzzzzz")).toBe(false);
  });
});

describe("the list of shops", () => {
  it("is the server's; when the server fails, the desktop lists this computer's memberships, oldest first", async () => {
    expect((await ShopsRepo.list(owner, false)).map((s) => s.name)).toEqual(["Corner Shop"]);
    await loadDemoShop(d, ["shops", "shop_members"]);
    d.db.prepare("INSERT INTO shops (id, name, owner_id, public_id, created_at) VALUES ('old', 'Older Shop', ?, 'p1', '2020-01-01T00:00:00.000Z')").run(owner);
    d.db.prepare("INSERT INTO shop_members (id, user_id, shop_id, is_active) VALUES ('m-old', ?, 'old', 1)").run(owner);
    d.db.prepare("INSERT INTO shops (id, name, owner_id, public_id) VALUES ('left', 'Left Shop', 'x', 'p2')").run();
    d.db.prepare("INSERT INTO shop_members (id, user_id, shop_id, is_active) VALUES ('m-left', ?, 'left', 0)").run(owner);
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", path: "/v1/me/shops", status: 503 });
    expect((await ShopsRepo.list(owner, true)).map((s) => s.name)).toEqual(["Older Shop", "Corner Shop"]);
  });

  it("in a browser a failure is told with the reload sentence", async () => {
    await control(dev, "POST", "/faults", { route: "rest", method: "GET", path: "/v1/me/shops", status: 404, body: JSON.stringify({ error: { code: "x", message: "Gone fishing" } }) });
    setBridgeForTests(null);
    await expect(ShopsRepo.list(owner, false)).rejects.toMatchObject({
      message: "We encountered an error, while reloading the shops. Please try again later or reload this page. Gone fishing",
    });
  });
});

describe("locations on the desktop", () => {
  beforeEach(async () => {
    await loadDemoShop(d, ["shops", "shop_locations"]);
    useShopStore.setState({ shopId: seedShop });
  });

  it("are added and renamed through the write path, and the picker lists live, unarchived ones", async () => {
    const added = await LocationsRepo.add(seedShop, "  Warehouse ");
    expect(added).toMatchObject({ name: "Warehouse", is_default: false });
    await LocationsRepo.rename(seedShop, added, "Back store");
    d.db.prepare("INSERT INTO shop_locations (id, name, shop_id, is_archived) VALUES ('arch', 'Old depot', ?, 1)").run(seedShop);
    d.db.prepare("INSERT INTO shop_locations (id, name, shop_id, deleted_at) VALUES ('gone', 'Gone', ?, '2026-01-01T00:00:00.000Z')").run(seedShop);
    expect((await LocationsRepo.list(seedShop)).map((l) => l.name)).toEqual(["Main shop", "Back store"]);
    expect(outbox("shop_locations")).toEqual([
      { operation: "upsert", row_id: added.id },
      { operation: "upsert", row_id: added.id },
    ]);
  });

  it("a name of 121 characters or blanks is refused before anything is written; renaming needs a shop", async () => {
    await expect(LocationsRepo.add(seedShop, "x".repeat(121))).rejects.toMatchObject({ code: "INVALID_INPUT" });
    await expect(LocationsRepo.add(seedShop, "   ")).rejects.toMatchObject({ code: "INVALID_INPUT" });
    await expect(LocationsRepo.rename(null, { id: "a", name: "A", is_default: false, is_archived: false }, "B"))
      .rejects.toMatchObject({ code: "MISSING_SHOP", message: "No active shop" });
    expect(outbox("shop_locations")).toEqual([]);
  });
});
