// Payment methods on the till's own database: the list with balances and 30-day figures, money added,
// taken out and moved as money rows with their outbox rows, the refusals, the member's default and
// saving a method under the finances right.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { PaymentMethodsLocalRepo as Repo } from "../../src/payments/paymentMethodsRepo";

let d: NativeDouble;
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
const role = (user: string, mask: number) => {
  ins("roles", { id: `r-${user}`, shop_id: "s1", name: user, slug: user });
  ins("role_permissions", { id: `rp-${user}`, role_id: `r-${user}`, resource: "finances", actions_mask: mask, shop_id: "s1" });
  ins("user_shop_roles", { id: `usr-${user}`, user_id: user, shop_id: "s1", role_id: `r-${user}` });
};
const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();

beforeEach(async () => {
  d = await bootedDouble();
  ins("users", { id: "boss", full_name: "Amara Okafor", email: "boss@shop.test" });
  ins("users", { id: "clerk", full_name: "Bola Ade", email: "clerk@shop.test" });
  role("boss", 15);
  role("viewer", 1);
  ins("payment_method_types", { id: "type-cash", code: "cash", label: "Cash" });
  ins("payment_method_types", { id: "type-bank", code: "bank_transfer", label: "Bank Transfer" });
  ins("shop_payment_methods", { id: "cash", shop_id: "s1", type_id: "type-cash", name: "Cash drawer" });
  ins("shop_payment_methods", { id: "bank", shop_id: "s1", type_id: "type-bank", name: "Shop bank", bank_code: "GTB", acct_no: "0123456789" });
  ins("shop_payment_methods", { id: "old", shop_id: "s1", type_id: "type-cash", name: "Old till", deleted_at: ago(1) });
  ins("member_payment_methods", { id: "mb1", shop_id: "s1", user_id: "boss", method_id: "cash", is_default: 1 });
  ins("member_payment_methods", { id: "mb2", shop_id: "s1", user_id: "boss", method_id: "bank", is_default: 0 });
  ins("member_payment_methods", { id: "mc1", shop_id: "s1", user_id: "clerk", method_id: "cash", is_default: 1 });
  const tx = (id: string, type: string, amount: number, at: string, method = "cash") =>
    ins("transactions", { id, shop_id: "s1", type, payment_method_id: method, payment_method_type_id: `type-${method}`, amount, created_by: "boss", created_at: at });
  tx("fund", "funding", 100, ago(40));
  tx("sale1", "sale", 250, ago(2));
  tx("exp1", "expense", 50, ago(1));
});
afterEach(() => d.close());

const money = () => d.db.prepare("SELECT type, payment_method_id AS m, payment_method_type_id AS t, amount, note, created_by, created_at FROM transactions WHERE id NOT IN ('fund', 'sale1', 'exp1') ORDER BY created_at").all() as any[];
const outbox = () => (d.db.prepare("SELECT table_name FROM sync_outbox ORDER BY id").all() as Array<{ table_name: string }>).map((r) => r.table_name);
const balances = async () => Object.fromEntries((await Repo.list("s1", "boss")).map((m) => [m.id, m.balance]));

describe("the list", () => {
  it("lists live methods with type, balance, 30-day money in and out, staff and the member's default first", async () => {
    const list = await Repo.list("s1", "boss");
    expect(list.map((m) => [m.name, m.type.code, m.balance, m.in_30d, m.out_30d, m.staff_count, m.is_default, m.acct_no])).toEqual([
      ["Cash drawer", "cash", 300, 250, 50, 2, true, null],
      ["Shop bank", "bank_transfer", 0, 0, 0, 1, false, "0123456789"],
    ]);
    expect((await Repo.list("s1", "clerk")).map((m) => [m.id, m.is_default])).toEqual([["cash", true], ["bank", false]]);
  });

  it("details staff default first and recent money marked in or out", async () => {
    const detail = await Repo.detail("s1", "cash");
    expect(detail.staff.map((p) => [p.name, p.is_default])).toEqual([["Amara Okafor", true], ["Bola Ade", true]]);
    expect(detail.recent_transactions.map((t) => [t.type, t.direction])).toEqual([["expense", "out"], ["sale", "in"], ["funding", "in"]]);
    await expect(Repo.detail("s1", "old")).rejects.toMatchObject({ message: "Payment method not found" });
  });
});

