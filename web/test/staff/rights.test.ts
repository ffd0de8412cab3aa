// Rights per resource and action, read from the real schema filled with the double's demo shop: the
// golden table of the three demo roles, the editor's mask rules, the live refresh and the lost-access
// check, and the local mirror of server changes.
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { localEventBus } from "../../src/db/buses";
import { EnsureLocalArgsRepo } from "../../src/db/repo/guards";
import { TillDevice } from "../../src/identity/tillDevice";
import { tillMay } from "../../src/till/tillRights";
import { resetAllStores } from "../../src/state/resets";
import { PermissionsHelpers, RoleMasks, ROLE_RESOURCES, slugOf, slugPrefix, slugSuffix } from "../../src/staff/permissions";
import { PermissionsLive, useLostAccessStore } from "../../src/staff/permissionsLive";
import { PermissionsRepo, RolesLocalCache, StaffLocalCache, StaffSummaryLocalRepo, localStaffPicker } from "../../src/staff/rightsLocal";
import { RolePreviewActions } from "../../src/staff/rolePreview";
import { ShopRightsActions } from "../../src/staff/shopRights";
import { useSellingStore } from "../../src/staff/sellingStore";
import { seedId } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

const TABLES = ["users", "shops", "shop_members", "roles", "role_permissions", "user_shop_roles", "shop_locations", "member_locations"];

// Generous: the machine running the tests may be busy.
const POLL = { timeout: 4_000 };
let double: NativeDouble;
let SHOP: string;
const user: Record<string, string> = {};

beforeEach(async () => {
  double = await bootedDouble();
  await loadDemoShop(double, TABLES);
  SHOP = await seedId("shop:main");
  for (const k of ["owner", "manager", "cashier"]) user[k] = await seedId("user:" + k);
  resetAllStores();
  TillDevice.set(false);
});
afterEach(() => double.close());

const run = (sql: string, ...v: unknown[]) => double.db.prepare(sql).run(...v);

describe("the demo roles' rights", () => {
  // Per resource: the mask the screens test (READ added to a read with limits), own records, window.
  const GOLDEN: Record<string, Record<string, [number, boolean, number | null]>> = {
    owner: Object.fromEntries(ROLE_RESOURCES.map((r) => [r, [r === "discounts_and_freebies" ? 7 : 15, false, null]])),
    manager: {
      sales: [15, false, null], orders: [15, false, null], purchases: [15, false, null], transfers: [15, false, null],
      expenses: [7, false, null], alerts: [7, false, null], discounts_and_freebies: [7, false, null], inventory: [15, false, null],
      customers: [15, false, null], staff: [1, false, null], reports: [1, false, null], finances: [1, false, null], store_settings: [1, false, null],
    },
    cashier: {
      sales: [3, true, 24], orders: [1, false, null], purchases: [0, false, null], transfers: [0, false, null], expenses: [0, false, null],
      alerts: [1, false, null], discounts_and_freebies: [1, false, null], inventory: [1, false, null], customers: [3, false, null],
      staff: [0, false, null], reports: [0, false, null], finances: [0, false, null], store_settings: [0, false, null],
    },
  };

  it.each(["owner", "manager", "cashier"])("%s", async (who) => {
    const rights = await PermissionsRepo.signedIn(SHOP, user[who]!);
    expect(rights?.role.name.toLowerCase()).toBe(who);
    const masks = PermissionsHelpers.signedInMasks(rights!.records);
    const now = Date.parse("2026-12-13T12:00:00Z");
    for (const resource of ROLE_RESOURCES) {
      const [mask, own, hours] = GOLDEN[who]![resource]!;
      const scope = { resource, shopId: SHOP, userId: user[who]! };
      const window = await EnsureLocalArgsRepo.getReadWindow(scope, now);
      expect([masks[resource] ?? 0, await EnsureLocalArgsRepo.hasViewOwnRecords(scope), window.p_date_from], `${who} ${resource}`).toEqual([
        mask,
        own,
        hours === null ? null : new Date(now - hours * 3_600_000).toISOString(),
      ]);
      // Opening needs one shared bit; an operation needs all of its bits.
      expect(PermissionsHelpers.opens(masks[resource], 1)).toBe((mask & 1) !== 0);
      expect(PermissionsHelpers.hasPermission(masks[resource], 2)).toBe((mask & 2) !== 0);
    }
  });

  it("a read limited to own records or a window counts as a read, but not in the editor", async () => {
    run("UPDATE role_permissions SET actions_mask = 0 WHERE id = ?", await seedId("perm:cashier:sales"));
    const rights = await PermissionsRepo.signedIn(SHOP, user.cashier!);
    expect(PermissionsHelpers.signedInMasks(rights!.records).sales).toBe(1);
    expect(RoleMasks.fromPermissions(rights!.records).masks.sales).toBe(0);
  });

  it("no role, or a deleted role, gives no rights", async () => {
    expect(await PermissionsRepo.signedIn(SHOP, "stranger")).toBeNull();
    run("UPDATE roles SET deleted_at = '2026-01-01' WHERE id = ?", await seedId("role:cashier"));
    expect(await PermissionsRepo.signedIn(SHOP, user.cashier!)).toBeNull();
  });
});

