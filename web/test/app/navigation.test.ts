// The navigation: which sections the demo roles open, wait for or are refused (their rights read
// from the local role tables the screens read), the places that hide sections, the hub, the text of
// a refused right, the menu search and opening a section in place.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ACTION_RULES, AccessCopy, NavRuntime, SECTIONS, SectionAccess, ruleHolds, type NavPlace } from "../../src/app/navigation";
import { LeaveGuard } from "../../src/app/leaveGuard";
import { DashboardActions, useDashboardStore } from "../../src/app/navigationStore";
import { loadMasks, roleName } from "../../src/app/useSectionAccess";
import { resetAllStores } from "../../src/state/resets";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

// Loaded by path, like the double itself, so the web type check does not compile the double.
const SEED_MODULE = "../../../devserver/src/seed.ts";
type Row = Record<string, unknown>;

const DESKTOP: NavPlace = { desktop: true, till: false };
const BROWSER: NavPlace = { desktop: false, till: false };
const TILL: NavPlace = { desktop: true, till: true };

// Section: owner, manager, cashier on the desktop, and before anyone's rights are read.
const GOLDEN: Array<[string, string, string, string, string]> = [
  ["overview", "open", "open", "open", "open"],
  ["sales", "open", "open", "open", "waiting"],
  ["salesLogs", "open", "open", "open", "waiting"],
  ["salesRefunds", "open", "open", "locked", "waiting"],
  ["orders", "open", "open", "open", "waiting"],
  ["orderHistory", "open", "open", "open", "waiting"],
  ["reviews", "open", "open", "locked", "waiting"],
  ["customers", "open", "open", "open", "waiting"],
  ["products", "open", "open", "open", "waiting"],
  ["createProduct", "open", "open", "locked", "waiting"],
  ["categories", "open", "open", "open", "waiting"],
  ["brands", "open", "open", "locked", "waiting"],
  ["campaigns", "open", "open", "locked", "waiting"],
  ["offers", "open", "open", "locked", "waiting"],
  ["stockCount", "open", "open", "locked", "waiting"],
  ["labels", "open", "open", "open", "waiting"],
  ["stockRemovals", "open", "open", "locked", "waiting"],
  ["imports", "open", "open", "locked", "waiting"],
  ["transfers", "open", "open", "locked", "waiting"],
  ["transferLogs", "open", "open", "locked", "waiting"],
  ["purchases", "open", "open", "locked", "waiting"],
  ["purchaseLogs", "open", "open", "locked", "waiting"],
  ["restockPlan", "open", "open", "locked", "waiting"],
  ["purchaseReturns", "open", "open", "locked", "waiting"],
  ["suppliers", "open", "open", "locked", "waiting"],
  ["analytics", "open", "open", "locked", "waiting"],
  ["productPerformance", "open", "open", "locked", "waiting"],
  ["onlineInsights", "open", "open", "locked", "waiting"],
  ["taxReport", "open", "open", "locked", "waiting"],
  ["transactions", "open", "open", "locked", "waiting"],
  ["expenses", "open", "open", "locked", "waiting"],
  ["wallet", "open", "open", "locked", "waiting"],
  ["staff", "open", "open", "locked", "waiting"],
  ["permissions", "open", "locked", "locked", "waiting"],
  ["staffActivity", "open", "open", "locked", "waiting"],
  // The hub opens for a cashier on the desktop: printer, display and storage are everyone's.
  ["settings", "open", "open", "open", "open"],
  ["payments", "open", "open", "locked", "waiting"],
  ["onlineStore", "open", "locked", "locked", "waiting"],
  ["account", "open", "open", "open", "open"],
  ["editProduct", "open", "open", "locked", "waiting"],
  ["reports", "open", "open", "locked", "waiting"],
  ["receiptDesigner", "open", "open", "locked", "waiting"],
  ["taxSettings", "open", "open", "locked", "waiting"],
  ["currencySettings", "open", "open", "locked", "waiting"],
  ["pricingSettings", "open", "open", "locked", "waiting"],
  ["cashSettings", "open", "open", "locked", "waiting"],
  ["tillApprovals", "open", "open", "locked", "waiting"],
  ["orderEmails", "open", "open", "locked", "waiting"],
  ["priceCheckerSettings", "open", "open", "locked", "waiting"],
  ["shopHours", "open", "open", "locked", "waiting"],
  ["staffAccess", "open", "open", "locked", "waiting"],
  ["trustedDevices", "open", "open", "locked", "waiting"],
  ["storage", "open", "open", "open", "open"],
  ["customerDisplay", "open", "open", "open", "open"],
  ["printerSetup", "open", "open", "open", "open"],
  ["askHistory", "open", "open", "open", "open"],
  ["ownership", "open", "open", "open", "open"],
  ["deleteShop", "open", "open", "open", "open"],
  ["shopHandover", "open", "open", "open", "open"],
  ["deleteAccount", "open", "open", "open", "open"],
];

