// Customers' writes on the till's own database, with the shop downloaded from the backend double: a
// deposit goes out by push as the sync engine sends it, comes back through the change feed, and the
// till's balances count it once.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { SQLite } from "../../src/db/registry";
import { CustomersMutationsRepo, type CustomerScope } from "../../src/customers/CustomersMutationsRepo";
import { CustomersListPullRepo } from "../../src/customers/CustomersListPullRepo";
import { RemindersRepo } from "../../src/customers/RemindersRepo";
import { ApiClient } from "../../src/api/client";
import { CustomersSelectionPullRepo } from "../../src/customers/CustomersSelectionPullRepo";
import type { Row } from "../../src/native/bridge";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "customers", "shop_payment_methods", "payment_method_types", "sales", "transactions"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;
let owner: CustomerScope;
let cashier: CustomerScope;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"),
    location: await seedId("location:main"), ngozi: await seedId("customer:ngozi"), tunde: await seedId("customer:tunde"),
    walkIn: await seedId("customer:walk-in"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
  owner = { shopId: ids.shop!, userId: ids.owner! };
  cashier = { shopId: ids.shop!, userId: ids.cashier! };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  // Ngozi owes on three sales from three days: 200, 250 and 80.
  for (const [n, due] of [200, 250, 80].entries()) {
    await api("sync/push", {
      mutations: [{
        table: "sales", operation: "upsert",
        row: {
          id: `sale-${n + 1}`, shop_id: ids.shop, customer_id: ids.ngozi, quantity: 1, total_price: due + 20, profit: 0, deposit: 20,
          sold_by: ids.cashier, sales_location_id: ids.location, receipt_no: `BV-SAL26TEST${n}`, created_at: `2026-12-0${n + 1}T10:00:00.000Z`,
        },
      }],
    });
  }
  d = await bootedDouble();
  for (const table of DOWNLOADED) await SQLite.getLocalStore().applyServerRows(table, (await api(`sync/table?name=${table}&limit=1000`)).rows);
});
afterEach(() => d.close());

async function api(path: string, body?: unknown): Promise<any> {
  const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(res.status, path).toBe(200);
  return res.json();
}

/** The outbox as the engine pushes it, then emptied as a confirmed push leaves it. */
async function pushOutbox(): Promise<boolean[]> {
  const rows = d.db.prepare("SELECT * FROM sync_outbox ORDER BY id").all() as Record<string, any>[];
  const answer = await api("sync/push", {
    mutations: rows.map((r) => ({ table: r.table_name, operation: r.operation, row: JSON.parse(r.payload), ...(r.base ? { base: JSON.parse(r.base) } : {}) })),
  });
  d.db.prepare("DELETE FROM sync_outbox").run();
  return answer.results.map((r: any) => r.ok);
}

const local = {
  owed: () => CustomersListPullRepo.getCustomerTotalOwing(ids.shop!, ids.ngozi!),
  cash: () => (d.db.prepare("SELECT balance FROM transaction_balance_view WHERE payment_method_id = ? AND type = 'sale'").get(ids.cash) as { balance: number } | undefined)?.balance ?? 0,
  sales: () => d.db.prepare("SELECT id, deposit, amount_due FROM sales ORDER BY created_at").all(),
};
const deposit = (amount: number) => ({ customerId: ids.ngozi!, amount, paymentMethodId: ids.cash!, paymentMethodTypeId: ids.cashType! });