describe("moving money", () => {
  it("funds and withdraws as one money row each, with the note and the person", async () => {
    await Repo.fund({ shopId: "s1", userId: "boss", methodId: "bank", amount: 500, note: "Opening float" });
    await Repo.withdraw({ shopId: "s1", userId: "boss", methodId: "bank", amount: 120.5, note: null });
    expect(money().map((r) => [r.type, r.m, r.t, r.amount, r.note, r.created_by])).toEqual([
      ["funding", "bank", "type-bank", 500, "Opening float", "boss"],
      ["withdrawal", "bank", "type-bank", 120.5, null, "boss"],
    ]);
    expect(outbox()).toEqual(["transactions", "transactions"]);
    expect((await balances()).bank).toBe(379.5);
  });

  it("moves money as a withdrawal now and a funding three seconds later, in one transaction", async () => {
    const now = Date.parse("2026-12-14T09:00:00.000Z");
    await Repo.transfer({ shopId: "s1", userId: "boss", methodId: "cash", toMethodId: "bank", amount: 300, note: "Banked" }, now);
    expect(money().map((r) => [r.type, r.m, r.amount, r.note, r.created_at])).toEqual([
      ["withdrawal", "cash", 300, "Banked", "2026-12-14T09:00:00.000Z"],
      ["funding", "bank", 300, "Banked", "2026-12-14T09:00:03.000Z"],
    ]);
    expect(await balances()).toEqual({ cash: 0, bank: 300 });
  });

  it("takes out 100.004 from 100 but refuses 100.01", async () => {
    await Repo.withdraw({ shopId: "s1", userId: "boss", methodId: "cash", amount: 200, note: null });
    await Repo.withdraw({ shopId: "s1", userId: "boss", methodId: "cash", amount: 100.004, note: null });
    await Repo.fund({ shopId: "s1", userId: "boss", methodId: "cash", amount: 100.004, note: null });
    await expect(Repo.withdraw({ shopId: "s1", userId: "boss", methodId: "cash", amount: 100.01, note: null })).rejects.toMatchObject({
      code: "INSUFFICIENT_BALANCE", message: "Not enough money in Cash drawer. It has ₦100; this needs ₦100.01.",
    });
  });

  it.each<[string, () => Promise<unknown>, Record<string, string>]>([
    ["a move beyond the balance", () => Repo.transfer({ shopId: "s1", userId: "boss", methodId: "bank", toMethodId: "cash", amount: 1, note: null }),
      { code: "INSUFFICIENT_BALANCE", message: "Not enough money in Shop bank. It has ₦0; this needs ₦1." }],
    ["a move into the same method", () => Repo.transfer({ shopId: "s1", userId: "boss", methodId: "cash", toMethodId: "cash", amount: 1, note: null }),
      { message: "Pick a different account to move money into" }],
    ["a move into a deleted method", () => Repo.transfer({ shopId: "s1", userId: "boss", methodId: "cash", toMethodId: "old", amount: 1, note: null }),
      { code: "NOT_FOUND", message: "Payment method not found" }],
    ["a role that may only look", () => Repo.fund({ shopId: "s1", userId: "viewer", methodId: "cash", amount: 1, note: null }), { code: "NO_PERMISSIONS" }],
    ["a zero amount", () => Repo.fund({ shopId: "s1", userId: "boss", methodId: "cash", amount: 0, note: null }), { code: "VALIDATION_ERROR" }],
  ])("refuses %s and writes nothing", async (_n, act, failure) => {
    await expect(act()).rejects.toMatchObject(failure);
    expect(outbox()).toEqual([]);
    expect(money()).toEqual([]);
  });
});

describe("the member's default and saving methods", () => {
  it("makes a method the default and clears the member's other default in one transaction, others untouched", async () => {
    await Repo.setDefault("s1", "boss", "bank");
    const rows = d.db.prepare("SELECT id, is_default FROM member_payment_methods ORDER BY id").all();
    expect(rows).toEqual([{ id: "mb1", is_default: 0 }, { id: "mb2", is_default: 1 }, { id: "mc1", is_default: 1 }]);
    expect(outbox()).toEqual(["member_payment_methods", "member_payment_methods"]);
    await expect(Repo.setDefault("s1", "clerk", "bank")).rejects.toMatchObject({ message: "This account isn't assigned to you" });
  });

  it("inserts a new method with its type and updates one without touching the type; both need the finances right", async () => {
    const id = await Repo.save("s1", "boss", { id: null, name: " Back till ", typeId: "type-cash", bankCode: null, acctNo: null, terminalId: null, isActive: true });
    await Repo.save("s1", "boss", { id, name: "Back counter", typeId: "type-bank", bankCode: "GTB", acctNo: null, terminalId: null, isActive: false });
    expect(d.db.prepare("SELECT name, type_id, bank_code, is_active, is_default FROM shop_payment_methods WHERE id = ?").get(id)).toEqual({
      name: "Back counter", type_id: "type-cash", bank_code: "GTB", is_active: 0, is_default: 0,
    });
    await expect(Repo.save("s1", "viewer", { id: null, name: "X", typeId: "type-cash", bankCode: null, acctNo: null, terminalId: null, isActive: true })).rejects.toMatchObject({ code: "NO_PERMISSIONS" });
  });
});
