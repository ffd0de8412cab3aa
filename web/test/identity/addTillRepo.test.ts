// Who the add-till dialog is offered to, and where a till can stand, read from the real schema.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mayAddTills, tillLocations } from "../../src/identity/addTillRepo";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

let double: NativeDouble;

beforeEach(async () => {
  double = await bootedDouble();
  const run = (sql: string, ...v: unknown[]) => double.db.prepare(sql).run(...v);
  run("INSERT INTO shops (id, name, owner_id, public_id) VALUES ('s1', 'Corner Shop', 'owner', 'corner')");
  for (const [role, staffMask] of [["manager", 5], ["cashier", 1], ["gone", 15]] as const) {
    run("INSERT INTO roles (id, shop_id, name, slug) VALUES (?, 's1', ?, ?)", role, role, role);
    run("INSERT INTO role_permissions (id, role_id, resource, actions_mask, shop_id) VALUES (?, ?, 'staff', ?, 's1')", `p-${role}`, role, staffMask);
    run("INSERT INTO user_shop_roles (id, user_id, shop_id, role_id) VALUES (?, ?, 's1', ?)", `u-${role}`, role, role);
  }
  run("UPDATE roles SET deleted_at = '2026-01-01T00:00:00Z' WHERE id = 'gone'");
  const loc = double.db.prepare("INSERT INTO shop_locations (id, name, shop_id, is_default, is_archived, deleted_at) VALUES (?, ?, ?, ?, ?, ?)");
  loc.run("a", "Annex", "s1", 0, 0, null);
  loc.run("m", "Main shop", "s1", 1, 0, null);
  loc.run("x", "Old store", "s1", 0, 1, null);
  loc.run("d", "Deleted", "s1", 0, 0, "2026-01-01T00:00:00Z");
  loc.run("o", "Other shop's", "s2", 0, 0, null);
});
afterEach(() => double.close());

describe("adding tills", () => {
  it.each([
    ["the owner", "owner", true],
    ["a role that may update staff", "manager", true],
    ["a role that may only see staff", "cashier", false],
    ["a deleted role", "gone", false],
    ["someone without a role", "stranger", false],
  ])("%s: %s", async (_l, userId, may) => {
    expect(await mayAddTills(userId, "s1")).toBe(may);
  });

  it("offers the shop's live, unarchived locations, the default first", async () => {
    expect(await tillLocations("s1")).toEqual([
      { id: "m", name: "Main shop" },
      { id: "a", name: "Annex" },
    ]);
  });
});
