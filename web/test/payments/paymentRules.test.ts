// The payments screen's pure rules: compact figures, search, filter and sort, the money dialogs'
// amount check and the method form's fields.
import { describe, expect, it } from "vitest";
import {
  accountLine,
  amountProblem,
  checkDraft,
  compactMoney,
  figuresOf,
  formFields,
  mergeMethods,
  nextSort,
  nextTypeFilter,
  LIST_VIEW,
  visibleMethods,
  type PaymentMethod,
} from "../../src/payments/paymentRules";

const method = (id: string, p: Partial<PaymentMethod> = {}): PaymentMethod => ({
  id, name: id, type: { id: "t", code: "cash", label: "Cash" }, bank_code: null, acct_no: null, terminal_id: null, is_active: true,
  is_default: false, balance: 0, in_30d: 0, out_30d: 0, staff_count: 0, ...p,
});

describe("compact figures", () => {
  it.each<[number, string | null, string]>([
    [0, "NGN", "₦0"],
    [999, "NGN", "₦999"],
    [999.5, "NGN", "₦999.5"],
    [1000, "NGN", "₦1.0K"],
    [1500, "NGN", "₦1.5K"],
    [2_000_000, "NGN", "₦2.0M"],
    [1_250_000_000, "NGN", "₦1.3B"],
    [999_960, "NGN", "₦1.0M"],
    [-1500, "NGN", "−₦1.5K"],
    [12_345, null, "₦12.3K"],
    [500, "USD", "US$500"],
    [500, "XYZ", "XYZ500"],
  ])("%d in %s reads %s", (amount, currency, text) => {
    expect(compactMoney(amount, currency)).toBe(text);
  });
});

describe("the list", () => {
  const all = [
    method("Cash drawer", { balance: 500, in_30d: 900, out_30d: 10 }),
    method("Shop bank", { type: { id: "b", code: "bank_transfer", label: "Bank Transfer" }, bank_code: "GTB", acct_no: "0123456789", balance: 2000, in_30d: 100, out_30d: 300 }),
    method("card", { type: { id: "p", code: "pos", label: "POS" }, bank_code: "Zenith", balance: 50, is_active: false, in_30d: 500, out_30d: 0 }),
  ];
  // The till's card terminals are typed "card_pos"; the screen's "POS" filter finds them beside "pos".
  const terminal = method("Terminal", { type: { id: "c", code: "card_pos", label: "Card" }, terminal_id: "TERM-0001" });
  const names = (view: Partial<typeof LIST_VIEW>) => visibleMethods(all, { ...LIST_VIEW, ...view }).map((m) => m.name);

  it("searches name, bank and account number in any case", () => {
    expect(names({ searchQuery: "gtb" })).toEqual(["Shop bank"]);
    expect(names({ searchQuery: "6789" })).toEqual(["Shop bank"]);
    expect(names({ searchQuery: " ZEN" })).toEqual(["card"]);
    expect(names({ searchQuery: "nothing" })).toEqual([]);
  });

  it("filters by type code, card_pos under POS; the active filter chosen again shows every method", () => {
    const filtered = (typeFilter: typeof LIST_VIEW.typeFilter) => visibleMethods([...all, terminal], { ...LIST_VIEW, typeFilter }).map((m) => m.name);
    expect(filtered("pos")).toEqual(["card", "Terminal"]);
    expect(filtered("cash")).toEqual(["Cash drawer"]);
    expect(filtered("bank_transfer")).toEqual(["Shop bank"]);
    expect(nextTypeFilter("pos", "pos")).toBe("all");
    expect(nextTypeFilter("pos", "cash")).toBe("cash");
  });

  it("starts by name ascending; the active key flips, a new key starts descending", () => {
    expect(names({})).toEqual(["card", "Cash drawer", "Shop bank"]);
    const flipped = { ...LIST_VIEW, ...nextSort(LIST_VIEW, "name") };
    expect(flipped.sortDirection).toBe("desc");
    const byIn = { ...flipped, ...nextSort(flipped, "in30") };
    expect([byIn.sortKey, byIn.sortDirection]).toEqual(["in30", "desc"]);
    expect(names(byIn)).toEqual(["Cash drawer", "card", "Shop bank"]);
    expect(names({ ...byIn, ...nextSort(byIn, "in30") })).toEqual(["Shop bank", "card", "Cash drawer"]);
    expect(names({ sortKey: "balance", sortDirection: "desc" })).toEqual(["Shop bank", "Cash drawer", "card"]);
  });

  it("sums the figures over every method and counts the active ones", () => {
    expect(figuresOf(all)).toEqual({ totalBalance: 2550, in30: 1500, out30: 310, active: 2 });
  });

  it("keeps one row of a method listed twice, the default when either row is", () => {
    expect(mergeMethods([method("a"), method("a", { is_default: true }), method("b")]).map((m) => [m.id, m.is_default])).toEqual([["a", true], ["b", false]]);
  });

  it("shows bank and account under the name only with an account number", () => {
    expect(accountLine({ bank_code: "GTB", acct_no: "0123" })).toBe("GTB · 0123");
    expect(accountLine({ bank_code: null, acct_no: "0123" })).toBe("0123");
    expect(accountLine({ bank_code: "GTB", acct_no: null })).toBeNull();
  });
});

