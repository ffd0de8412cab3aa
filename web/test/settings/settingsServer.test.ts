// The settings screens' calls against the backend double: what each changes on the server, who is
// refused, and (on the till) what is mirrored or written locally.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { ApiClient } from "../../src/api/client";
import { CashCountsApi } from "../../src/api/endpoints";
import { useStartupStore } from "../../src/app/startupStore";
import { setBridgeForTests } from "../../src/native/bridge";
import { ShopConfigRepo } from "../../src/settings/shopConfigRepo";
import { ShopHoursRepo } from "../../src/settings/shopHoursRepo";
import { changedDays, checkSpecialDay, newSpecialDayForm } from "../../src/settings/shopHoursRules";
import { OrderEmailsApi } from "../../src/settings/orderEmailsApi";
import { StaffAccessRepo } from "../../src/settings/staffAccessRepo";
import { GlobalTaxSettingsRepo, TaxCategoryFlows } from "../../src/settings/taxCategoryRepo";
import { PriceCheckerSettingsRemoteRepo } from "../../src/selling/priceCheckerRepo";
import { useAuthStore } from "../../src/state/auth";

let dev: DevServer;
let shop: string;
beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
});
afterAll(() => dev.close());

const as = async (who: "owner" | "manager" | "cashier") => {
  const answer = await control(dev, "POST", "/dev-sign-in", { email: `${who}@shop.test` });
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => answer.access_token as string });
  const id = await seedId(`user:${who}`);
  useAuthStore.setState({ session: { access_token: "", refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id, email: "", user_metadata: {} } } as never });
  return id;
};
const rows = async (table: string) => ((await control(dev, "GET", `/rows?table=${table}`)).rows as Array<Record<string, unknown>>).filter((r) => r.shop_id === shop);
const mark = () => dev.log.list().at(-1)?.seq ?? 0;
const callsSince = (since: number) => dev.log.list(since).map((e) => `${e.method} ${e.path.replace(shop, "{shop}")}`);
const failureOf = (p: Promise<unknown>) => p.then(() => null, (e: unknown) => e);

