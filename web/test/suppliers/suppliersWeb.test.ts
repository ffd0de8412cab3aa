// Suppliers in the web runtime: every read and write is the REST call, answered by the backend double.
import { afterAll, beforeAll, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { SupplierAccountsRepo } from "../../src/suppliers/SupplierAccountsRepo";
import { SupplierMutationsRepo } from "../../src/suppliers/SupplierMutationsRepo";
import { SuppliersRepo } from "../../src/suppliers/SuppliersRepo";

let dev: DevServer;
beforeAll(async () => {
  dev = await startBackend();
});
afterAll(async () => {
  await dev?.close();
});

it("lists accounts, adds, edits and pays a supplier through REST", async () => {
  memoryStorage();
  setBridgeForTests(null);
  const s = await control(dev, "POST", "/dev-sign-in", {});
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
  const [shop, owner, wholesale, cash, cashType] = await Promise.all(
    ["shop:main", "user:owner", "supplier:wholesale", "pm:cash", "pmtype:cash"].map((k) => seedId(k)),
  );
  const scope = { shopId: shop!, userId: owner! };
  const purchase = (id: string, total: number, at: string) =>
    ApiClient.request(`/v1/shops/${shop}/sync/push`, {
      method: "POST",
      body: { mutations: [{ table: "purchases", operation: "upsert", row: { id, shop_id: shop, supplier_id: wholesale, total_cost: total, amount_paid: 0, created_at: at } }] },
    });
  await purchase("9c000000-0000-4000-8000-000000000001", 1000, new Date(Date.now() - 2 * 86_400_000).toISOString());
  await purchase("9c000000-0000-4000-8000-000000000002", 800, new Date(Date.now() - 86_400_000).toISOString());

  const added = await SuppliersRepo.quickAdd({ shopId: shop, userId: owner, name: " Ife Foods ", phone: "", email: "ife@foods.ng" });
  expect(added).toMatchObject({ name: "Ife Foods", phone: null, email: "ife@foods.ng" });
  await SupplierMutationsRepo.edit(scope, added.id, { name: "Ife Foods Ltd", phone: "0809", email: null, address: null });
  await SupplierMutationsRepo.setActive(scope, added.id, false);
  const page = await SupplierAccountsRepo.page({ shopId: shop!, sort: "owed", ascending: false, limit: 2 });
  expect(page.data.map((r) => [r.name, r.owed])).toEqual([["Adebayo Wholesale", 1800], ["General supplier", 0]]);
  expect(page.has_more).toBe(true);
  expect((await SupplierAccountsRepo.page({ shopId: shop!, status: "inactive" })).data.map((r) => [r.name, r.phone, r.email])).toEqual([["Ife Foods Ltd", "0809", ""]]);
  expect((await SuppliersRepo.list({ shopId: shop! })).data.map((r) => r.name)).toEqual(["Adebayo Wholesale", "General supplier"]);

  const pay = (amount: number) => SupplierMutationsRepo.pay(scope, { supplierId: wholesale!, amount, paymentMethodId: cash!, paymentMethodTypeId: cashType! });
  await expect(pay(1800.02)).rejects.toMatchObject({ code: "VALIDATION_ERROR", message: expect.stringContaining("Payment (₦1,800.02) is more than what's owed (₦1,800)") });
  expect((await pay(1500)).parts.map((p) => p.part)).toEqual([1000, 500]);
  expect((await SupplierAccountsRepo.purchases(shop!, wholesale!, { owing: true })).map((p) => p.amount_due)).toEqual([300]);
  expect(await SupplierAccountsRepo.one(shop!, wholesale!)).toMatchObject({ owed: 300, purchases30d: 2, spent30d: 1800 });
  expect(await SupplierAccountsRepo.summary(shop!)).toEqual({ total: 3, owingCount: 1, owedTotal: 300, spent30d: 1800 });
  expect(await SupplierAccountsRepo.one(shop!, "nobody")).toBeNull();
});
