// In a browser there is no shop database: the deposit panels read the member's payment accounts from
// the server and take a payment on a sale, or from a customer, through it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { memoryStorage } from "../support/storage";
import { setBridgeForTests } from "../../src/native/bridge";
import { ApiClient } from "../../src/api/client";
import { DepositAccountsRepo } from "../../src/customers/depositAccounts";
import { CustomersMutationsRepo } from "../../src/customers/CustomersMutationsRepo";
import { SaleChangeData } from "../../src/saleChanges/saleChangeData";
import { SaleChangesRepo } from "../../src/saleChanges/saleChangesRepo";

describe("deposits in the web runtime", () => {
  let dev: DevServer;
  let shop: string;
  let owner: string;
  let customer: string;
  beforeAll(async () => {
    dev = await startBackend();
    memoryStorage();
    setBridgeForTests(null);
    const s = await control(dev, "POST", "/dev-sign-in", {});
    ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => s.access_token });
    [shop, owner, customer] = await Promise.all([seedId("shop:main"), seedId("user:owner"), seedId("customer:tunde")]);
    const sale = (id: string, total: number, deposit: number, created: string) => ({
      table: "sales",
      row: { id, shop_id: shop, receipt_no: `R-${id}`, total_price: total, grand_total: total, deposit, amount_due: total - deposit, quantity: 1, sold_by: owner, customer_id: customer, created_at: created },
    });
    await control(dev, "POST", "/changes", { shop_id: shop, changes: [sale("older", 500, 300, "2026-11-01T10:00:00.000Z"), sale("owing", 900, 300, "2026-12-01T10:00:00.000Z")] });
  });
  afterAll(async () => {
    await dev?.close();
  });

  it("reads the member's accounts from the server and pays down a sale there, refusing more than it owes", async () => {
    const accounts = await DepositAccountsRepo.load(shop, owner);
    expect(accounts.methods.map((m) => [m.name, m.type_code, m.shop_default])).toEqual([
      ["Cash drawer", "cash", true], ["Card terminal", "card_pos", false], ["Shop bank account", "bank_transfer", false],
    ]);
    expect(accounts.types.map((t) => t.label)).toEqual(["Bank transfer", "Card", "Cash", "Mobile money"]);
    const cash = accounts.methods[0]!;

    const before = await SaleChangeData.load(shop, "owing");
    expect(before).toMatchObject({ receiptNo: "R-owing", deposit: 300, amountDue: 600, lines: [] });
    const pay = (amount: number) => SaleChangesRepo.addDeposit({
      p_shop_id: shop, p_sale_id: "owing", p_user_id: owner, amount, payment_method_id: cash.id, payment_method_type_id: cash.type_id,
    });
    await expect(pay(600.02)).rejects.toMatchObject({ code: "VALIDATION_ERROR", message: "Deposit amount (₦600.02) exceeds outstanding balance (₦600)" });
    await pay(250);
    expect(await SaleChangeData.load(shop, "owing")).toMatchObject({ deposit: 550, amountDue: 350 });
  });

  it("a customer's deposit is spread over their sales on the server, oldest first", async () => {
    const { methods } = await DepositAccountsRepo.load(shop, owner);
    const card = methods.find((m) => m.type_code === "card_pos")!;
    const done = await CustomersMutationsRepo.applyDeposit({ shopId: shop, userId: owner }, { customerId: customer, amount: 300, paymentMethodId: card.id, paymentMethodTypeId: card.type_id });
    expect(done).toMatchObject({ amount: 300, owed: 250, parts: [{ saleId: "older", part: 200 }, { saleId: "owing", part: 100 }] });
  });
});
