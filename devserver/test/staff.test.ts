import assert from "node:assert/strict";
import { beforeEach, describe, test } from "node:test";
import type { DevServer } from "../src/server.js";
import { seedId } from "../src/seed.js";
import { CASHIER, OWNER, SHOP, call, control, serverForFile } from "./helpers.js";

const MANAGER = seedId("user:manager");
const ROLE = (slug: string) => seedId("role:" + slug);
let dev: DevServer;
let owner: string;
let manager: string;
let cashier: string;

serverForFile((d) => (dev = d));
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  owner = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  manager = (await control(dev, "POST", "/dev-sign-in", { user_id: MANAGER })).access_token;
  cashier = (await control(dev, "POST", "/dev-sign-in", { user_id: CASHIER })).access_token;
});

const at = (rest: string, shop = SHOP) => `/v1/shops/${shop}${rest}`;
const req = (token: string, method: string, rest: string, json?: unknown) => call(dev, at(rest), { method, token, json });
const records = (masks: Record<string, number>) => Object.entries(masks).map(([resource, actions_mask]) => ({ resource, actions_mask, view_own_records: false, read_window_hours: null }));

describe("roles and rights", () => {
  test("create, read, save, rename and delete a role; the discounts right stays readable and undeletable", async () => {
    const made = await req(owner, "POST", "/roles", { name: " Shift lead ", slug: "shift-lead-ab12", base_role_id: ROLE("cashier"), records: records({ sales: 5 }) });
    assert.equal(made.status, 201);
    const id = made.body.role_id;
    const list = (await req(owner, "GET", "/roles")).body.data;
    assert.deepEqual(list.find((r: any) => r.id === id), { id, name: "Shift lead", slug: "shift-lead-ab12", is_system: false, is_mutable: true, base_role_id: ROLE("cashier") });

    assert.equal((await req(owner, "PUT", `/roles/${id}/permissions`, { records: [...records({ sales: 3, discounts_and_freebies: 8 }), { resource: "orders", actions_mask: 1, view_own_records: false, read_window_hours: 24 }] })).status, 200);
    const perms = (await req(owner, "GET", `/roles/${id}/permissions`)).body.data;
    const by = Object.fromEntries(perms.map((p: any) => [p.resource, p]));
    assert.equal(by.sales.actions_mask, 3);
    assert.equal(by.discounts_and_freebies.actions_mask, 1);
    assert.equal(by.orders.read_window_hours, 24);
    assert.equal(perms.length, 3, "saving again updates rows in place");

    assert.equal((await req(owner, "PATCH", `/roles/${id}`, { name: "Lead" })).status, 200);
    assert.equal((await req(owner, "DELETE", `/roles/${id}`)).status, 200);
    assert.equal((await req(owner, "GET", "/roles")).body.data.some((r: any) => r.id === id), false);
  });

  test("refusals: rights, the owner's role, built-in roles in use, bad records, another shop", async () => {
    const cases: Array<[string, string, string, string, unknown, number]> = [
      ["a cashier may not read roles", cashier, "GET", "/roles", undefined, 403],
      ["a manager may not create roles", manager, "POST", "/roles", { name: "X", slug: "x-1" }, 403],
      ["the owner's rights are fixed", owner, "PUT", `/roles/${ROLE("owner")}/permissions`, { records: [] }, 409],
      ["a built-in role is not deleted", owner, "DELETE", `/roles/${ROLE("cashier")}`, undefined, 409],
      ["an unknown resource", owner, "PUT", `/roles/${ROLE("cashier")}/permissions`, { records: records({ teleport: 1 }) }, 400],
      ["a mask out of range", owner, "PUT", `/roles/${ROLE("cashier")}/permissions`, { records: records({ sales: 16 }) }, 400],
      ["a role of another shop", owner, "GET", `/roles/nope/permissions`, undefined, 404],
    ];
    for (const [what, token, method, rest, json, status] of cases) {
      assert.equal((await req(token, method, rest, json)).status, status, what);
    }
    assert.equal((await call(dev, at("/roles", "other-shop"), { token: owner })).status, 403);
  });

  test("a saved right reaches the change feed's rows", async () => {
    await req(owner, "PUT", `/roles/${ROLE("cashier")}/permissions`, { records: records({ sales: 0 }) });
    const { row } = await control(dev, "GET", `/rows?table=role_permissions&id=${seedId("perm:cashier:sales")}`);
    assert.equal(row.actions_mask, 0);
  });
});

