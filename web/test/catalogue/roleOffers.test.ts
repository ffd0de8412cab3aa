// What the catalogue screens offer each role, from the real rights model: the double's demo roles in
// the real schema, read the way the screens read them (the section masks for the categories and
// brands, the signed-in rights for costs). A screen must not offer a change the write check would
// refuse, and costs and profit show only to the owner and to those who may read the finances.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { loadMasks } from "../../src/app/useSectionAccess";
import { CatalogueOffers } from "../../src/catalogue/catalogueOffers";
import { CostColumns, ColumnChoice, DEFAULT_PRODUCT_SORT } from "../../src/catalogue/productsScreenRules";
import { salesLogSortOptions } from "../../src/salesLog/salesLogRules";
import { HostDbAdapter } from "../../src/db/host";
import { useShopStore } from "../../src/identity/shopStore";
import { TillDevice } from "../../src/identity/tillDevice";
import { seesCosts } from "../../src/staff/costRights";
import { PermissionsLive } from "../../src/staff/permissionsLive";
import { useAuthStore } from "../../src/state/auth";
import { resetAllStores } from "../../src/state/resets";
import { seedId } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

const TABLES = ["users", "shops", "shop_members", "roles", "role_permissions", "user_shop_roles"];
let double: NativeDouble;
let SHOP: string;
let OWNER: string;

beforeEach(async () => {
  double = await bootedDouble();
  await loadDemoShop(double, TABLES);
  SHOP = await seedId("shop:main");
  OWNER = await seedId("user:owner");
  resetAllStores();
  TillDevice.set(false);
});
afterEach(() => double.close());

/** Signs `who` in to the demo shop, the cashier's role first given `tweak` (resource → mask). */
async function signedIn(who: "owner" | "manager" | "cashier", tweak: Record<string, number> = {}): Promise<string> {
  for (const [resource, mask] of Object.entries(tweak)) {
    double.db.prepare("UPDATE role_permissions SET actions_mask = ? WHERE id = ?").run(mask, await seedId(`perm:cashier:${resource}`));
  }
  const userId = await seedId(`user:${who}`);
  useAuthStore.setState({ hasSession: true, session: { user: { id: userId } } as never });
  useShopStore.getState().setShop({ id: SHOP, name: "Main Street", owner_id: OWNER });
  await PermissionsLive.refresh(SHOP, userId);
  return userId;
}

const on = (offers: Record<string, boolean>) => Object.keys(offers).filter((k) => offers[k]).sort();

// [who, the cashier role's tweak, categories offered, brands offered, costs shown]; "inventory" R 1, C 2, U 4, D 8.
const CASES: Array<[string, "owner" | "manager" | "cashier", Record<string, number>, string[], string[], boolean]> = [
  ["the owner", "owner", {}, ["add", "assign", "delete", "organise", "rename"], ["add", "assign", "delete", "edit"], true],
  ["the demo manager (inventory 15, finances View)", "manager", {}, ["add", "assign", "delete", "organise", "rename"], ["add", "assign", "delete", "edit"], true],
  ["the demo cashier (inventory View only)", "cashier", {}, [], [], false],
  ["inventory View and Add", "cashier", { inventory: 3 }, ["add"], ["add"], false],
  ["inventory View and Edit", "cashier", { inventory: 5 }, ["assign", "rename"], ["assign", "edit"], false],
  ["inventory View, Add and Edit: organising too", "cashier", { inventory: 7 }, ["add", "assign", "organise", "rename"], ["add", "assign", "edit"], false],
  ["inventory View and Remove", "cashier", { inventory: 9 }, ["delete"], ["delete"], false],
  ["finances View alone shows costs and changes nothing", "cashier", { finances: 1 }, [], [], true],
  ["finances Add without View hides costs", "cashier", { finances: 2 }, [], [], false],
];

describe("offered by role", () => {
  it.each(CASES)("%s", async (_, who, tweak, categories, brands, costs) => {
    const userId = await signedIn(who, tweak);
    const masks = await loadMasks(SHOP, userId, userId === OWNER, new HostDbAdapter());
    expect(on(CatalogueOffers.categories(masks))).toEqual(categories);
    expect(on(CatalogueOffers.brands(masks))).toEqual(brands);
    expect(seesCosts(SHOP)).toBe(costs);
    expect(salesLogSortOptions(seesCosts(SHOP)).some((o) => o.label === "Profit")).toBe(costs);
  });

  it("nothing is offered while the masks are being read", () => {
    expect(on(CatalogueOffers.categories(null))).toEqual([]);
    expect(on(CatalogueOffers.brands(null))).toEqual([]);
  });
});

describe("cost and profit on the products screen", () => {
  const choice = ColumnChoice.load({ getItem: () => JSON.stringify({ cost: true, profitAllTime: true, revAllTime: true }), setItem: () => {} });

  it.each([
    [true, ["cost", "profitAllTime", "revAllTime"], "Profit (all time)"],
    [false, ["revAllTime"], null],
  ] as const)("sees costs: %s", (sees, shown, offeredProfit) => {
    const cols = CostColumns.shown(choice, sees);
    expect((["cost", "profitAllTime", "revAllTime"] as const).filter((c) => cols[c])).toEqual(shown);
    expect(CostColumns.offered(sees).find(([c]) => c === "profitAllTime")?.[1] ?? null).toBe(offeredProfit);
    // The kept choice itself stays, so it comes back with the right.
    expect(choice.profitAllTime).toBe(true);
  });

  it.each([
    ["profitAllTime", true, "profitAllTime"],
    ["profitAllTime", false, DEFAULT_PRODUCT_SORT.key],
    ["profit30d", false, DEFAULT_PRODUCT_SORT.key],
    ["revAllTime", false, "revAllTime"],
    ["name", false, "name"],
  ] as const)("a sort on %s, sees costs %s: sorts on %s", (key, sees, want) => {
    expect(CostColumns.sort({ key, dir: "asc" }, sees).key).toBe(want);
  });
});
