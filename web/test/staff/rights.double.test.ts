// Roles, staff and invitations against the double, with the local shop database in the real schema:
// each server change is mirrored so the rights checks and the live refresh see it at once.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { resetAllStores } from "../../src/state/resets";
import { INVITES_PER_DAY } from "../../src/staff/inviteLimit";
import { PermissionsLive, useLostAccessStore } from "../../src/staff/permissionsLive";
import { PermissionsRepo } from "../../src/staff/rightsLocal";
import { RoleAddDraft, RoleEdits, RoleLoads, RoleMutations, useRolesPermissionsStore } from "../../src/staff/rolesStore";
import { ShopRightsActions } from "../../src/staff/shopRights";
import {
  StaffFilterActions,
  StaffListHelpers,
  StaffListLoads,
  StaffLoads,
  StaffMutations,
  StaffSortActions,
  useStaffListStore,
  useStaffPanelStore,
} from "../../src/staff/staffStore";
import { control, requestsTo, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";

const TABLES = ["users", "shops", "shop_members", "roles", "role_permissions", "user_shop_roles", "shop_locations", "member_locations", "shop_payment_methods", "member_payment_methods"];

let dev: DevServer;
// Generous: the machine running the tests may be busy.
const POLL = { timeout: 4_000 };
let double: NativeDouble;
let SHOP: string;
const user: Record<string, string> = {};
const role: Record<string, string> = {};
let token: string;

beforeAll(async () => {
  dev = await startBackend();
  SHOP = await seedId("shop:main");
  for (const k of ["owner", "manager", "cashier"]) {
    user[k] = await seedId("user:" + k);
    role[k] = await seedId("role:" + k);
  }
});
afterAll(async () => {
  await dev?.close();
});
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  double = await bootedDouble();
  await loadDemoShop(double, TABLES);
  resetAllStores();
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterEach(() => double.close());

const local = (sql: string, ...v: unknown[]) => double.db.prepare(sql).get(...v) as Record<string, unknown> | undefined;
const roles = () => useRolesPermissionsStore.getState();

describe("roles", () => {
  it("the owner takes a right from the cashier's role: the server, the local view and a cashier's live rights follow", async () => {
    const stop = PermissionsLive.watch(SHOP, user.cashier!);
    await expect.poll(() => ShopRightsActions.get(SHOP)?.permissions.customers, POLL).toBe(3);

    await RoleLoads.roles(SHOP);
    const cashierRole = roles().roles.find((r) => r.id === role.cashier)!;
    await RoleEdits.select(SHOP, cashierRole);
    RoleEdits.startEditing();
    expect(RoleEdits.isDirty()).toBe(false);
    RoleEdits.toggle("customers", 1);
    RoleEdits.stepHours("orders", 1);
    expect(RoleEdits.isDirty()).toBe(true);
    expect(await RoleMutations.savePermissions(SHOP)).toEqual({ ok: true, text: "Permissions saved" });

    const server = await (await fetch(`${dev.url}/v1/shops/${SHOP}/roles/${role.cashier}/permissions`, { headers: { Authorization: `Bearer ${token}` } })).json();
    expect(server.data.find((p: { resource: string }) => p.resource === "customers").actions_mask).toBe(0);
    expect(local("SELECT actions_mask, read_window_hours FROM role_permissions WHERE role_id = ? AND resource = 'orders'", role.cashier)).toEqual({ actions_mask: 1, read_window_hours: 12 });
    await expect.poll(() => ShopRightsActions.get(SHOP)?.permissions.customers, POLL).toBe(0);
    expect(roles().isEditing).toBe(false);
    stop();
  });

  it("reads of one role's rights share one request; a read asked before the cache was emptied is not cached", async () => {
    const path = `/v1/shops/${SHOP}/roles/${role.cashier}/permissions`;
    const before = requestsTo(dev, path);
    const [a, b] = await Promise.all([RoleLoads.permissions(SHOP, role.cashier!), RoleLoads.permissions(SHOP, role.cashier!)]);
    expect(a).toBe(b);
    expect(requestsTo(dev, path) - before).toBe(1);

    RoleLoads.forgetPermissions();
    const stale = RoleLoads.permissions(SHOP, role.cashier!);
    RoleLoads.forgetPermissions(); // the rights changed again while that read was out
    expect(await stale).not.toBeNull();
    expect(roles().rolePermissionsCache[role.cashier!]).toBeUndefined();
    await RoleLoads.permissions(SHOP, role.cashier!);
    expect(roles().rolePermissionsCache[role.cashier!]).toBeDefined();
  });

  it("a clone is created, mirrored, renamed and deleted; a blank name asks for one", async () => {
    await RoleLoads.roles(SHOP);
    const manager = roles().roles.find((r) => r.id === role.manager)!;
    await RoleEdits.select(SHOP, manager);
    RoleAddDraft.open(manager, () => 0.5);
    expect(roles().addRoleName).toBe("Manager (Copy)");
    expect(RoleAddDraft.slug()).toBe("manager-copy-i");
    RoleAddDraft.setName("  ");
    expect(await RoleMutations.create(SHOP)).toEqual({ ok: false, text: "Please enter a role name." });
    RoleAddDraft.setName("Shift Lead #2");
    expect(await RoleMutations.create(SHOP)).toEqual({ ok: true, text: "Role created" });
    const made = roles().roles.find((r) => r.name === "Shift Lead #2")!;
    expect(made).toMatchObject({ slug: "shift-lead-2-i", is_system: false, is_mutable: true, base_role_id: role.manager });
    expect(local("SELECT slug, base_role_id FROM roles WHERE id = ?", made.id)).toEqual({ slug: "shift-lead-2-i", base_role_id: role.manager });
    expect(local("SELECT actions_mask FROM role_permissions WHERE role_id = ? AND resource = 'inventory'", made.id)).toEqual({ actions_mask: 15 });

    expect(await RoleMutations.rename(SHOP, made.id, " Lead ")).toEqual({ ok: true, text: "Role renamed" });
    expect(local("SELECT name FROM roles WHERE id = ?", made.id)).toEqual({ name: "Lead" });
    expect(await RoleMutations.remove(SHOP, made.id)).toEqual({ ok: true, text: "Role deleted" });
    expect(local("SELECT deleted_at IS NOT NULL AS gone FROM roles WHERE id = ?", made.id)).toEqual({ gone: 1 });
    expect(roles().roles.some((r) => r.id === made.id)).toBe(false);
  });

  it("a refusal shows the server's words; another failure the screen's sentence", async () => {
    await RoleLoads.roles(SHOP);
    await RoleEdits.select(SHOP, roles().roles.find((r) => r.id === role.owner)!);
    RoleEdits.startEditing();
    const refused = await RoleMutations.savePermissions(SHOP);
    expect(refused).toEqual({ ok: false, text: "This role can't be changed" });
    await control(dev, "POST", "/faults", { route: "rest", status: 500 });
    expect(await RoleMutations.rename(SHOP, role.cashier!, "Till")).toEqual({ ok: false, text: "Failed to rename the role." });
  });
});

describe("staff", () => {
  it("pages, sorts and filters under their own keys", async () => {
    await StaffListLoads.load(SHOP);
    expect(StaffListHelpers.rows(SHOP).map((r) => r.fullName)).toEqual(["Amara Okafor", "Bola Adeyemi", "Chidi Eze"]);
    StaffSortActions.sortBy("name");
    expect(useStaffListStore.getState().sortDirection).toBe("desc");
    await StaffListLoads.load(SHOP);
    expect(StaffListHelpers.rows(SHOP).map((r) => r.fullName)).toEqual(["Chidi Eze", "Bola Adeyemi", "Amara Okafor"]);
    StaffSortActions.sortBy("totalSales");
    expect(useStaffListStore.getState()).toMatchObject({ sortKey: "totalSales", sortDirection: "desc" });
    StaffFilterActions.set("roleId", role.cashier!);
    await StaffListLoads.load(SHOP);
    expect(StaffListHelpers.rows(SHOP).map((r) => r.id)).toEqual([user.cashier]);
    StaffFilterActions.set("roleId", role.cashier!);
    expect(useStaffListStore.getState().filters.roleId).toBe("");
    expect(Object.keys(useStaffListStore.getState().queryMap)).toHaveLength(3);
  });

  it("a role change, a suspension and assignments are mirrored; the suspended member loses the shop", async () => {
    await StaffListLoads.load(SHOP);
    const stop = PermissionsLive.watch(SHOP, user.cashier!);
    expect(await StaffMutations.assignRole(SHOP, user.cashier!, { id: role.manager!, name: "Manager" })).toEqual({ ok: true, text: "Role changed to Manager" });
    expect(useStaffListStore.getState().staffMap[user.cashier!]).toMatchObject({ roleId: role.manager, roleName: "Manager" });
    expect((await PermissionsRepo.signedIn(SHOP, user.cashier!))?.role.name).toBe("Manager");
    await expect.poll(() => ShopRightsActions.get(SHOP)?.roleName, POLL).toBe("Manager");
    expect(ShopRightsActions.get(SHOP)?.role).toBe("manager");

    await StaffLoads.detail(SHOP, user.cashier!);
    const cash = await seedId("pm:cash");
    expect(await StaffMutations.saveAssignments(SHOP, user.cashier!, [await seedId("location:main")], [cash])).toEqual({ ok: true, text: "Staff updated" });
    expect(double.db.prepare("SELECT method_id FROM member_payment_methods WHERE user_id = ? AND is_active = 1").all(user.cashier)).toEqual([{ method_id: cash }]);

    expect(await StaffMutations.setActive(SHOP, user.cashier!, false)).toEqual({ ok: true, text: "Staff suspended" });
    await expect.poll(() => useLostAccessStore.getState().lost?.reason, POLL).toBe("no_access");
    stop();
  });

  it("removal drops the member from the list and the local tables; only the owner may", async () => {
    await StaffListLoads.load(SHOP);
    token = (await control(dev, "POST", "/dev-sign-in", { user_id: user.manager })).access_token;
    expect(await StaffMutations.remove(SHOP, user.cashier!)).toEqual({ ok: false, text: "Only the shop's owner may remove people from the shop" });
    token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
    expect(await StaffMutations.remove(SHOP, user.cashier!)).toEqual({ ok: true, text: "Removed from the shop" });
    expect(StaffListHelpers.rows(SHOP).map((r) => r.id)).not.toContain(user.cashier);
    expect(local("SELECT COUNT(*) AS n FROM user_shop_roles WHERE user_id = ? AND deleted_at IS NULL", user.cashier)).toEqual({ n: 0 });
  });
});

describe("invitations", () => {
  const now = new Date("2026-12-13T10:00:00Z");

  it("two invitations leave 28; the list loads, a cancelled one drops off", async () => {
    for (const email of [" New@Shop.test", "two@shop.test"]) {
      expect(await StaffMutations.invite(SHOP, email, role.cashier!, [], [], now)).toEqual({ ok: true, text: "Invite sent!" });
    }
    expect(useStaffPanelStore.getState().inviteRemaining).toBe(28);
    expect(await StaffLoads.invites(SHOP)).toBeNull();
    const sent = useStaffPanelStore.getState().sentInvites;
    expect(sent.map((i) => i.email).sort()).toEqual(["new@shop.test", "two@shop.test"]);
    expect(await StaffMutations.cancelInvite(SHOP, sent[0]!.id)).toEqual({ ok: true, text: "Invite cancelled" });
    expect(useStaffPanelStore.getState().sentInviteIds).toEqual([sent[1]!.id]);
    expect(await StaffLoads.invites(SHOP, true)).toBeNull();
  });

  it("the 31st invitation of the day is refused before any request", async () => {
    localStorage.setItem(`invite_count_${SHOP}_2026-12-13`, String(INVITES_PER_DAY));
    const mark = dev.log.list().at(-1)?.seq ?? 0;
    const r = await StaffMutations.invite(SHOP, "late@shop.test", role.cashier!, [], [], now);
    expect(r).toEqual({ ok: false, text: "Failed to send invite: You've reached the daily invite limit (30) for this shop." });
    expect(requestsTo(dev, `/v1/shops/${SHOP}/staff/invites`, mark)).toBe(0);
    // The next day starts again.
    expect(await StaffMutations.invite(SHOP, "late@shop.test", role.cashier!, [], [], new Date("2026-12-14T00:30:00Z"))).toMatchObject({ ok: true });
  });
});