describe("staff", () => {
  test("the page sorts, filters and pages; a member's detail carries assignments", async () => {
    const page = await req(manager, "GET", "/staff?limit=2&page=1&sort_key=name&sort_dir=asc");
    assert.deepEqual(page.body.data.map((r: any) => r.fullName), ["Amara Okafor", "Bola Adeyemi"]);
    assert.equal(page.body.has_more, true);
    const cashiers = await req(manager, "GET", `/staff?limit=20&page=1&sort_key=name&sort_dir=asc&role_id=${ROLE("cashier")}`);
    assert.deepEqual(cashiers.body.data.map((r: any) => r.id), [CASHIER]);
    const detail = (await req(manager, "GET", `/staff/${CASHIER}`)).body;
    assert.equal(detail.roleName, "Cashier");
    assert.deepEqual(detail.locations, [{ location_id: seedId("location:main"), is_default: true }]);
    assert.equal(detail.payment_methods.length, 3);
  });

  test("a member's last 30 days: one figure a day summed over locations, older days left out, totals to match", async () => {
    const today = dev.store.nowIso().slice(0, 10);
    const daysAgo = (n: number) => new Date(Date.parse(today) - n * 86_400_000).toISOString().slice(0, 10);
    const sale = (id: string, date: string, total_sales: number, location: string) => ({
      table: "daily_staff_sales",
      row: { id: seedId(id), shop_id: SHOP, staff_id: CASHIER, sales_location_id: seedId(location), date, total_sales, total_profit: total_sales / 10, total_orders: 1 },
    });
    await control(dev, "POST", "/changes", {
      shop_id: SHOP,
      changes: [
        sale("dss:1", today, 500, "location:main"),
        sale("dss:2", today, 250, "location:other"),
        sale("dss:3", daysAgo(29), 100, "location:main"),
        sale("dss:4", daysAgo(30), 9000, "location:main"),
        { table: "daily_staff_sales", row: { id: seedId("dss:5"), shop_id: SHOP, staff_id: MANAGER, date: today, total_sales: 70, total_profit: 7, total_orders: 1 } },
      ],
    });
    const detail = (await req(owner, "GET", `/staff/${CASHIER}`)).body;
    assert.equal(detail.performance.length, 30);
    assert.deepEqual(detail.performance[0], { date: daysAgo(29), total_sales: 100, total_orders: 1, total_profit: 10 });
    assert.deepEqual(detail.performance[29], { date: today, total_sales: 750, total_orders: 2, total_profit: 75 });
    assert.equal(detail.performance.slice(1, 29).every((d: any) => d.total_orders === 0), true);
    assert.deepEqual([detail.totalSales, detail.totalOrders, detail.totalProfit], [850, 3, 85]);
    const row = (await req(owner, "GET", "/staff?limit=20&page=1&sort_key=totalSales&sort_dir=desc")).body.data[0];
    assert.deepEqual([row.id, row.totalSales], [CASHIER, 850]);
  });

  test("a member's profit goes only to who may read the finances, in the list, its order and the member's days", async () => {
    const today = dev.store.nowIso().slice(0, 10);
    await control(dev, "POST", "/changes", {
      shop_id: SHOP,
      changes: [
        { table: "daily_staff_sales", row: { id: seedId("dss:p1"), shop_id: SHOP, staff_id: CASHIER, date: today, total_sales: 100, total_profit: 10, total_orders: 1 } },
        { table: "daily_staff_sales", row: { id: seedId("dss:p2"), shop_id: SHOP, staff_id: MANAGER, date: today, total_sales: 900, total_profit: 90, total_orders: 1 } },
        // The cashier may read the staff, not the finances.
        { table: "role_permissions", row: { id: seedId("perm:cashier:staff"), actions_mask: 1 } },
      ],
    });
    // Who reads, their profit figures for the cashier (list and detail), and the list's order by profit.
    const readers: Array<[string, string, number, string[]]> = [
      ["the manager", manager, 10, [MANAGER, CASHIER]],
      ["the cashier", cashier, 0, [CASHIER, MANAGER]],
    ];
    for (const [who, token, profit, order] of readers) {
      const list = (await req(token, "GET", "/staff?limit=20&page=1&sort_key=totalProfit&sort_dir=desc")).body.data;
      const detail = (await req(token, "GET", `/staff/${CASHIER}`)).body;
      assert.deepEqual(
        [list.find((r: any) => r.id === CASHIER).totalProfit, detail.totalProfit, detail.performance.at(-1).total_profit],
        [profit, profit, profit], who,
      );
      // Without the right, the order asked for by profit is the order by name (here descending), which tells nothing.
      const sold = list.filter((r: any) => r.id === CASHIER || r.id === MANAGER).map((r: any) => r.id);
      assert.deepEqual(sold, order, who);
    }
  });

  test("changes: role, suspension, assignments; removal by the owner only", async () => {
    assert.equal((await req(owner, "PATCH", `/staff/${CASHIER}`, { role_id: ROLE("manager") })).status, 200);
    assert.equal((await req(owner, "GET", `/staff/${CASHIER}`)).body.roleName, "Manager");
    assert.equal((await req(owner, "PATCH", `/staff/${CASHIER}`, { is_active: false })).status, 200);
    assert.equal((await req(cashier, "GET", "/roles")).status, 403, "a suspended member loses the shop");
    assert.equal((await req(owner, "PATCH", `/staff/${CASHIER}`, { is_active: true })).status, 200);
    assert.equal((await req(owner, "PATCH", `/staff/${CASHIER}`, { payment_method_ids: [seedId("pm:cash")] })).status, 200);
    assert.deepEqual((await req(owner, "GET", `/staff/${CASHIER}`)).body.payment_methods.map((p: any) => p.method_id), [seedId("pm:cash")]);

    assert.equal((await req(manager, "DELETE", `/staff/${CASHIER}`)).status, 403);
    assert.equal((await req(owner, "DELETE", `/staff/${CASHIER}`)).status, 200);
    assert.equal((await req(owner, "GET", `/staff/${CASHIER}`)).status, 404);
  });

  test("refusals protect the owner and stop people raising themselves", async () => {
    const cases: Array<[string, string, string, unknown, number]> = [
      ["a manager may only read staff", manager, `/staff/${CASHIER}`, { is_active: false }, 403],
      ["the owner is never suspended", owner, `/staff/${OWNER}`, { is_active: false }, 409],
      ["the owner's role stays", owner, `/staff/${OWNER}`, { role_id: ROLE("cashier") }, 409],
      ["two changes at once", owner, `/staff/${CASHIER}`, { is_active: false, role_id: ROLE("manager") }, 400],
      ["an unknown location", owner, `/staff/${CASHIER}`, { location_ids: ["elsewhere"] }, 400],
    ];
    for (const [what, token, rest, json, status] of cases) assert.equal((await req(token, "PATCH", rest, json)).status, status, what);

    // A manager allowed to update staff still may not hand out the owner's role or change their own.
    await req(owner, "PUT", `/roles/${ROLE("manager")}/permissions`, { records: records({ staff: 7 }) });
    assert.equal((await req(manager, "PATCH", `/staff/${CASHIER}`, { role_id: ROLE("owner") })).status, 403);
    assert.equal((await req(manager, "PATCH", `/staff/${MANAGER}`, { role_id: ROLE("cashier") })).status, 403);
    assert.equal((await req(manager, "PATCH", `/staff/${CASHIER}`, { role_id: ROLE("manager") })).status, 200);
  });
});

