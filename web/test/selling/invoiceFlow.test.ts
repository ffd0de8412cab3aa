// A customer's invoice read on the till: what is owed, what a limited role sees, the account to pay into.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { InvoiceActions, InvoiceFlow, useInvoiceStore } from "../../src/selling/invoiceFlow";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";

const SHOP = "shop-1";
const OWNER = "u-owner";
const CASHIER = "u-cashier";
const HOUR = 3_600_000;

let d: NativeDouble;
let ins: (table: string, row: Record<string, unknown>) => void;

beforeEach(async () => {
  d = await bootedDouble();
  ins = (table, row) =>
    d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
  InvoiceActions.close();
  ins("shops", { id: SHOP, name: "Corner Shop", owner_id: OWNER, public_id: "corner" });
  ins("shop_settings", { id: SHOP, shop_id: SHOP, currency: "GHS" });
  for (const [user, role, own, hours] of [[OWNER, "r-owner", 0, null], [CASHIER, "r-cashier", 1, 24]] as const) {
    ins("roles", { id: role, shop_id: SHOP, name: role, slug: role });
    ins("role_permissions", { id: "p-" + role, role_id: role, shop_id: SHOP, resource: "sales", actions_mask: 15, view_own_records: own, read_window_hours: hours });
    ins("user_shop_roles", { id: "usr-" + user, user_id: user, shop_id: SHOP, role_id: role });
  }
  ins("customers", { id: "c-owes", shop_id: SHOP, name: "Ada", phone: "0803", created_by: OWNER });
  ins("customers", { id: "c-paid", shop_id: SHOP, name: "Bola", created_by: OWNER });
  ins("inventory", { id: "p1", shop_id: SHOP, name: "Rice", created_by: OWNER });
  ins("shop_payment_methods", { id: "pm-cash", shop_id: SHOP, type_id: "t", name: "Cash" });
  ins("shop_payment_methods", { id: "pm-bank", shop_id: SHOP, type_id: "t", name: "GT Bank", bank_code: "058", acct_no: "0123456789" });
  ins("shop_payment_methods", { id: "pm-bank2", shop_id: SHOP, type_id: "t", name: "Zenith", bank_code: "057", acct_no: "999" });
  ins("shop_payment_methods", { id: "pm-off", shop_id: SHOP, type_id: "t", name: "Closed", acct_no: "111", is_active: 0 });
  for (const m of ["pm-cash", "pm-bank", "pm-bank2", "pm-off"]) ins("member_payment_methods", { id: "mm-" + m, shop_id: SHOP, user_id: OWNER, method_id: m });

  const ago = (h: number) => new Date(Date.now() - h * HOUR).toISOString();
  const sale = (id: string, customer: string, by: string, created: string, total: number, deposit: number) =>
    ins("sales", { id, shop_id: SHOP, customer_id: customer, sold_by: by, receipt_no: "R-" + id, quantity: 1, total_price: total, grand_total: total, deposit, profit: 0, created_at: created });
  sale("s-old", "c-owes", OWNER, ago(72), 1000, 400);
  sale("s-new", "c-owes", CASHIER, ago(2), 500, 0);
  sale("s-gone", "c-owes", OWNER, ago(1), 900, 0);
  d.db.prepare("UPDATE sales SET deleted_at = ? WHERE id = 's-gone'").run(ago(0));
  sale("s-paid", "c-paid", OWNER, ago(5), 300, 300);
  ins("sold_items", { id: "si1", sales_id: "s-old", shop_id: SHOP, item_id: "p1", quantity: 2, total_price: 1000, total_profit: 0, created_by: OWNER });
  ins("transactions", { id: "t1", shop_id: SHOP, type: "sale", payment_method_id: "pm-cash", payment_method_type_id: "t", sales_id: "s-old", amount: 500, created_by: OWNER, created_at: ago(72) });
  ins("transactions", { id: "t2", shop_id: SHOP, type: "sale_refund", payment_method_id: "pm-cash", payment_method_type_id: "t", sales_id: "s-old", amount: 100, created_by: OWNER, created_at: ago(48) });
  ins("reminders", { id: "r1", shop_id: SHOP, sale_id: "s-old", type: "sale", due_on: "2026-01-05", remind_on: "2026-01-04" });
  ins("reminders", { id: "r2", shop_id: SHOP, sale_id: "s-old", type: "sale", due_on: "2026-01-02", remind_on: "2026-01-01" });
});
afterEach(() => d.close());

describe("invoice flow", () => {
  it("reads every unpaid sale oldest first, with lines, signed payments and the earliest due day", async () => {
    await InvoiceFlow.open({ shopId: SHOP, userId: OWNER }, "c-owes");
    const s = useInvoiceStore.getState();
    expect([s.loading, s.error, s.showItems]).toEqual([false, null, true]);
    expect(s.data).toMatchObject({ customer_name: "Ada", customer_phone: "0803", currency: "GHS", shop_name: "Corner Shop" });
    expect(s.data!.sales.map((x) => [x.id, x.total, x.paid, x.amount_due, x.due_on])).toEqual([
      ["s-old", 1000, 400, 600, "2026-01-02"],
      ["s-new", 500, 0, 500, null],
    ]);
    expect(s.data!.sales[0]!.items).toMatchObject([{ name: "Rice", quantity: 2, price: 500, total: 1000 }]);
    expect(s.data!.sales[0]!.payments.map((p) => [p.method_name, p.amount])).toEqual([["Cash", 500], ["Cash", -100]]);
  });

  it("shows a seller limited to their own recent records only those sales", async () => {
    await InvoiceFlow.open({ shopId: SHOP, userId: CASHIER }, "c-owes");
    expect(useInvoiceStore.getState().data!.sales.map((x) => x.id)).toEqual(["s-new"]);
  });

  it.each([
    ["a customer who paid everything", "c-paid", "Nothing owed"],
    ["no such customer", "c-none", "Nothing owed"],
  ])("%s: %s", async (_, customer, error) => {
    await InvoiceFlow.open({ shopId: SHOP, userId: OWNER }, customer);
    expect(useInvoiceStore.getState()).toMatchObject({ loading: false, data: null, error });
  });

  it("a failed read reads as a load failure; a read for a customer no longer open is dropped", async () => {
    const first = InvoiceFlow.open({ shopId: SHOP, userId: OWNER }, "c-owes");
    useInvoiceStore.setState({ customerId: "c-paid" }); // another customer opened meanwhile
    await first;
    expect(useInvoiceStore.getState()).toMatchObject({ customerId: "c-paid", data: null, loading: true });

    d.db.exec("DROP TABLE reminders");
    await InvoiceFlow.open({ shopId: SHOP, userId: OWNER }, "c-owes");
    expect(useInvoiceStore.getState()).toMatchObject({ loading: false, data: null, error: "Couldn't load the invoice" });
  });

  it("pays into the chosen active account with a number, else the first, else says there is none", async () => {
    const scope = { shopId: SHOP, userId: OWNER };
    expect(await InvoiceFlow.account(scope)).toMatchObject({ account: { name: "GT Bank", bank: "058", acct_no: "0123456789" } });
    InvoiceActions.selectAccount("pm-bank2");
    expect(await InvoiceFlow.account(scope)).toMatchObject({ account: { name: "Zenith", acct_no: "999" } });
    InvoiceActions.selectAccount("pm-off");
    expect((await InvoiceFlow.account(scope)).account?.name).toBe("GT Bank");
    expect(await InvoiceFlow.account({ shopId: SHOP, userId: CASHIER })).toEqual({ account: null, message: "No payment method has an account number yet" });
  });
});