describe("the editor's mask rules", () => {
  it.each([
    ["Edit on for sales from nothing brings View", "sales", 0, 4, 5],
    ["View off clears everything", "sales", 7, 1, 0],
    ["Add off keeps View", "sales", 3, 2, 1],
    ["discounts: Remove never sticks", "discounts_and_freebies", 1, 8, 1],
    ["discounts: View off still leaves View", "discounts_and_freebies", 7, 1, 1],
  ])("%s", (_l, resource, mask, bit, want) => {
    expect(RoleMasks.toggle(resource, mask, bit)).toBe(want);
  });

  it("read-locked masks load normalised; records list all thirteen in order", () => {
    expect(RoleMasks.fromPermissions([{ resource: "discounts_and_freebies", actions_mask: 8 }]).masks.discounts_and_freebies).toBe(1);
    expect(RoleMasks.fromPermissions([{ resource: "discounts_and_freebies", actions_mask: 15 }]).masks.discounts_and_freebies).toBe(7);
    const recs = RoleMasks.records(RoleMasks.fromPermissions([{ resource: "orders", actions_mask: 1, read_window_hours: 24 }]));
    expect(recs.map((r) => r.resource)).toEqual(ROLE_RESOURCES);
    expect(recs.find((r) => r.resource === "orders")).toEqual({ resource: "orders", actions_mask: 1, view_own_records: false, read_window_hours: 24 });
  });

  it.each([
    [12, -1, null],
    [36, -1, 24],
    [null, -1, null],
    [null, 1, 12],
    [24, 1, 36],
  ] as const)("window %s stepped %s gives %s", (from, dir, want) => {
    expect(RoleMasks.stepHours(from, dir)).toBe(want);
  });

  it("slugs follow the name and carry a random suffix", () => {
    expect(slugPrefix("Shift Lead #2")).toBe("shift-lead-2");
    const suffix = slugSuffix(() => 0.123456789);
    expect(suffix).toBe((0.123456789).toString(36).split(".")[1]!.slice(0, 8));
    expect(slugSuffix(() => 0.5)).toBe("i");
    expect(slugOf("shift-lead-2", suffix)).toBe(`shift-lead-2-${suffix}`);
    expect(slugOf("", suffix)).toBe(suffix);
  });
});

