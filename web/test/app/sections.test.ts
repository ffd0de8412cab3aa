// The staff right of the person at the screen read from the local roles, the owner's, and a
// seller's in a selling turn; the account button's name.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { accountName } from "../../src/app/AccountMenu";
import { ShopRightsActions } from "../../src/staff/shopRights";
import { canRemoveDevices, resourceMask, staffMask } from "../../src/staff/staffAccess";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

describe("the staff right of the person at the screen", () => {
  let double: NativeDouble;
  beforeEach(async () => {
    double = await bootedDouble();
    const run = (sql: string, ...v: unknown[]) => double.db.prepare(sql).run(...v);
    for (const [role, mask] of [["manager", 1], ["lead", 4]] as const) {
      run("INSERT INTO roles (id, shop_id, name, slug) VALUES (?, 's1', ?, ?)", role, role, role);
      run("INSERT INTO role_permissions (id, role_id, resource, actions_mask, shop_id) VALUES (?, ?, 'staff', ?, 's1')", `p-${role}`, role, mask);
      run("INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES (?, ?, 's1', ?)", `u-${role}`, `u-${role}`, role);
    }
  });
  afterEach(() => {
    ShopRightsActions.set("s1", null);
    double.close();
  });

  it.each([
    ["the owner", "owner", true, 15, true],
    ["a manager who reads staff", "u-manager", false, 1, false],
    ["someone who updates staff", "u-lead", false, 4, true],
    ["someone with no role here", "u-none", false, 0, false],
  ])("%s", async (_who, userId, isOwner, mask, mayRemove) => {
    expect(await staffMask("s1", userId, isOwner)).toBe(mask);
    expect(await canRemoveDevices("s1", userId, isOwner)).toBe(mayRemove);
  });

  it("reads any resource's mask from the same roles, bound rather than spliced into the query", async () => {
    double.db.prepare("INSERT INTO role_permissions (id, role_id, resource, actions_mask, shop_id) VALUES ('p-set', 'manager', 'store_settings', 1, 's1')").run();
    expect(await resourceMask("store_settings", "s1", "u-manager", false)).toBe(1);
    expect(await resourceMask("store_settings", "s1", "u-lead", false)).toBe(0);
    expect(await resourceMask("staff' OR '1'='1", "s1", "u-lead", false)).toBe(0);
  });

  it("is the seller's own while a selling turn is on, even on the owner's account", async () => {
    ShopRightsActions.set("s1", { permissions: { sales: 3 }, setup: [], role: "cashier" });
    expect(await staffMask("s1", "owner", true)).toBe(0);
    expect(await canRemoveDevices("s1", "owner", true)).toBe(false);
  });
});

describe("the account button's name", () => {
  const user = (full_name?: string, email = "amara@shop.test") => ({ email, user_metadata: { email, full_name } });
  it.each([
    ["the seller in a turn", { name: "Chidi Eze" }, user("Amara Okafor"), "Amara Bello", "Chidi Eze"],
    ["the person's name", null, user("Amara Okafor"), null, "Amara Okafor"],
    ["the saved profile's name over the sign-in's", null, user("Amara Okafor"), "Amara Bello", "Amara Bello"],
    ["the sign-in's name while the row has none", null, user("Amara Okafor"), "  ", "Amara Okafor"],
    ["the e-mail without a name", null, user(""), null, "amara@shop.test"],
    ["nobody known", null, null, "Amara Bello", "Your account"],
  ])("%s", (_case, seller, u, rowName, name) => {
    expect(accountName(seller, u, rowName)).toBe(name);
  });
});