describe("in a browser", () => {
  beforeEach(async () => {
    await control(dev, "POST", "/reset");
    setBridgeForTests(null);
    useStartupStore.setState({ data: null, selectedLocationId: null });
  });

  it("tax and currency land on the shop's settings row; a failed check sends nothing; a role that only reads is refused", async () => {
    await as("owner");
    await ShopConfigRepo.saveTax(shop, { default_tax_rate: "100", tax_mode: "exclusive" });
    await ShopConfigRepo.saveCurrency(shop, " GHS ");
    expect((await rows("shop_settings"))[0]).toMatchObject({ default_tax_rate: 100, tax_mode: "exclusive", currency: "GHS" });

    const before = mark();
    expect(await failureOf(ShopConfigRepo.saveTax(shop, { default_tax_rate: 100.5, tax_mode: "exclusive" }))).toMatchObject({ code: "VALIDATION", message: "The tax rate can't be above 100%" });
    expect(callsSince(before)).toEqual([]);

    await as("manager");
    expect(await failureOf(ShopConfigRepo.saveCurrency(shop, "USD"))).toMatchObject({ code: "DB_ERROR", message: "Failed to save currency" });
    expect((await rows("shop_settings"))[0]!.currency).toBe("GHS");
  });

  it("a save after changing only Monday sends one day, and the week reads back with it", async () => {
    await as("owner");
    const loaded = await ShopHoursRepo.week(shop);
    const edited = loaded.map((d) => (d.day === 1 ? { ...d, opens_at: "07:30" } : d));
    const since = mark();
    await ShopHoursRepo.saveDays(shop, changedDays(loaded, edited));
    expect(callsSince(since)).toEqual(["POST /v1/shops/{shop}/settings/operating-hours/bulk"]);
    expect((await rows("shop_operating_hours")).map((r) => [r.day_of_week, r.opens_at, r.is_closed])).toEqual([[1, "07:30", 0]]);
    expect((await ShopHoursRepo.week(shop))[1]).toEqual({ day: 1, enabled: true, opens_at: "07:30", closes_at: "20:00" });
    // Saving again updates the same row rather than adding a second for Monday.
    await ShopHoursRepo.saveDays(shop, [{ day_of_week: 1, opens_at: "07:00", closes_at: "20:00", is_closed: true }]);
    expect((await rows("shop_operating_hours")).map((r) => [r.day_of_week, r.opens_at, r.is_closed])).toEqual([[1, "07:00", 1]]);
    // The server refuses what the screen would, closing at opening on an open day.
    expect(await failureOf(ShopHoursRepo.saveDays(shop, [{ day_of_week: 2, opens_at: "09:00", closes_at: "09:00", is_closed: false }]))).toMatchObject({ code: "DB_ERROR", message: "Couldn't save the shop's hours: Closing time must be later than opening time." });
  });

  it("special days: 20 are kept, a 21st is refused before any request, one of 20 may be edited, a deleted one goes", async () => {
    await as("owner");
    let list = await ShopHoursRepo.specialDays(shop);
    for (let n = 1; n <= 20; n++) {
      const date = `2027-01-${String(n).padStart(2, "0")}`;
      const day = checkSpecialDay({ ...newSpecialDayForm(date), reason: `Holiday ${n}`, type: "closed" }, list, () => crypto.randomUUID());
      await ShopHoursRepo.saveSpecialDay(shop, day);
      list = [day, ...list];
    }
    expect(await rows("shop_operating_exceptions")).toHaveLength(20);
    expect(() => checkSpecialDay({ ...newSpecialDayForm("2027-02-01"), reason: "One more" }, list, () => "x")).toThrow("You can only have up to 20 exceptions");

    const first = list.at(-1)!;
    const edited = checkSpecialDay({ id: first.id, reason: "Holiday 1", startDate: "2027-01-01", endDate: "2027-01-01", type: "custom_hours", opens_at: "10:00", closes_at: "14:00" }, list, () => "x");
    await ShopHoursRepo.saveSpecialDay(shop, edited);
    expect((await ShopHoursRepo.specialDays(shop)).find((d) => d.id === first.id)).toMatchObject({ type: "custom_hours", opens_at: "10:00", closes_at: "14:00" });

    await ShopHoursRepo.deleteSpecialDay(shop, first.id);
    expect(await rows("shop_operating_exceptions")).toHaveLength(19);
    expect(await failureOf(ShopHoursRepo.deleteSpecialDay(shop, first.id))).toMatchObject({ message: "Couldn't delete the exception: Exception not found" });
  });

  it("staff access hours: a member's window is saved on the server; the owner's access cannot be changed", async () => {
    await as("owner");
    const list = await StaffAccessRepo.list(shop);
    expect(list.map((r) => [r.full_name, r.role_name, r.is_owner])).toContainEqual(["Amara Okafor", "Owner", true]);
    const cashier = list.find((r) => r.full_name === "Chidi Eze")!;
    const saved = await StaffAccessRepo.save(shop, cashier, { type: "specific", is_24_hours: false, starts_at: "09:00", ends_at: "17:00" });
    expect(saved).toMatchObject({ type: "specific", starts_at: "09:00", ends_at: "17:00" });
    expect(await rows("staff_access_hours")).toEqual([expect.objectContaining({ user_id: cashier.user_id, type: "specific", is_24_hours: 0 })]);

    const owner = list.find((r) => r.is_owner)!;
    expect(await failureOf(StaffAccessRepo.save(shop, owner, { type: "specific", is_24_hours: true, starts_at: null, ends_at: null }))).toMatchObject({ message: "Failed to update staff access" });
    expect(await failureOf(StaffAccessRepo.save(shop, null, { type: "shop_scoped", is_24_hours: false, starts_at: null, ends_at: null }))).toMatchObject({ code: "NO_STAFF_ACCESS_SELECTED" });
  });

  it("order e-mails: an address gets a code, only the right code confirms it, and the limit is the server's", async () => {
    await as("owner");
    const printed: string[] = [];
    const spy = vi.spyOn(console, "log").mockImplementation((line: unknown) => void printed.push(String(line)));
    try {
      const start = await OrderEmailsApi.get(shop);
      expect(start).toMatchObject({ owner_email: "owner@shop.test", recipients: [], max_recipients: 3 });
      const added = await OrderEmailsApi.add(shop, "Till@Shop.test");
      const code = /order-email code for till@shop\.test: (\d{6})/.exec(printed.join("\n"))![1]!;
      const wrong = code === "000000" ? "111111" : "000000";
      expect(await failureOf(OrderEmailsApi.verify(shop, added.id, wrong))).toBeTruthy();
      expect(await OrderEmailsApi.verify(shop, added.id, code)).toMatchObject({ verified: true });
      await OrderEmailsApi.add(shop, "b@shop.test");
      await OrderEmailsApi.add(shop, "c@shop.test");
      expect(await failureOf(OrderEmailsApi.add(shop, "d@shop.test"))).toMatchObject({ message: "You can add up to 3 emails. Remove one to add another." });
      expect(await OrderEmailsApi.setSwitches(shop, { fulfilled_email: true })).toMatchObject({ fulfilled_email: true, new_order_email: true });
      await OrderEmailsApi.remove(shop, added.id);
      expect((await OrderEmailsApi.get(shop)).recipients.map((r) => r.email)).toEqual(["b@shop.test", "c@shop.test"]);
    } finally {
      spy.mockRestore();
    }
  });

  it("the price checker's colours: kept beside its other settings, one of two, changed only with the settings right", async () => {
    await as("owner");
    await PriceCheckerSettingsRemoteRepo.update(shop, { showPromos: false });
    expect(await PriceCheckerSettingsRemoteRepo.update(shop, { theme: "light" })).toEqual({ showPromos: false, theme: "light" });
    expect(await failureOf(PriceCheckerSettingsRemoteRepo.update(shop, { theme: "pink" }))).toMatchObject({ status: 400 });
    await as("manager");
    expect(await failureOf(PriceCheckerSettingsRemoteRepo.update(shop, { theme: "dark" }))).toMatchObject({ status: 403 });
    expect(await PriceCheckerSettingsRemoteRepo.get(shop)).toEqual({ showPromos: false, theme: "light" });
  });

  it("the cash alert: the owner may change it, a manager only reads it", async () => {
    await as("manager");
    expect(await CashCountsApi.settings(shop)).toEqual({ shortAlert: 0, canChange: false });
    expect(await failureOf(CashCountsApi.saveSettings(shop, 500))).toMatchObject({ status: 403 });
    await as("owner");
    expect(await CashCountsApi.saveSettings(shop, 1500.5)).toEqual({ shortAlert: 1500.5, canChange: true });
  });
});