describe("live rights", () => {
  it("a right taken from the role reaches the published rights without a restart", async () => {
    const stop = PermissionsLive.watch(SHOP, user.cashier!);
    await expect.poll(() => ShopRightsActions.get(SHOP)?.permissions.customers, POLL).toBe(3);
    await RolesLocalCache.setPermissions(SHOP, await seedId("role:cashier"), [{ resource: "customers", actions_mask: 0, view_own_records: false, read_window_hours: null }]);
    await expect.poll(() => ShopRightsActions.get(SHOP)?.permissions.customers, POLL).toBe(0);
    stop();
  });

  it("the owner's published rights still let the till do everything", async () => {
    await PermissionsLive.refresh(SHOP, user.owner!);
    expect(ShopRightsActions.get(SHOP)).toMatchObject({ role: "owner", roleName: "Owner" });
    expect(tillMay(SHOP, "discounts_and_freebies", 8)).toBe(true);
  });

  it("leaves a seller's rights, a preview and a till alone", async () => {
    const seller = { permissions: { sales: 1 }, setup: [], role: "Seller" };
    ShopRightsActions.set(SHOP, seller);
    useSellingStore.setState({ signedIn: { permissions: {}, setup: [], role: null } });
    await PermissionsLive.refresh(SHOP, user.cashier!);
    expect(ShopRightsActions.get(SHOP)).toEqual(seller);

    useSellingStore.setState({ signedIn: null });
    await RolePreviewActions.start(SHOP, { id: "r", name: "Preview", slug: "preview" }, async () => [{ resource: "staff", actions_mask: 1, view_own_records: false, read_window_hours: null }]);
    await PermissionsLive.refresh(SHOP, user.cashier!);
    expect(ShopRightsActions.get(SHOP)).toMatchObject({ role: "preview", roleName: "Preview", permissions: { staff: 1 } });
    RolePreviewActions.revert();
    expect(ShopRightsActions.get(SHOP)).toEqual(seller);

    ShopRightsActions.set(SHOP, null);
    TillDevice.set(true);
    await PermissionsLive.refresh(SHOP, user.cashier!);
    expect(ShopRightsActions.get(SHOP)).toBeNull();
  });

  it.each([
    ["suspended", "UPDATE shop_members SET is_active = 0 WHERE user_id = ?", true],
    ["removed", "UPDATE shop_members SET deleted_at = '2026-01-01' WHERE user_id = ?", true],
    ["kept active as text", "UPDATE shop_members SET is_active = 'true' WHERE user_id = ?", false],
  ])("a membership %s: lost-access dialog %s", async (_l, sql, lost) => {
    const stop = PermissionsLive.watch(SHOP, user.cashier!);
    run(sql, user.cashier);
    localEventBus.emit("shop_members");
    if (lost) await expect.poll(() => useLostAccessStore.getState().lost, POLL).toEqual({ shopId: SHOP, reason: "no_access" });
    else {
      await PermissionsLive.checkMembership(SHOP, user.cashier!);
      expect(useLostAccessStore.getState().lost).toBeNull();
    }
    stop();
  });

  it("the owner never loses the shop for want of a membership row", async () => {
    run("DELETE FROM shop_members WHERE user_id = ?", user.owner);
    expect(await PermissionsRepo.isMember(SHOP, user.owner!)).toBe(true);
  });
});

describe("the local mirror", () => {
  it("a new role with its records lands in the view; a removed role leaves it, even in the same millisecond", async () => {
    // A fast machine adds and removes within one millisecond; the clock is held still to make that certain.
    vi.useFakeTimers({ toFake: ["Date"], now: Date.now() });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    await RolesLocalCache.addRole(SHOP, { id: "lead", name: "Lead", slug: "lead-x", is_system: false, is_mutable: true, base_role_id: null });
    await RolesLocalCache.setPermissions(SHOP, "lead", [{ id: "p1", resource: "staff", actions_mask: 5, view_own_records: false, read_window_hours: null }]);
    await StaffLocalCache.setRole(SHOP, user.cashier!, "lead");
    expect(PermissionsHelpers.signedInMasks((await PermissionsRepo.signedIn(SHOP, user.cashier!))!.records)).toEqual({ staff: 5 });
    await RolesLocalCache.remove("lead");
    expect(await PermissionsRepo.signedIn(SHOP, user.cashier!)).toBeNull();
  });

  it("a patch never overwrites a row the sync made newer", async () => {
    const roleId = await seedId("role:manager");
    run("UPDATE roles SET name = 'Boss', updated_at = '2999-01-01T00:00:00.000Z' WHERE id = ?", roleId);
    await RolesLocalCache.rename(roleId, "Lead");
    expect(double.db.prepare("SELECT name FROM roles WHERE id = ?").get(roleId)).toEqual({ name: "Boss" });
  });

  it("assignments: current ones on, every other turned off; removal deletes the member everywhere", async () => {
    const main = await seedId("location:main");
    run("INSERT INTO shop_locations (id, name, shop_id) VALUES ('annex', 'Annex', ?)", SHOP);
    await StaffLocalCache.setAssignments(SHOP, user.cashier!, "member_locations", [{ id: "annex", is_default: true }]);
    const rows = double.db.prepare("SELECT location_id, is_active, is_default FROM member_locations WHERE user_id = ? ORDER BY location_id").all(user.cashier);
    expect(rows).toEqual(
      expect.arrayContaining([
        { location_id: "annex", is_active: 1, is_default: 1 },
        { location_id: main, is_active: 0, is_default: 1 },
      ]),
    );
    expect(rows).toHaveLength(2);
    expect((await localStaffPicker(SHOP)).map((p) => p.roleName)).toEqual(["Owner", "Manager", "Cashier"]);
    await StaffLocalCache.remove(SHOP, user.cashier!);
    expect((await localStaffPicker(SHOP)).map((p) => p.fullName)).toEqual(["Amara Okafor", "Bola Adeyemi"]);
    expect(await PermissionsRepo.isMember(SHOP, user.cashier!)).toBe(false);
    expect(await StaffSummaryLocalRepo.get(SHOP, "2026-12-13")).toEqual({ members: 2, active: 2, soldToday: 0 });
  });
});