describe("a deposit", () => {
  it("pays the oldest sales first on the till, reaches the double, and comes back counted once", async () => {
    const head = (await api("sync/info")).current_lsn;
    expect(await local.owed()).toBe(530);
    const done = await CustomersMutationsRepo.applyDeposit(owner, deposit(300));
    expect(done).toEqual({ amount: 300, owed: 230, parts: [{ saleId: "sale-1", part: 200 }, { saleId: "sale-2", part: 100 }] });
    expect(local.sales()).toEqual([
      { id: "sale-1", deposit: 220, amount_due: 0 },
      { id: "sale-2", deposit: 120, amount_due: 150 },
      { id: "sale-3", deposit: 20, amount_due: 80 },
    ]);
    expect(local.cash()).toBe(300);
    const notes = d.db.prepare("SELECT sales_id, amount, note, created_by FROM transactions ORDER BY amount DESC").all();
    expect(notes).toEqual([
      { sales_id: "sale-1", amount: 200, note: "deposit payment", created_by: ids.owner },
      { sales_id: "sale-2", amount: 100, note: "deposit payment", created_by: ids.owner },
    ]);

    expect(await pushOutbox()).toEqual([true, true, true, true]);
    const owing = await fetch(`${dev.url}/v1/shops/${ids.shop}/customers/${ids.ngozi}/owing`, { headers: { Authorization: `Bearer ${token}` } });
    expect((await owing.json()).owing).toBe(230);

    // The server's confirmed rows arrive through the change feed, as the engine applies them.
    const events = (await api(`sync/delta?from_lsn=${head}`)).events as Array<{ table: string; row: Row }>;
    for (const e of events) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
    expect(await local.owed()).toBe(230);
    expect(local.cash()).toBe(300);
  });

  it("is refused past what is owed, without the right, and when nothing is owed", async () => {
    await expect(CustomersMutationsRepo.applyDeposit(owner, deposit(530.02))).rejects.toMatchObject({
      code: "VALIDATION_ERROR", message: "Deposit (₦530.02) is more than what's owed (₦530)",
    });
    await expect(CustomersMutationsRepo.applyDeposit(cashier, deposit(10))).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
    await expect(CustomersMutationsRepo.applyDeposit(owner, { ...deposit(1), customerId: ids.tunde! })).rejects.toMatchObject({
      message: "Deposit (₦1) is more than what's owed (₦0)",
    });
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
  });

  it("fails as a whole when a sale changed between the read and the write, then applies to what stands", async () => {
    // A pushed deposit on the oldest sale lands between the deposit's read and its commit.
    const store = SQLite.getLocalStore();
    const real = store.transaction.bind(store);
    let raced = false;
    store.transaction = async (fn) => {
      if (!raced) {
        raced = true;
        d.db.prepare("UPDATE sales SET deposit = deposit + 200 WHERE id = 'sale-1'").run();
      }
      return real(fn);
    };
    const done = await CustomersMutationsRepo.applyDeposit(owner, deposit(300));
    expect(done.parts).toEqual([{ saleId: "sale-2", part: 250 }, { saleId: "sale-3", part: 50 }]);
    expect(local.cash()).toBe(300);
  });
});