describe("on the till", () => {
  let d: NativeDouble;
  const local = (sql: string) => d.db.prepare(sql).all() as Array<Record<string, unknown>>;

  beforeEach(async () => {
    await control(dev, "POST", "/reset");
    d = await bootedDouble();
    // The till's copy of the shop, as sync would have brought it.
    const copy = async (table: string) => {
      const all = ((await control(dev, "GET", `/rows?table=${table}`)).rows as Array<Record<string, unknown>>);
      for (const r of table === "users" ? all : all.filter((x) => x.shop_id === shop || (table === "shops" && x.id === shop))) {
        const cols = Object.keys(r).filter((c) => c !== "sync_seq");
        try {
          d.db.prepare(`INSERT INTO ${table} (${cols.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`).run(...cols.map((c) => (typeof r[c] === "boolean" ? Number(r[c]) : r[c])));
        } catch {
          // a column the till's table lacks stays on the server
        }
      }
    };
    for (const t of ["users", "shops", "shop_members", "roles", "role_permissions", "user_shop_roles", "shop_settings", "item_categories", "item_category_lists", "inventory"]) await copy(t);
    useStartupStore.setState({ data: null, selectedLocationId: null });
  });
  afterEach(() => d.close());

  it("mirrors a saved tax rate into the till's row without an outbox row (the server has it already)", async () => {
    await as("owner");
    await ShopConfigRepo.saveTax(shop, { default_tax_rate: 7.5, tax_mode: "exclusive" });
    expect(local("SELECT default_tax_rate, tax_mode FROM shop_settings")).toEqual([{ default_tax_rate: 7.5, tax_mode: "exclusive" }]);
    expect(local("SELECT * FROM sync_outbox")).toEqual([]);
  });

  it("a mirror that fails leaves the save done: the server's row follows by sync", async () => {
    await as("owner");
    d.db.exec("CREATE TRIGGER no_settings BEFORE UPDATE ON shop_settings BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    await ShopConfigRepo.saveCurrency(shop, "KES");
    expect((await rows("shop_settings"))[0]!.currency).toBe("KES");
  });

  it("staff access is written through the write path, with its outbox row, for someone who may change staff", async () => {
    await as("owner");
    const cashier = (await StaffAccessRepo.list(shop)).find((r) => r.full_name === "Chidi Eze")!;
    expect(cashier).toMatchObject({ id: null, type: "shop_scoped", role_name: "Cashier" });
    const saved = await StaffAccessRepo.save(shop, cashier, { type: "specific", is_24_hours: true, starts_at: null, ends_at: null });
    expect(local("SELECT user_id, type, is_24_hours FROM staff_access_hours")).toEqual([{ user_id: cashier.user_id, type: "specific", is_24_hours: 1 }]);
    expect(local("SELECT table_name, row_id FROM sync_outbox")).toEqual([{ table_name: "staff_access_hours", row_id: saved.id }]);
    expect((await StaffAccessRepo.list(shop)).find((r) => r.user_id === cashier.user_id)).toMatchObject({ is_24_hours: true, id: saved.id });

    await as("manager");
    expect(await failureOf(StaffAccessRepo.save(shop, saved, { type: "shop_scoped", is_24_hours: false, starts_at: null, ends_at: null }))).toMatchObject({ message: expect.stringContaining("permission") });
  });

  it("a category's tax reaches its products on the server and on the till; the shop default goes through the write path", async () => {
    await as("owner");
    const categories = await TaxCategoryFlows.categories(shop);
    const withProducts = categories.find((c) => c.productCount > 0)!;
    const changed = await TaxCategoryFlows.apply(shop, withProducts, { tax_rate: 5, tax_mode: "inclusive" });
    expect(changed).toBe(withProducts.productCount);
    expect((await TaxCategoryFlows.categories(shop)).find((c) => c.id === withProducts.id)).toMatchObject({ mixed: false, rate: 5, mode: "inclusive" });
    const serverItems = (await rows("inventory")).filter((i) => i.tax_mode === "inclusive" && i.tax_rate === 5);
    expect(serverItems).toHaveLength(changed);

    await GlobalTaxSettingsRepo.save(shop, "12.5", "exclusive");
    expect(local("SELECT default_tax_rate, tax_mode FROM shop_settings")).toEqual([{ default_tax_rate: 12.5, tax_mode: "exclusive" }]);
    expect(local("SELECT table_name FROM sync_outbox")).toEqual([{ table_name: "shop_settings" }]);
    expect(await failureOf(GlobalTaxSettingsRepo.save(shop, "101", "exclusive"))).toMatchObject({ message: "Enter a valid tax rate between 0 and 100" });
  });
});
