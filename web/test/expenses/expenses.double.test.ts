// Expenses against the backend double: one recorded on the till while offline goes out by push as the
// sync engine sends it, once however often the push is retried, and its deletion's reversal reaches the
// server; a browser records and deletes through REST with the same rules.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { downloadTables, outboxPushBody, shopApi } from "../support/doubleShop";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { ExpenseFlows } from "../../src/expenses/expenseFlows";
import { ExpensesRemoteRepo } from "../../src/expenses/expensesRepo";
import { EXPENSE_LIST_FILTERS } from "../../src/expenses/expenseRules";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "users", "shop_payment_methods", "transactions"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let ids: Record<string, string>;
const api = shopApi(() => dev, () => ids.shop!, () => token);

beforeAll(async () => {
  dev = await startBackend();
  ids = { shop: await seedId("shop:main"), owner: await seedId("user:owner"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash") };
});
afterAll(() => dev.close());
beforeEach(async () => {
  await control(dev, "POST", "/reset");
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
  await control(dev, "POST", "/changes", {
    shop_id: ids.shop,
    changes: [{ table: "transactions", row: { id: "fund-1", shop_id: ids.shop, type: "funding", payment_method_id: ids.cash, payment_method_type_id: ids.cashType, amount: 1000, created_by: ids.owner } }],
  });
});

const serverRows = async (table: string) => ((await control(dev, "GET", `/rows?table=${table}`)).rows as any[]).filter((r) => r.shop_id === ids.shop);
const serverCash = async () =>
  (await serverRows("transactions")).filter((t) => t.payment_method_id === ids.cash && !t.deleted_at).reduce((n, t) => n + (t.type === "expense" ? -t.amount : t.amount), 0);

describe("on the till", () => {
  beforeEach(async () => {
    d = await bootedDouble();
    await downloadTables(api, DOWNLOADED);
  });
  afterEach(() => d.close());

  const tillCash = () => (d.db.prepare("SELECT SUM(balance) AS b FROM transaction_balance_view WHERE payment_method_id = ?").get(ids.cash) as { b: number }).b;

  /** The outbox pushed as the engine sends it; `times` > 1 is a retry after a lost answer. Then emptied, as a confirmed push leaves it. */
  async function push(times = 1): Promise<boolean[]> {
    const body = outboxPushBody(d);
    let answer: any;
    for (let i = 0; i < times; i++) answer = await api("sync/push", body);
    d.db.prepare("DELETE FROM sync_outbox").run();
    return answer.results.map((r: any) => r.ok);
  }

  it("an expense recorded offline is pushed once, and its deletion's reversal reaches the server", async () => {
    const head = (await api("sync/info")).current_lsn;
    const made = await ExpenseFlows.add(ids.shop!, ids.owner!, { reason: "Generator fuel", cost: "250", paymentMethodId: ids.cash!, categoryId: null });
    expect(tillCash()).toBe(750);
    expect(await push(2)).toEqual([true, true]);
    expect((await serverRows("expenses")).map((e) => [e.id, e.reason, e.cost])).toEqual([[made.expenseId, "Generator fuel", 250]]);
    expect((await serverRows("transactions")).filter((t) => t.type === "expense").map((t) => t.id)).toEqual([made.transactionId]);
    expect(await serverCash()).toBe(750);

    // The server's confirmed rows come back through the change feed and are counted once.
    for (const e of (await api(`sync/delta?from_lsn=${head}`)).events) if (e.row) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
    expect(tillCash()).toBe(750);

    await ExpenseFlows.delete(ids.shop!, ids.owner!, made.expenseId);
    expect(await push()).toEqual([true, true]);
    const reversal = (await serverRows("transactions")).find((t) => t.type === "reversal");
    expect(reversal).toMatchObject({ reversed_tx_id: made.transactionId, amount: 250, payment_method_id: ids.cash, note: "Reverse Expense: Expense: Generator fuel" });
    expect((await serverRows("expenses"))[0].deleted_at).toBeTruthy();
    expect(await serverCash()).toBe(1000);
  });
});

describe("in a browser", () => {
  it("records an expense through REST, lists it first with its account, and deletes it with a reversal", async () => {
    const a = { shopId: ids.shop!, userId: ids.owner!, reason: " Rent ", cost: 400, paymentMethodId: ids.cash!, categoryId: null };
    const made = await ExpensesRemoteRepo.createExpense(a);
    const page = await ExpensesRemoteRepo.getExpenses(ids.shop!, { ...EXPENSE_LIST_FILTERS }, 1, ids.owner!);
    expect(page.data.map((e) => [e.id, e.reason, e.cost, e.paymentMethodName, e.createdByName])).toEqual([[made.expenseId, "Rent", 400, "Cash drawer", "Amara Okafor"]]);
    expect(page.kpis.current).toEqual({ count: 1, totalCost: 400, avgCost: 400 });

    await expect(ExpensesRemoteRepo.createExpense({ ...a, cost: 600.5 })).rejects.toMatchObject({
      code: "INSUFFICIENT_BALANCE", message: "Not enough money in Cash drawer. It has ₦600; this needs ₦600.50.",
    });
    await ExpensesRemoteRepo.deleteExpense(ids.shop!, ids.owner!, made.expenseId);
    expect(await serverCash()).toBe(1000);
    await expect(ExpensesRemoteRepo.deleteExpense(ids.shop!, ids.owner!, made.expenseId)).rejects.toMatchObject({ code: "NOT_FOUND", message: "Expense not found" });
  });
});