describe("the money dialogs' amount", () => {
  const money = (n: number) => `₦${n}`;
  it.each<[string, "fund" | "withdraw" | "transfer", string, number, { text: string | null } | null]>([
    ["a withdrawal within half a cent", "withdraw", "100.004", 100, null],
    ["a withdrawal a cent over", "withdraw", "100.01", 100, { text: "More than the ₦100 here" }],
    ["a move of everything", "transfer", "100", 100, null],
    ["adding more than the balance", "fund", "5000", 100, null],
    ["zero", "fund", "0", 100, { text: null }],
    ["nothing typed", "withdraw", " ", 100, { text: null }],
    ["not a number", "withdraw", "12abc", 100, { text: "Type the amount as a number, like 1500 or 1500.50" }],
    ["a decimal comma", "fund", "1,5", 100, { text: "Type the amount as a number, like 1500 or 1500.50" }],
    ["thousands", "withdraw", "1,500", 2000, null],
  ])("%s", (_n, kind, text, balance, want) => {
    expect(amountProblem(kind, text, balance, money)).toEqual(want);
  });
});

describe("the method form", () => {
  it.each<[string, { bank: boolean; account: boolean; terminal: boolean }]>([
    ["bank_transfer", { bank: true, account: true, terminal: false }],
    ["pos", { bank: true, account: false, terminal: true }],
    ["card_pos", { bank: true, account: false, terminal: true }],
    ["cash", { bank: false, account: false, terminal: false }],
    ["mobile_money", { bank: true, account: true, terminal: true }],
  ])("%s shows its fields", (code, fields) => expect(formFields(code)).toEqual(fields));

  const draft = { id: null, name: "  Main bank ", typeId: "t", bankCode: " GTB ", acctNo: "0123", terminalId: "POS-1", isActive: true };
  it("trims, sends hidden fields as none, and refuses a blank name or an account with letters", () => {
    expect(checkDraft(draft, "bank_transfer")).toEqual({ save: { id: null, name: "Main bank", typeId: "t", bankCode: "GTB", acctNo: "0123", terminalId: null, isActive: true } });
    expect(checkDraft({ ...draft, bankCode: "" }, "cash")).toEqual({ save: { id: null, name: "Main bank", typeId: "t", bankCode: null, acctNo: null, terminalId: null, isActive: true } });
    expect(checkDraft({ ...draft, name: "   " }, "cash")).toEqual({ error: "Name is required" });
    expect(checkDraft({ ...draft, acctNo: "01a" }, "bank_transfer")).toEqual({ error: "Digits only" });
    // A card terminal keeps its bank and terminal id and sends no account number.
    expect(checkDraft(draft, "card_pos")).toEqual({ save: { id: null, name: "Main bank", typeId: "t", bankCode: "GTB", acctNo: null, terminalId: "POS-1", isActive: true } });
  });
});