describe("the demo roles' sections, from the local role tables", () => {
  let double: NativeDouble;
  let shop: string;
  let users: Record<"owner" | "manager" | "cashier", string>;

  beforeAll(async () => {
    double = await bootedDouble();
    const { defaultSeed } = (await import(/* @vite-ignore */ SEED_MODULE)) as { defaultSeed(): { seed: { tables: Record<string, Row[]> } } };
    const t = defaultSeed().seed.tables;
    const insert = (table: string, cols: string[]) => {
      const stmt = double.db.prepare(`INSERT INTO ${table} (${cols.join(", ")}) VALUES (${cols.map(() => "?").join(", ")})`);
      for (const row of t[table] ?? []) stmt.run(...cols.map((c) => row[c] ?? null));
    };
    insert("roles", ["id", "shop_id", "name", "slug", "is_system", "is_mutable"]);
    insert("role_permissions", ["id", "role_id", "resource", "actions_mask", "read_window_hours", "view_own_records", "shop_id"]);
    insert("user_shop_roles", ["id", "user_id", "shop_id", "role_id"]);
    const s = t.shops![0]!;
    shop = s.id as string;
    const byEmail = (e: string) => t.users!.find((u) => u.email === e)!.id as string;
    users = { owner: byEmail("owner@shop.test"), manager: byEmail("manager@shop.test"), cashier: byEmail("cashier@shop.test") };
    expect(s.owner_id).toBe(users.owner);
  });
  afterAll(() => double.close());

  it("covers every section of the catalogue", () => {
    expect(GOLDEN.map((g) => g[0]).sort()).toEqual([...SECTIONS.keys()].sort());
  });

  it("matches the golden table for the owner, the manager, the cashier and before the rights are read", async () => {
    const masks = {
      owner: await loadMasks(shop, users.owner, true),
      manager: await loadMasks(shop, users.manager, false),
      cashier: await loadMasks(shop, users.cashier, false),
    };
    const actual = GOLDEN.map(([id]) => [
      id,
      SectionAccess.state(id, masks.owner, DESKTOP),
      SectionAccess.state(id, masks.manager, DESKTOP),
      SectionAccess.state(id, masks.cashier, DESKTOP),
      SectionAccess.state(id, null, DESKTOP),
    ]);
    expect(actual).toEqual(GOLDEN);
  });

  it("names each person's role for the lock screen", async () => {
    expect(await roleName(shop, users.cashier)).toBe("Cashier");
    expect(await roleName(shop, users.manager)).toBe("Manager");
    expect(await roleName(shop, "nobody")).toBeNull();
  });
});

