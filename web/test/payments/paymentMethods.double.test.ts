// Payment methods against the backend double: a move made on the till while offline reaches the
// server by push, both halves, and the server's balances agree; a browser reads and moves money
// through REST with the same refusals.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import { ApiClient } from "../../src/api/client";
import { PaymentMethodsLocalRepo, PaymentMethodsRemoteRepo } from "../../src/payments/paymentMethodsRepo";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "users", "payment_method_types", "shop_payment_methods", "member_payment_methods", "transactions"];

let dev: DevServer;
let token: string;
let ids: Record<string, string>;
const api = shopApi(() => dev, () => ids.shop!, () => token);

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), cash: await seedId("pm:cash"), bank: await seedId("pm:bank"), cashType: await seedId("pmtype:cash") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "owner@shop.test");
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  await control(dev, "POST", "/changes", {
    shop_id: ids.shop,
    changes: [{ table: "transactions", row: { id: "fund-1", shop_id: ids.shop, type: "funding", payment_method_id: ids.cash, payment_method_type_id: ids.cashType, amount: 1000, created_by: ids.owner } }],
  });
});

const serverBalances = async () => Object.fromEntries((await PaymentMethodsRemoteRepo.list(ids.shop!)).map((m) => [m.name, m.balance]));

describe("on the till", () => {
  let d: NativeDouble;
  beforeEach(async () => {
    d = await bootedDouble();
    await downloadTables(api, DOWNLOADED);
  });
  afterEach(() => d.close());

  it("a move recorded offline is pushed with both halves, and the server's balances match the till's", async () => {
    await PaymentMethodsLocalRepo.transfer({ shopId: ids.shop!, userId: ids.owner!, methodId: ids.cash!, toMethodId: ids.bank!, amount: 400, note: "Banked" });
    await PaymentMethodsLocalRepo.fund({ shopId: ids.shop!, userId: ids.owner!, methodId: ids.cash!, amount: 25, note: null });
    const till = Object.fromEntries((await PaymentMethodsLocalRepo.list(ids.shop!, ids.owner!)).map((m) => [m.name, m.balance]));
    expect(till).toMatchObject({ "Cash drawer": 625, "Shop bank account": 400 });
    const answer = await api("sync/push", outboxPushBody(d));
    expect(answer.results.map((r: any) => r.ok)).toEqual([true, true, true]);
    expect(await serverBalances()).toMatchObject(till);
  });
});

describe("in a browser", () => {
  it("moves money through REST, refuses a shortfall with the till's sentence, and details the money rows", async () => {
    await PaymentMethodsRemoteRepo.transfer({ shopId: ids.shop!, userId: ids.owner!, methodId: ids.cash!, toMethodId: ids.bank!, amount: 999.996, note: null });
    await expect(PaymentMethodsRemoteRepo.withdraw({ shopId: ids.shop!, userId: ids.owner!, methodId: ids.bank!, amount: 1000.01, note: null })).rejects.toMatchObject({
      code: "INSUFFICIENT_BALANCE", message: "Not enough money in Shop bank account. It has ₦1,000; this needs ₦1,000.01.",
    });
    const detail = await PaymentMethodsRemoteRepo.detail(ids.shop!, ids.bank!);
    expect(detail.recent_transactions.map((t) => [t.type, t.direction, t.amount])).toEqual([["funding", "in", 999.996]]);
    await PaymentMethodsRemoteRepo.setDefault(ids.shop!, ids.owner!, ids.bank!, await PaymentMethodsRemoteRepo.list(ids.shop!));
    expect((await PaymentMethodsRemoteRepo.list(ids.shop!)).filter((m) => m.is_default).map((m) => m.name)).toEqual(["Shop bank account"]);
  });
});