describe("customers", () => {
  it("are added and edited through the write path, and archived only when nothing stops it", async () => {
    const id = await CustomersMutationsRepo.add(owner, { name: "Amaka Obi", phone: "0803", owing_cap: 500 });
    await CustomersMutationsRepo.edit(owner, id, { default_discount: 5 });
    await CustomersMutationsRepo.setActive(owner, id, false);
    expect(d.db.prepare("SELECT name, phone, owing_cap, default_discount, is_active, created_by FROM customers WHERE id = ?").get(id)).toEqual({
      name: "Amaka Obi", phone: "0803", owing_cap: 500, default_discount: 5, is_active: 0, created_by: ids.owner,
    });
    expect(await pushOutbox()).toEqual([true, true, true]);

    const archive = (who: CustomerScope, customer: string) => CustomersMutationsRepo.archive(who, customer);
    await expect(archive(owner, ids.walkIn!)).rejects.toMatchObject({ code: "CUSTOMER_IS_DEFAULT", message: "The walk-in customer can't be archived" });
    await expect(archive(owner, ids.ngozi!)).rejects.toMatchObject({ code: "CUSTOMER_OWES", message: "Collect what they owe before archiving them" });
    await expect(archive(owner, "nobody")).rejects.toMatchObject({ code: "NOT_FOUND" });
    await expect(archive(cashier, id)).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
    await expect(CustomersMutationsRepo.add(cashier, { name: "Allowed" })).resolves.toEqual(expect.any(String));
    await expect(CustomersMutationsRepo.edit(cashier, id, { name: "Not allowed" })).rejects.toMatchObject({ code: "NO_PERMISSIONS" });

    await CustomersMutationsRepo.applyDeposit(owner, deposit(530));
    await archive(owner, ids.ngozi!);
    await archive(owner, id);
    const left = (await CustomersListPullRepo.getCustomers({ shopId: ids.shop!, limit: null, sortKey: "name", sortDir: "asc" })).data.map((r) => r.name);
    expect(left).toEqual(["Allowed", "Tunde Bakare", "Walk-in customer"]);
  });

  it("a reminder set, moved and removed on a sale counts as overdue only while it stands", async () => {
    const now = new Date(2026, 11, 13, 12);
    const rid = await RemindersRepo.create(ids.shop!, { type: "sale", id: "sale-1" }, { due_on: "2026-12-12", remind_on: "" });
    expect(await RemindersRepo.of(ids.shop!, { type: "sale", id: "sale-1" })).toEqual({ id: rid, due_on: "2026-12-12", remind_on: "2026-12-11" });
    expect(await RemindersRepo.owingCount(ids.shop!, now)).toEqual({ purchases_owing: 0, sales_owing: 1 });
    await RemindersRepo.change(ids.shop!, { type: "sale", id: "sale-1" }, rid, "2026-12-13");
    expect(await RemindersRepo.owingCount(ids.shop!, now)).toEqual({ purchases_owing: 0, sales_owing: 0 });
    await RemindersRepo.change(ids.shop!, { type: "sale", id: "sale-1" }, rid, "2026-12-01");
    await RemindersRepo.remove(ids.shop!, { type: "sale", id: "sale-1" }, rid);
    expect(await RemindersRepo.owingCount(ids.shop!, now)).toEqual({ purchases_owing: 0, sales_owing: 0 });
    expect(await pushOutbox()).toEqual([true, true, true, true]);
  });

  it("counts as overdue only the sales a cashier limited to their own may read, as the home figures do", async () => {
    const now = new Date(2026, 11, 13, 12);
    const hoursAgo = (h: number) => new Date(now.getTime() - h * 3_600_000).toISOString();
    const sale = d.db.prepare(`INSERT INTO sales (id, shop_id, customer_id, quantity, total_price, profit, deposit, sold_by, receipt_no, created_at)
      VALUES (?, ?, ?, 1, 100, 0, 0, ?, ?, ?)`);
    sale.run("own-today", ids.shop, ids.ngozi, ids.cashier, "R-OWN", hoursAgo(2));
    sale.run("owner-today", ids.shop, ids.ngozi, ids.owner, "R-OWNER", hoursAgo(2));
    for (const id of ["own-today", "owner-today", "sale-1"]) await RemindersRepo.create(ids.shop!, { type: "sale", id }, { due_on: "2026-12-12", remind_on: "" });
    // The cashier's role keeps them to their own sales of the last 24 hours; sale-1 is theirs but older.
    expect(await RemindersRepo.owingCount(ids.shop!, now, ids.owner)).toEqual({ purchases_owing: 0, sales_owing: 3 });
    expect(await RemindersRepo.owingCount(ids.shop!, now, ids.cashier)).toEqual({ purchases_owing: 0, sales_owing: 1 });
  });

  it("counts as overdue only the purchases a buyer kept to their own, or to a read window, may read, as their purchase log does", async () => {
    const now = new Date(2026, 11, 13, 12);
    const hoursAgo = (h: number) => new Date(now.getTime() - h * 3_600_000).toISOString();
    const purchase = d.db.prepare("INSERT INTO purchases (id, shop_id, purchased_by, total_cost, amount_due, created_at) VALUES (?, ?, ?, 500, 500, ?)");
    purchase.run("own-old", ids.shop, ids.cashier, hoursAgo(48));
    purchase.run("own-new", ids.shop, ids.cashier, hoursAgo(2));
    purchase.run("owners-new", ids.shop, ids.owner, hoursAgo(2));
    for (const id of ["own-old", "own-new", "owners-new"]) await RemindersRepo.create(ids.shop!, { type: "purchase", id }, { due_on: "2026-12-12", remind_on: "" });
    // The cashier's right to read purchases: only their own, and a read window of hours.
    const cases: Array<[boolean, number | null, number]> = [[false, null, 3], [true, null, 2], [false, 24, 2], [true, 24, 1]];
    for (const [own, hours, count] of cases) {
      d.db.prepare("UPDATE role_permissions SET actions_mask = 1, view_own_records = ?, read_window_hours = ? WHERE id = ?").run(own ? 1 : 0, hours, await seedId("perm:cashier:purchases"));
      expect((await RemindersRepo.owingCount(ids.shop!, now, ids.cashier)).purchases_owing, `own ${own}, window ${hours}`).toBe(count);
      expect((await RemindersRepo.owingCount(ids.shop!, now, ids.owner)).purchases_owing).toBe(3);
    }
  });

  it("a reminder on an old sale that only the server holds is set, moved and removed there", async () => {
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
    const old = { type: "sale", id: "old-sale" } as const;
    await api("sync/push", {
      mutations: [{
        table: "sales", operation: "upsert",
        row: {
          id: old.id, shop_id: ids.shop, customer_id: ids.ngozi, quantity: 1, total_price: 700, profit: 0, deposit: 100, sold_by: ids.owner,
          sales_location_id: ids.location, receipt_no: "BV-SAL25OLD", created_at: "2026-05-01T10:00:00.000Z",
        },
      }],
    });
    const onServer = async () => (await api(`sales/${old.id}`)).reminder ?? null;
    const rid = await RemindersRepo.create(ids.shop!, old, { due_on: "2027-01-10", remind_on: "" });
    expect(await onServer()).toMatchObject({ id: rid, dueOn: "2027-01-10", remindOn: "2027-01-09" });
    await RemindersRepo.change(ids.shop!, old, rid, "2027-02-01");
    expect(await onServer()).toMatchObject({ id: rid, dueOn: "2027-02-01", remindOn: "2027-01-31" });
    await RemindersRepo.remove(ids.shop!, old, rid);
    expect(await onServer()).toBeNull();
    // Nothing of it waits in the till's outbox, and the server's refusal reaches the screen.
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
    await expect(RemindersRepo.change(ids.shop!, old, rid, "2027-03-01")).rejects.toThrow("Failed to update reminder");
  });

  it("the till's picker finds them by any word with what they owe, and its quick add needs a name, a shop and a person", async () => {
    const pick = async (search: string) =>
      (await CustomersSelectionPullRepo.getCustomers({ shopId: ids.shop!, search })).data.map((c) => [c.name, c.owed, c.isDefault]);
    expect(await pick("balogun")).toEqual([["Ngozi Balogun", 530, false]]);
    expect((await pick("")).map(([name]) => name)).toEqual(["Ngozi Balogun", "Tunde Bakare", "Walk-in customer"]);

    const quick = (o: object) => CustomersSelectionPullRepo.quickAdd({ shopId: ids.shop, userId: ids.cashier, name: "Kemi", ...o });
    await expect(quick({ name: "  " })).rejects.toMatchObject({ code: "INVALID_INPUT", message: "Customer name is required" });
    await expect(quick({ shopId: null })).rejects.toMatchObject({ code: "NO_SHOP_ID", message: "Shop ID is required" });
    await expect(quick({ userId: "" })).rejects.toMatchObject({ code: "NO_USER_ID", message: "Session expired" });
    const kemi = await quick({ name: " Kemi Ade ", phone: " ", email: "kemi@shop.ng" });
    expect(kemi).toMatchObject({ name: "Kemi Ade", phone: null, email: "kemi@shop.ng", owed: 0 });
    expect(await pick("kemi")).toEqual([["Kemi Ade", 0, false]]);
  });
});
