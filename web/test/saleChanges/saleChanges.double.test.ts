// Changes to a sale recorded at the till, against the backend double: refused while the sale is still
// in the outbox, made on the server once it has been pushed, and brought back through the change feed.
import { afterAll, afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { control, seedId, startBackend, type DevServer, resetSignedIn } from "../support/backend";
import { ApiClient } from "../../src/api/client";
import { SQLite } from "../../src/db/registry";
import { ServerFirst } from "../../src/db/repo/serverFirst";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { SalesMutationsRepo } from "../../src/selling/recordSale";
import { SaleChangesRepo, SaleLineNoteRepo, SaleStockBalancesRepo } from "../../src/saleChanges/saleChangesRepo";
import { SaleEditParams } from "../../src/saleChanges/saleEditRules";
import { SaleChangeData } from "../../src/saleChanges/saleChangeData";

const DOWNLOADED = ["roles", "role_permissions", "user_shop_roles", "shop_locations", "customers", "inventory", "item_pricing", "stock_ledger", "stock_batches", "shop_payment_methods"];

let dev: DevServer;
let d: NativeDouble;
let token: string;
let offline: boolean;
let ids: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  ids = {
    shop: await seedId("shop:main"), manager: await seedId("user:manager"), location: await seedId("location:main"),
    item: await seedId("item:1"), ngozi: await seedId("customer:ngozi"), cash: await seedId("pm:cash"), cashType: await seedId("pmtype:cash"),
  };
});
afterAll(() => dev.close());
beforeEach(async () => {
  token = await resetSignedIn(dev, "manager@shop.test");
  offline = false;
  ApiClient.configure({
    baseUrl: dev.url,
    getAccessToken: async () => token,
    fetch: async (url, init) => {
      if (offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
  });
  d = await bootedDouble();
  for (const table of DOWNLOADED) await SQLite.getLocalStore().applyServerRows(table, (await api(`sync/table?name=${table}&limit=1000`)).rows);
  OutboxTurn.set({ id: "turn-m", sellerId: ids.manager!, startedAt: "2026-12-13T08:00:00.000Z" });
});
afterEach(() => {
  OutboxTurn.set(null);
  ServerFirst.configure({ syncNow: () => Promise.resolve() });
  d.close();
});

async function api(path: string, body?: unknown): Promise<any> {
  const res = await fetch(`${dev.url}/v1/shops/${ids.shop}/${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  expect(res.status, path).toBe(200);
  return res.json();
}

/** What the sync engine does for the till: push the outbox, and mark what the server took as sent. */
async function push(): Promise<void> {
  const rows = d.db.prepare("SELECT o.*, o.created_at AS made_at FROM sync_outbox o WHERE status = 'pending' ORDER BY id").all() as Record<string, any>[];
  const turns = d.db.prepare("SELECT id, seller_id, started_at FROM sync_turns").all();
  const answer = await api("sync/push", {
    mutations: rows.map((r) => ({ table: r.table_name, operation: r.operation, row: JSON.parse(r.payload), ...(r.turn_id ? { turn_id: r.turn_id, made_at: r.made_at } : {}) })),
    turns,
  });
  expect(answer.results.every((r: any) => r.ok), JSON.stringify(answer)).toBe(true);
  d.db.prepare("DELETE FROM sync_outbox").run();
}

/** And what it does with the change feed: every change after `lsn` written as the server sent it. */
async function pull(lsn: string): Promise<void> {
  const page = await api(`sync/delta?from_lsn=${lsn}`);
  for (const e of page.events) if (e.row) await SQLite.getLocalStore().applyServerRows(e.table, [e.row]);
}

const stockLeft = () =>
  Number((d.db.prepare("SELECT quantity FROM stock_balance_lc WHERE item_id = ? AND location_id = ?").get(ids.item, ids.location) as { quantity: number }).quantity);
const cashBalances = () =>
  Object.fromEntries((d.db.prepare("SELECT type, balance FROM transaction_balance_lc WHERE payment_method_id = ?").all(ids.cash) as Array<{ type: string; balance: number }>).map((r) => [r.type, r.balance]));

async function sellFive(): Promise<{ saleId: string; lineId: string }> {
  // item:1 opens with 7 units; 5 sold at 200 each, paid in full in cash.
  const sale = await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.manager, p_customer_id: ids.ngozi, p_location_id: ids.location!,
    p_subtotal: 1000, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 1000,
    p_payments: [{ methodId: ids.cash!, methodTypeId: ids.cashType!, amount: 1000 }], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.item!, p_quantity: 5, p_total_price: 1000, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
  const line = d.db.prepare("SELECT id FROM sold_items WHERE sales_id = ?").get(sale.sale_id) as { id: string };
  return { saleId: sale.sale_id, lineId: line.id };
}

const editToThree = (saleId: string, lineId: string) =>
  SaleEditParams.build({
    shopId: ids.shop!, saleId, lines: [{ id: lineId, quantity: 5, free_qty: 0, total_price: 1000 }],
    edits: { [lineId]: { qty: 3, freeQty: 0 } }, newDeposit: 600, reason: "Customer returned two",
  });

it("an edit waits for the sale to reach the server, then the till's stock and money follow from the change feed", async () => {
  const { saleId, lineId } = await sellFive();
  expect(stockLeft()).toBe(2);
  // The engine cannot reach the server: the outbox stays, and the edit is refused before it is sent.
  let syncs = 0;
  ServerFirst.configure({ syncNow: async () => void (syncs += 1) });
  const sent = () => (dev.log.list() as Array<{ path: string }>).filter((e) => e.path.endsWith("/edit")).length;
  await expect(SaleChangesRepo.edit(editToThree(saleId, lineId))).rejects.toMatchObject({
    code: "NOT_SYNCED",
    message: "This device still has changes to send. Connect to the internet, let it sync, then try again.",
  });
  expect([syncs, sent()]).toEqual([1, 0]);

  // Once the engine has pushed, the same edit goes through, and the server's rows come back.
  ServerFirst.configure({ syncNow: () => push() });
  const head = (await api("sync/info")).current_lsn;
  const answer = await SaleChangesRepo.edit(editToThree(saleId, lineId));
  expect(answer.refund).toMatchObject({ refund_amount: 400 });
  expect(sent()).toBe(1);
  await pull(head);

  expect(stockLeft()).toBe(4);
  expect(d.db.prepare("SELECT total_price, deposit, grand_total, amount_due FROM sales WHERE id = ?").get(saleId)).toEqual({ total_price: 600, deposit: 600, grand_total: 600, amount_due: 0 });
  expect(d.db.prepare("SELECT quantity, total_price FROM sold_items WHERE id = ?").get(lineId)).toEqual({ quantity: 3, total_price: 600 });
  // The drawer took 1,000 and gave 400 back.
  expect(cashBalances()).toMatchObject({ sale: 1000, sale_refund: -400 });
  expect(d.db.prepare("SELECT r.refund_amount AS amount, i.qty AS qty FROM sales_refunds r JOIN sales_refund_items i ON i.sales_refund_id = r.id").all()).toEqual([{ amount: 400, qty: 2 }]);
  expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
});

it("one edit at a time per sale; a delete without a connection says so, with one it is made; a note reaches the till's copy", async () => {
  const { saleId, lineId } = await sellFive();
  await push();
  expect(await SaleStockBalancesRepo.get(ids.shop!, saleId)).toEqual({ [lineId]: 2 });

  const first = SaleChangesRepo.edit(editToThree(saleId, lineId));
  const again = SaleChangesRepo.edit(editToThree(saleId, lineId));
  await expect(SaleChangesRepo.delete(ids.shop!, saleId, { reason: "Test sale", payment_method_id: null, payment_method_type_id: null })).rejects.toMatchObject({ code: "IN_PROGRESS" });
  expect(await again).toBe(await first);
  expect((dev.log.list() as Array<{ path: string }>).filter((e) => e.path.endsWith("/edit"))).toHaveLength(1);

  offline = true;
  await expect(SaleChangesRepo.delete(ids.shop!, saleId, { reason: "Test sale", payment_method_id: null, payment_method_type_id: null })).rejects.toMatchObject({
    code: "DB_ERROR", message: "Deleting a sale needs an internet connection.",
  });
  offline = false;
  const item = await SaleLineNoteRepo.set(ids.shop!, saleId, lineId, "  IMEI 356938035643809 ");
  expect(item.line_note).toBe("IMEI 356938035643809");
  expect(d.db.prepare("SELECT line_note FROM sold_items WHERE id = ?").get(lineId)).toEqual({ line_note: "IMEI 356938035643809" });

  await SaleChangesRepo.delete(ids.shop!, saleId, { reason: "Test sale", payment_method_id: null, payment_method_type_id: null });
  expect((await api("sync/table?name=sales")).rows.find((r: any) => r.id === saleId).deleted_at).toBeTruthy();
});

it("a deposit is recorded on the till within a cent of what is owed, and synced like the sale", async () => {
  const sale = await SalesMutationsRepo.add({
    p_shop_id: ids.shop!, p_user_id: ids.manager, p_customer_id: ids.ngozi, p_location_id: ids.location!,
    p_subtotal: 1000, p_discount: 0, p_tax_amount: 0, p_deposit_amount: 0, p_payments: [], p_due_on: null,
    p_sold_items: [{ p_item_id: ids.item!, p_quantity: 1, p_total_price: 1000, p_tax_rate: 0, p_tax_mode_used: "none" }],
  });
  const deposit = (amount: number) =>
    SaleChangesRepo.addDeposit({ p_shop_id: ids.shop!, p_sale_id: sale.sale_id, p_user_id: ids.manager!, amount, payment_method_id: ids.cash!, payment_method_type_id: ids.cashType! });
  await expect(deposit(1000.02)).rejects.toMatchObject({ code: "VALIDATION_ERROR", message: "Deposit amount (1000.02) exceeds outstanding balance (1000)" });
  await deposit(400);
  await deposit(600.005);
  const after = d.db.prepare("SELECT deposit, amount_due FROM sales WHERE id = ?").get(sale.sale_id) as { deposit: number; amount_due: number };
  expect([after.deposit, Math.round(after.amount_due * 100)]).toEqual([1000.01, -1]);
  const outbox = d.db.prepare("SELECT table_name FROM sync_outbox WHERE table_name IN ('sales', 'transactions') ORDER BY id").all().map((r: any) => r.table_name);
  expect(outbox.filter((t: string) => t === "transactions")).toHaveLength(2);
  await push();
  expect((await api("sync/table?name=sales")).rows.find((r: any) => r.id === sale.sale_id)).toMatchObject({ deposit: 1000.01 });
});

it("a payment on an old sale that only the server holds is shown from and taken by the server", async () => {
  const old = "old-owing-sale";
  await api("sync/push", {
    mutations: [{
      table: "sales", operation: "upsert",
      row: {
        id: old, shop_id: ids.shop, customer_id: ids.ngozi, quantity: 1, total_price: 800, profit: 0, tax_amount: 0, discount: 0, deposit: 200,
        sold_by: ids.manager, sales_location_id: ids.location, receipt_no: "BV-SAL25OLDOWING1", created_at: "2026-05-01T10:00:00.000Z",
      },
    }],
  });
  expect(await SaleChangeData.load(ids.shop!, old)).toMatchObject({ receiptNo: "BV-SAL25OLDOWING1", deposit: 200, amountDue: 600 });
  await SaleChangesRepo.addDeposit({ p_shop_id: ids.shop!, p_sale_id: old, p_user_id: ids.manager!, amount: 600, payment_method_id: ids.cash!, payment_method_type_id: ids.cashType! });
  expect((await api("sync/table?name=sales")).rows.find((r: any) => r.id === old)).toMatchObject({ deposit: 800, amount_due: 0 });
  expect(d.db.prepare("SELECT COUNT(*) AS n FROM sync_outbox").get()).toEqual({ n: 0 });
  // A sale the till holds but has deleted is not looked for elsewhere.
  d.db.prepare("INSERT INTO sales (id, shop_id, receipt_no, quantity, total_price, profit, sold_by, customer_id, deleted_at) VALUES ('gone', ?, 'R-GONE', 1, 10, 0, ?, ?, '2026-12-01')").run(ids.shop, ids.manager, ids.ngozi);
  expect(await SaleChangeData.load(ids.shop!, "gone")).toBeNull();
});
