// Suppliers' accounts and payments on the till's own database, with the shop downloaded from the
// backend double: purchases recorded through the write path, a payment spread oldest first, pushed
// once as the sync engine sends it, and the server's rows read back through the change feed.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { SQLite } from "../../src/db/registry";
import type { Row } from "../../src/native/bridge";
import { SupplierAccountsLocalRepo } from "../../src/suppliers/SupplierAccountsRepo";
import { SupplierMutationsRepo, SupplierPaymentLocalRepo, type SupplierScope } from "../../src/suppliers/SupplierMutationsRepo";
import { SuppliersRepo } from "../../src/suppliers/SuppliersRepo";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "suppliers", "shop_payment_methods", "payment_method_types", "purchases", "transactions"];
const NOW = Date.now();

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;
let owner: SupplierScope;
let cashier: SupplierScope;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), owner: await seedId("user:owner"), cashier: await seedId("user:cashier"), location: await seedId("location:main"),
    wholesale: await seedId("supplier:wholesale"), general: await seedId("supplier:general"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
  owner = { shopId: ids.shop!, userId: ids.owner! };
  cashier = { shopId: ids.shop!, userId: ids.cashier! };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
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

/** Writes through the till's write path, as the purchase screen and the till's money moves do. */
async function write(table: string, payload: Record<string, unknown>): Promise<void> {
  const id = String(payload.id);
  await SQLite.getLocalStore().transaction((w) => w.write({ shopId: ids.shop!, tableName: table, operation: "upsert", rowId: id, isNew: true, payload: { shop_id: ids.shop, ...payload } }));
}

/** Purchases oldest first, each `daysAgo` before now; the till's trigger works out what each owes. */
async function purchases(rows: Array<{ id: string; supplier: string | null; total: number; paid?: number; daysAgo: number }>): Promise<void> {
  for (const r of rows) {
    await write("purchases", {
      id: r.id, location_id: ids.location, supplier_id: r.supplier, purchased_by: ids.owner, invoice_no: `INV-${r.id}`,
      total_cost: r.total, amount_paid: r.paid ?? 0, created_at: new Date(NOW - r.daysAgo * 86_400_000).toISOString(),
    });
  }
}

const fund = (amount: number) =>
  write("transactions", { id: crypto.randomUUID(), type: "funding", amount, payment_method_id: ids.cash, payment_method_type_id: ids.cashType, created_by: ids.owner });

const payment = (amount: number) => ({ supplierId: ids.wholesale!, amount, paymentMethodId: ids.cash!, paymentMethodTypeId: ids.cashType! });
const local = {
  purchases: () => d.db.prepare("SELECT id, amount_paid, amount_due FROM purchases ORDER BY created_at").all(),
  paidOut: () => d.db.prepare("SELECT purchase_id, amount, type, note, created_by FROM transactions WHERE type = 'purchase' ORDER BY amount DESC").all(),
  outbox: () => (d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get() as { n: number }).n,
};

describe("paying a supplier", () => {
  beforeEach(async () => {
    await purchases([
      { id: "p1", supplier: ids.wholesale!, total: 1000, daysAgo: 3 },
      { id: "p2", supplier: ids.wholesale!, total: 1200, paid: 400, daysAgo: 2 },
      { id: "p3", supplier: null, total: 500, daysAgo: 1 },
    ]);
    await fund(5000);
  });

  it("pays the oldest purchase in full and the next in part, then pushes once and the server follows", async () => {
    const head = (await api("sync/info")).current_lsn;
    const done = await SupplierPaymentLocalRepo.apply(owner, payment(1500));
    expect(done).toEqual({ amount: 1500, parts: [{ purchaseId: "p1", part: 1000 }, { purchaseId: "p2", part: 500 }] });
    expect(local.purchases()).toEqual([
      { id: "p1", amount_paid: 1000, amount_due: 0 },
      { id: "p2", amount_paid: 900, amount_due: 300 },
      { id: "p3", amount_paid: 0, amount_due: 500 },
    ]);
    expect(local.paidOut()).toEqual([
      { purchase_id: "p1", amount: 1000, type: "purchase", note: null, created_by: ids.owner },
      { purchase_id: "p2", amount: 500, type: "purchase", note: null, created_by: ids.owner },
    ]);

    expect((await pushOutbox()).every(Boolean)).toBe(true);
    const account = await fetch(`${dev.url}/v1/shops/${ids.shop}/suppliers/${ids.wholesale}/account`, { headers: { Authorization: `Bearer ${token}` } });
    expect((await account.json()).owed).toBe(300);
    const events = (await api(`sync/delta?from_lsn=${head}`)).events as Array<{ table: string; row: Row }>;
    for (const e of events) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
    expect(local.purchases()).toEqual([
      { id: "p1", amount_paid: 1000, amount_due: 0 },
      { id: "p2", amount_paid: 900, amount_due: 300 },
      { id: "p3", amount_paid: 0, amount_due: 500 },
    ]);
    // Pushed once: the server holds each payment row a single time.
    const server = events.filter((e) => e.table === "transactions" && e.row.type === "purchase");
    expect(server.map((e) => e.row.amount).sort()).toEqual([1000, 500]);
    expect(local.paidOut()).toHaveLength(2);
  });

  it("takes a cent over what is owed but books only what is owed, and refuses two", async () => {
    const before = local.outbox();
    await expect(SupplierPaymentLocalRepo.apply(owner, payment(1800.02))).rejects.toMatchObject({
      code: "VALIDATION_ERROR", message: "Payment (₦1,800.02) is more than what's owed (₦1,800)",
    });
    expect(local.outbox()).toBe(before);
    const done = await SupplierPaymentLocalRepo.apply(owner, payment(1800.01));
    expect(done.parts).toEqual([{ purchaseId: "p1", part: 1000 }, { purchaseId: "p2", part: 800 }]);
    expect(local.purchases()).toEqual([
      { id: "p1", amount_paid: 1000, amount_due: 0 },
      { id: "p2", amount_paid: 1200, amount_due: 0 },
      { id: "p3", amount_paid: 0, amount_due: 500 },
    ]);
  });

  it("fails as a whole when a purchase changed between the read and the write, then pays what stands", async () => {
    // A pulled payment on the oldest purchase lands between the payment's read and its commit.
    const store = SQLite.getLocalStore();
    const real = store.transaction.bind(store);
    let raced = false;
    store.transaction = async (fn) => {
      if (!raced) {
        raced = true;
        d.db.prepare("UPDATE purchases SET amount_paid = 1000 WHERE id = 'p1'").run();
      }
      return real(fn);
    };
    const done = await SupplierPaymentLocalRepo.apply(owner, payment(500));
    expect(done.parts).toEqual([{ purchaseId: "p2", part: 500 }]);
    expect(local.paidOut()).toEqual([{ purchase_id: "p2", amount: 500, type: "purchase", note: null, created_by: ids.owner }]);
  });

  it.each<[string, "owner" | "cashier", number, object]>([
    ["nothing", "owner", 0, { code: "VALIDATION_ERROR", message: "Payment must be greater than 0" }],
    ["without the right", "cashier", 10, { code: "NO_PERMISSIONS" }],
    ["more than the account holds", "owner", 1800, { code: "INSUFFICIENT_BALANCE", message: "Not enough money in Cash drawer. It has ₦1,000.50; this needs ₦1,800." }],
  ])("refuses %s and writes nothing", async (_, who, amount, error) => {
    await write("transactions", { id: "out", type: "withdrawal", amount: 3999.5, payment_method_id: ids.cash, payment_method_type_id: ids.cashType, created_by: ids.owner });
    const before = local.outbox();
    await expect(SupplierPaymentLocalRepo.apply(who === "owner" ? owner : cashier, payment(amount))).rejects.toMatchObject(error);
    expect(local.outbox()).toBe(before);
    expect(local.paidOut()).toEqual([]);
  });
});

describe("the supplier list", () => {
  it("sums only purchases naming the supplier; a settled one owes 0 and is listed as settled", async () => {
    await purchases([
      { id: "a", supplier: ids.wholesale!, total: 1000, daysAgo: 40 },
      { id: "b", supplier: ids.wholesale!, total: 800, daysAgo: 2 },
      { id: "c", supplier: ids.general!, total: 300, paid: 300, daysAgo: 1 },
      { id: "d", supplier: null, total: 999, daysAgo: 1 },
    ]);
    const rows = async (q: object) => (await SupplierAccountsLocalRepo.page({ shopId: ids.shop!, ...q })).data;
    expect((await rows({ sort: "owed", ascending: false })).map((r) => [r.name, r.owed, r.spent30d, r.purchases30d, r.isDefault])).toEqual([
      ["Adebayo Wholesale", 1800, 800, 1, false],
      ["General supplier", 0, 300, 1, true],
    ]);
    expect((await rows({ balance: "settled" })).map((r) => r.name)).toEqual(["General supplier"]);
    expect((await rows({ balance: "owing" })).map((r) => r.name)).toEqual(["Adebayo Wholesale"]);
    expect((await rows({ search: "+234803" })).map((r) => r.name)).toEqual(["Adebayo Wholesale"]);
    expect((await rows({ search: "%" })).map((r) => r.name)).toEqual([]);
    expect(await SupplierAccountsLocalRepo.summary(ids.shop!)).toEqual({ total: 2, owingCount: 1, owedTotal: 1800, spent30d: 1100 });
    expect((await SupplierAccountsLocalRepo.purchases(ids.shop!, ids.wholesale!, { owing: true })).map((p) => p.id)).toEqual(["a", "b"]);
    expect((await SupplierAccountsLocalRepo.purchases(ids.shop!, ids.wholesale!, { limit: 1 })).map((p) => p.id)).toEqual(["b"]);
  });

  it("adds, edits and deactivates through the write path; the picker finds active ones and adds from a trimmed name", async () => {
    const id = await SupplierMutationsRepo.add(owner, { name: "Kano Grains", phone: null, email: "sales@kano.ng", address: null });
    await SupplierMutationsRepo.edit(owner, id, { name: "Kano Grains Ltd", address: "12 Market Rd" });
    await SupplierMutationsRepo.setActive(owner, ids.general!, false);
    expect(d.db.prepare("SELECT name, email, address, is_active, is_default FROM suppliers WHERE id = ?").get(id)).toEqual({
      name: "Kano Grains Ltd", email: "sales@kano.ng", address: "12 Market Rd", is_active: 1, is_default: 0,
    });
    const picked = await SuppliersRepo.list({ shopId: ids.shop! });
    expect(picked.data.map((s) => s.name)).toEqual(["Adebayo Wholesale", "Kano Grains Ltd"]);
    expect((await SuppliersRepo.list({ shopId: ids.shop!, search: "kano" })).data.map((s) => s.id)).toEqual([id]);
    await expect(SuppliersRepo.quickAdd({ shopId: ids.shop, userId: ids.owner, name: "   " })).rejects.toMatchObject({ code: "INVALID_INPUT", message: "Supplier name is required" });
    const quick = await SuppliersRepo.quickAdd({ shopId: ids.shop, userId: ids.owner, name: " Ife Foods ", phone: " ", email: "" });
    expect(quick).toMatchObject({ name: "Ife Foods", phone: null, email: null, isDefault: false });
    await expect(SupplierMutationsRepo.add(cashier, { name: "X" })).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
    expect((await pushOutbox()).every(Boolean)).toBe(true);
  });
});