describe("places and rules", () => {
  it.each([
    ["wallet", BROWSER, "wallet"],
    ["nosuch", DESKTOP, "overview"],
    ["__proto__", DESKTOP, "overview"],
    ["toString", DESKTOP, "overview"],
    [null, DESKTOP, "overview"],
    ["labels", DESKTOP, "labels"],
    ["labels", BROWSER, "overview"],
    ["printerSetup", BROWSER, "overview"],
  ] as const)("tab %s in %j shows %s", (tab, place, shown) => {
    expect(NavRuntime.resolve(tab, place)).toBe(shown);
  });

  it("leaves desktop-only sections out of a browser's menu, and drops nothing else", () => {
    const ids = (p: NavPlace) => NavRuntime.groups(p).flatMap((g) => g.items.map((i) => i.id));
    expect(ids(DESKTOP)).toContain("labels");
    expect(ids(BROWSER)).not.toContain("labels");
    expect(ids(DESKTOP).length - ids(BROWSER).length).toBe(1);
  });

  it.each([
    ["wallet", { finances: 1 }, DESKTOP, "open"],
    ["wallet", { finances: 0 }, DESKTOP, "locked"],
    ["wallet", { finances: 6 }, DESKTOP, "locked"],
    // The hub's own right needs read, so does every child it has in a browser.
    ["settings", { store_settings: 4 }, BROWSER, "locked"],
    ["settings", { store_settings: 5 }, BROWSER, "open"],
    ["settings", { staff: 1 }, BROWSER, "open"],
    ["account", {}, DESKTOP, "open"],
    ["account", {}, TILL, "locked"],
    ["account", null, TILL, "locked"],
  ] as const)("%s with %j in %j is %s", (id, masks, place, state) => {
    expect(SectionAccess.state(id, masks, place)).toBe(state);
  });

  it.each([
    [{ sales: 1 }, true],
    [{ sales: 2 }, true],
    [{ sales: 12 }, false],
    [{}, false],
  ])("cooking orders with %j: %s", (masks, holds) => {
    expect(ruleHolds(ACTION_RULES.cookOrders!, masks)).toBe(holds);
  });

  it("writes the right a lock screen names", () => {
    expect(AccessCopy.forRule(SECTIONS.get("wallet")!.right)).toBe("Finances · View");
    expect(AccessCopy.forRule(ACTION_RULES.cookOrders!)).toBe("Sales · View or Add");
    expect(AccessCopy.permission("discounts_and_freebies", 15)).toBe("Discounts and freebies · View or Add or Edit or Remove");
    expect(AccessCopy.permission("gift_cards", 0)).toBe("Gift Cards");
    expect(AccessCopy.forRule(SECTIONS.get("storage")!.right)).toBeNull();
  });
});

describe("the menu search and opening a section", () => {
  const ALL = Object.fromEntries(["sales", "transfers", "purchases", "store_settings"].map((r) => [r, 15]));
  beforeEach(() => resetAllStores());
  const labels = () => useDashboardStore.getState().searchResults.map((r) => r.label);

  it.each([
    ["log", ALL, DESKTOP, ["Sales log", "Transfer log", "Purchase log"]],
    ["  LOG ", ALL, DESKTOP, ["Sales log", "Transfer log", "Purchase log"]],
    ["log", { sales: 1 }, DESKTOP, ["Sales log"]],
    ["acc", {}, DESKTOP, ["Account"]],
    ["acc", {}, TILL, []],
    ["label", { inventory: 1 }, BROWSER, []],
    ["zzz", ALL, DESKTOP, []],
  ] as const)("%j with %j in %j finds %j", (text, masks, place, found) => {
    DashboardActions.setSearchQuery(text, { shopId: "s1", masks, place });
    expect(labels()).toEqual(found);
    expect(useDashboardStore.getState().searchQuery).toBe(text);
  });

  it("changes nothing without a shop or before the rights are read", () => {
    DashboardActions.setSearchQuery("log", { shopId: "s1", masks: ALL, place: DESKTOP });
    DashboardActions.setSearchQuery("sales", { shopId: null, masks: ALL, place: DESKTOP });
    DashboardActions.setSearchQuery("sales", { shopId: "s1", masks: null, place: DESKTOP });
    expect(useDashboardStore.getState().searchQuery).toBe("log");
    expect(labels()).toHaveLength(3);
  });

  it("opens a section in place, keeping the other parameters and closing the phone menu", () => {
    useDashboardStore.setState({ mobileNavOpen: true });
    const went: string[] = [];
    DashboardActions.navigateTo({ replace: (u) => went.push(u), params: new URLSearchParams("tab=sales&ref=x y"), section: "wallet" });
    expect(went).toEqual(["/dashboard?tab=wallet&ref=x+y"]);
    expect(useDashboardStore.getState()).toMatchObject({ activeSection: "wallet", mobileNavOpen: false });
  });

  it("waits while a screen has unsaved changes: staying drops the change, leaving makes the last one asked", () => {
    const went: string[] = [];
    const open = (section: string) => DashboardActions.navigateTo({ replace: (u) => went.push(u), params: new URLSearchParams(), section });
    LeaveGuard.hold();
    open("wallet");
    expect(went).toEqual([]);
    expect(useDashboardStore.getState().activeSection).not.toBe("wallet");
    LeaveGuard.stay();
    open("sales");
    open("staff");
    LeaveGuard.leave();
    expect(went).toEqual(["/dashboard?tab=staff"]);
    // Released by leaving: the next change goes at once.
    open("wallet");
    expect(went).toEqual(["/dashboard?tab=staff", "/dashboard?tab=wallet"]);
  });
});
