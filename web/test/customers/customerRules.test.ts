import { describe, expect, it } from "vitest";
import { allocateDeposit, checkCustomerForm, checkDeposit, type CustomerFormInput } from "../../src/customers/customerRules";
import { newReminderDays } from "../../src/customers/RemindersRepo";

describe("the customer form", () => {
  it.each<[string, CustomerFormInput, Record<string, string>]>([
    ["blank name", { name: "   " }, { name: "Name is required" }],
    ["121 characters", { name: "x".repeat(121) }, { name: "Name can be at most 120 characters" }],
    ["phone of 31", { name: "A", phone: "1".repeat(31) }, { phone: "Phone can be at most 30 characters" }],
    ["e-mail without a domain", { name: "A", email: "ada@" }, { email: "Enter a valid email address" }],
    ["address of 501", { name: "A", address_details: "a".repeat(501) }, { address_details: "Address can be at most 500 characters" }],
    ["negative discount", { name: "A", default_discount: "-0.01" }, { default_discount: "Discount cannot be negative" }],
    ["discount of 100", { name: "A", default_discount: 100 }, { default_discount: "Discount must be under 100%" }],
    ["zero cap", { name: "A", owing_cap: "0" }, { owing_cap: "Owing cap must be greater than 0" }],
    ["a cap with a decimal comma", { name: "A", owing_cap: "1,5" }, { owing_cap: "Owing cap must be greater than 0" }],
    ["a discount with a decimal comma", { name: "A", default_discount: "7,5" }, { default_discount: "Discount must be a number" }],
    ["several at once", { name: "", email: "x", owing_cap: -5 }, { name: "Name is required", email: "Enter a valid email address", owing_cap: "Owing cap must be greater than 0" }],
  ])("refuses %s", (_, input, errors) => {
    expect(checkCustomerForm(input)).toEqual({ ok: false, errors });
  });

  it("trims, keeps the edges and stores empties as none", () => {
    expect(
      checkCustomerForm({ name: ` ${"n".repeat(120)} `, phone: " ", email: " ada@shop.ng ", address_details: "", default_discount: "99.99", owing_cap: "" }),
    ).toEqual({
      ok: true,
      value: { name: "n".repeat(120), phone: null, email: "ada@shop.ng", address_details: null, default_discount: 99.99, owing_cap: null },
    });
    expect(checkCustomerForm({ name: "A", default_discount: "", owing_cap: "0.01" })).toMatchObject({ ok: true, value: { default_discount: 0, owing_cap: 0.01 } });
    expect(checkCustomerForm({ name: "A", default_discount: "7.5%", owing_cap: "₦50,000" })).toMatchObject({ ok: true, value: { default_discount: 7.5, owing_cap: 50000 } });
  });
});

describe("a deposit against what is owed", () => {
  // 0.1 + 0.2 owes 0.30000000000000004: the check must compare in cents, not in binary fractions.
  const owing = [{ amount_due: 0.1 }, { amount_due: 0.2 }, { amount_due: 0 }, { amount_due: -5 }];
  it.each<[number, string | { amount: number; owed: number }]>([
    [0.31, { amount: 0.31, owed: 0.3 }],
    [0.3, { amount: 0.3, owed: 0.3 }],
    [0.305, { amount: 0.31, owed: 0.3 }],
    [0.32, "Deposit (₦0.32) is more than what's owed (₦0.30)"],
    [0.3149, { amount: 0.31, owed: 0.3 }],
    [0.315, "Deposit (₦0.32) is more than what's owed (₦0.30)"],
    [0.004, "Deposit amount must be greater than 0"],
    [0, "Deposit amount must be greater than 0"],
    [-1, "Deposit amount must be greater than 0"],
    [Number.NaN, "Deposit amount must be greater than 0"],
  ])("%s", (amount, want) => {
    if (typeof want === "string") expect(() => checkDeposit(amount, owing)).toThrow(expect.objectContaining({ message: want, code: "VALIDATION_ERROR" }));
    else expect(checkDeposit(amount, owing)).toEqual(want);
  });

  const open = [
    { id: "oldest", amount_due: 200, deposit: 50 },
    { id: "middle", amount_due: 250, deposit: 0 },
    { id: "newest", amount_due: 99.99, deposit: 10.01 },
  ];
  it.each<[number, Array<[string, number, number]>]>([
    [300, [["oldest", 200, 250], ["middle", 100, 100]]],
    [200, [["oldest", 200, 250]]],
    [450.005, [["oldest", 200, 250], ["middle", 250, 250], ["newest", 0.01, 10.02]]],
    [549.99, [["oldest", 200, 250], ["middle", 250, 250], ["newest", 99.99, 110]]],
    [550, [["oldest", 200, 250], ["middle", 250, 250], ["newest", 99.99, 110]]],
    [0.01, [["oldest", 0.01, 50.01]]],
  ])("%s spreads oldest first", (amount, want) => {
    expect(allocateDeposit(amount, open).map((p) => [p.saleId, p.part, p.deposit])).toEqual(want);
  });
});

describe("a new reminder's days", () => {
  it.each([
    // Due on the 1st reminds on the last day of the month before, leap day included.
    [new Date(2026, 0, 18, 9), { due_on: "2026-02-01", remind_on: "2026-01-31" }],
    [new Date(2028, 1, 16, 23, 59), { due_on: "2028-03-01", remind_on: "2028-02-29" }],
    [new Date(2026, 11, 25, 0, 1), { due_on: "2027-01-08", remind_on: "2027-01-07" }],
  ])("from %s", (now, want) => {
    expect(newReminderDays(now)).toEqual(want);
  });
});