describe("invitations", () => {
  test("sent, listed newest first, searched, cancelled", async () => {
    for (const email of ["A@Shop.test ", "b@shop.test"]) {
      assert.equal((await req(owner, "POST", "/staff/invites", { email, role_id: ROLE("cashier"), assigned_location_ids: [], assigned_payment_method_ids: [] })).status, 200);
    }
    const list = (await req(owner, "GET", "/staff/invites?page=1&limit=15")).body;
    assert.deepEqual(list.data.map((i: any) => i.email).sort(), ["a@shop.test", "b@shop.test"]);
    const found = (await req(owner, "GET", "/staff/invites?page=1&limit=15&search=A@")).body.data;
    assert.deepEqual(found.map((i: any) => i.email), ["a@shop.test"]);
    assert.equal((await req(owner, "POST", "/staff/invites", { email: "a@shop.test", role_id: ROLE("cashier") })).status, 409);
    assert.equal((await req(owner, "DELETE", `/staff/invites/${found[0].id}`)).status, 200);
    assert.equal((await req(owner, "DELETE", `/staff/invites/${found[0].id}`)).status, 404);
    assert.equal((await req(owner, "GET", "/staff/invites?page=1&limit=15")).body.data.length, 1);
    assert.equal((await req(cashier, "POST", "/staff/invites", { email: "c@shop.test", role_id: ROLE("cashier") })).status, 403);
  });

  test("the 31st invitation of the day is refused by the server, whatever the device counted", async () => {
    for (let i = 0; i < 30; i++) {
      const a = await req(owner, "POST", "/staff/invites", { email: `p${i}@shop.test`, role_id: ROLE("cashier") });
      assert.equal(a.status, 200, `invite ${i}`);
    }
    const over = await req(owner, "POST", "/staff/invites", { email: "p30@shop.test", role_id: ROLE("cashier") });
    assert.equal(over.status, 429);
    assert.match(over.text, /daily invite limit \(30\)/);
  });
});
