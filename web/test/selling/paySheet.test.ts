import { beforeEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { resetAllStores } from "../../src/state/resets";
import { SalesPay, type PayCustomer, type PayMethod } from "../../src/selling/checkoutPay";
import { SaleDone, useAddSalesUiStore, useSaleDoneStore } from "../../src/selling/checkoutStore";
import { PayActions, type PayContext } from "../../src/selling/paySheetActions";
import { matchAccounts, paySheetView, type SheetInput } from "../../src/selling/paySheetView";
import { PaySheet, PaySheetView, enterPresses } from "../../src/selling/PaySheet";
import { firstReceiptTab } from "../../src/selling/ReceiptDialog";
import type { KeyValue } from "../../src/staff/webStorage";

const CASH: PayMethod = { id: "m-cash", name: "Till cash", type_id: "t-cash", type_code: "cash", is_active: true, is_default: false };
const BANK: PayMethod = { id: "m-bank", name: "Bank", type_id: "t-bank", type_code: "bank_transfer", is_active: true, is_default: false };
const BANK2: PayMethod = { ...BANK, id: "m-bank2", name: "Bank 2", shop_default: true };
const ADA: PayCustomer = { id: "c-ada", name: "Ada  obi nwosu", owing_cap: null, outstanding: 0 };
const NOW = new Date(2026, 11, 13, 10);
const money = (n: number) => "₦" + n.toLocaleString("en-NG");

function view(over: Partial<SheetInput> & { text?: string; isLater?: boolean } = {}) {
  const method = over.method === undefined ? CASH : over.method;
  const payments = over.payments ?? [];
  const summary = SalesPay.summary({ total: 2300, payments, text: over.text ?? "", method, isLater: over.isLater ?? false, customer: over.customer ?? null });
  return paySheetView({
    summary, methods: [CASH, BANK], method, text: over.text ?? "", payments, customer: null, lineCount: 2, discount: 0,
    dueDay: null, savedDays: 14, capText: null, submitting: false, now: NOW, money, ...over,
  });
}

describe("what the pay sheet shows", () => {
  it("cash: the note chips, the chosen chip and the change", () => {
    const v = view({ text: "2500" });
    expect(v).toMatchObject({ items: "2 items", customerBadge: "Add customer", amountLabel: "Amount due", amount: "₦2,300", paidLine: null });
    expect(v.entry!.chips.map((c) => [c.label, c.chosen])).toEqual([["Exact", false], ["₦2,500", true], ["₦3,000", false], ["₦5,000", false]]);
    expect(v.status).toEqual({ text: "Change ₦200", tone: "good" });
    expect(v.types.map((t) => [t.label, t.chosen])).toEqual([["Cash", true], ["Transfer", false], ["Later", false]]);
  });

  it("a transfer after a part payment: percentages of what remains, the progress and the payments list", () => {
    const v = view({ method: BANK, payments: [{ methodId: "m-cash", methodTypeId: "t-cash", amount: 300 }], text: "500" });
    expect(v.entry!.chips.map((c) => c.label + "=" + c.value)).toEqual(["25%=500", "50%=1000", "75%=1500", "Full="]);
    expect(v).toMatchObject({ amountLabel: "Left to pay", amount: "₦2,000", paidLine: "₦300 paid of ₦2,300", payments: [{ name: "Till cash", amount: "₦300" }] });
    expect(v.progress).toBeCloseTo(300 / 2300);
    expect(v.status).toEqual({ text: "₦1,500 left after this", tone: "info" });
    expect(v.button).toEqual({ state: "part", label: "Add ₦500 payment", disabled: false });
  });

  it("credit: the walk-in is refused, a customer gets the due chips, the picked day, the default offer and the cap", () => {
    expect(view({ isLater: true, customer: { id: "w", name: "Walk-in", is_default: true } }).credit).toEqual({ kind: "none", text: "Walk-ins can't buy on credit. Pick a customer." });
    expect(view({ isLater: true }).credit).toEqual({ kind: "none", text: "Add a customer to sell on credit." });
    const fourteen = view({ isLater: true, customer: ADA, dueDay: "2026-12-27" });
    expect(fourteen.credit).toMatchObject({ title: "On credit to Ada  obi nwosu", presets: [{ chosen: false }, { chosen: true }, { chosen: false }], picked: null, makeDefault: null });
    expect(fourteen.customerBadge).toBe("AO");
    const picked = view({ isLater: true, customer: ADA, dueDay: "2026-12-23", capText: "over" });
    expect(picked.credit).toMatchObject({ picked: "Wed, 23 Dec", due: "Due Wed, 23 Dec · reminder the day before", makeDefault: "Make 10 days my default", capText: "over" });
    expect(picked.button).toMatchObject({ state: "credit", label: "Complete · ₦2,300 on credit", disabled: true });
  });

  it.each([
    [{ lineCount: 0 }, true],
    [{ submitting: true }, true],
    [{ method: BANK, text: "5000" }, true],
    [{ isLater: true }, false], // "Choose customer" opens the picker
  ] as const)("button disabled for %j: %s", (over, disabled) => {
    expect(view(over).button.disabled).toBe(disabled);
  });

  it("says so when there is no payment method", () => {
    const v = paySheetView({ ...({} as SheetInput), summary: SalesPay.summary({ total: 5, payments: [], text: "", method: null, isLater: false, customer: null }), methods: [], method: null, text: "", payments: [], customer: null, lineCount: 1, discount: 0, dueDay: null, savedDays: 14, capText: null, submitting: false, now: NOW, money });
    expect(v.noMethods).toBe("No payment methods yet. Add one in Settings → Payment methods.");
    expect(v.types.map((t) => t.label)).toEqual(["Later"]);
  });
});

describe("accounts of one type", () => {
  const card = (id: string, name: string, over: Partial<PayMethod> = {}): PayMethod => ({ id, name, type_id: "t-card", type_code: "card_pos", is_active: true, is_default: false, ...over });
  const TERMINALS = [
    card("c1", "Card terminal", { terminal_id: "TERM-0001" }),
    card("c2", "Moniepoint", { terminal_id: "MP-77" }),
    card("c3", "Zenith card", { acct_no: "0123456789", terminal_id: "ZEN-5" }),
    card("c4", "Opay", { terminal_id: "OP-1" }),
    card("c5", "Old terminal", { is_active: false }),
  ];
  const accounts = (n: number, isLater = false, methods = TERMINALS.slice(0, n)) =>
    view({ methods: [CASH, ...methods], method: methods[1] ?? methods[0]!, isLater, customer: ADA }).accounts;

  it.each<[string, number, boolean, "chips" | "list" | null]>([
    ["one account", 1, false, null],
    ["two", 2, false, "chips"],
    ["three", 3, false, "chips"],
    ["four", 4, false, "list"],
    ["four and an inactive one: the inactive is not offered", 5, false, "list"],
    ["four on credit", 4, true, null],
  ])("%s", (_what, n, isLater, kind) => {
    const a = accounts(n, isLater);
    expect(a?.kind ?? null).toBe(kind);
    if (a) expect(a.items.map((i) => i.id)).toEqual(TERMINALS.slice(0, Math.min(n, 4)).map((m) => m.id));
  });

  it("each shows its name and detail, the chosen one marked", () => {
    expect(accounts(4)!.items.map((i) => [i.name, i.detail, i.chosen])).toEqual([
      ["Card terminal", "TERM-0001", false], ["Moniepoint", "MP-77", true], ["Zenith card", "•••• 6789", false], ["Opay", "OP-1", false],
    ]);
  });

  it.each<[string, string[]]>([
    ["", ["c1", "c2", "c3", "c4"]],
    ["  ", ["c1", "c2", "c3", "c4"]],
    ["MONIE", ["c2"]],
    ["term", ["c1"]],
    ["6789", ["c3"]],
    ["0123", ["c3"]],
    ["zen-5", ["c3"]],
    ["p", ["c2", "c4"]],
    ["visa", []],
  ])("a search for %j keeps %j; Enter takes the first", (query, ids) => {
    expect(matchAccounts(accounts(4)!.items, TERMINALS, query).map((a) => a.id)).toEqual(ids);
  });

  it("the sheet with four shows the search list, with three the chips", () => {
    const source = (methods: PayMethod[]) => ({ methods: [CASH, ...methods], total: 2300, discount: 0, lineCount: 1, dueKey: "k", symbol: "₦", money, submit: () => {}, chooseCustomer: () => {} });
    const st = { ...useAddSalesUiStore.getState(), isPaymentOpen: true, selectedPaymentMethod: "c1" };
    const four = renderToStaticMarkup(createElement(PaySheetView, { source: source(TERMINALS.slice(0, 4)), st }));
    for (const text of ["Account", 'placeholder="Search accounts"', 'role="listbox"', "Opay", "OP-1"]) expect(four).toContain(text);
    const three = renderToStaticMarkup(createElement(PaySheetView, { source: source(TERMINALS.slice(0, 3)), st }));
    expect(three).not.toContain("Search accounts");
    expect(three).toContain("Zenith card");
  });
});

describe("the pay sheet's actions", () => {
  let saved: Map<string, string>;
  let ctx: PayContext;
  beforeEach(() => {
    resetAllStores();
    saved = new Map();
    const kv: KeyValue = { getItem: (k) => saved.get(k) ?? null, setItem: (k, v) => void saved.set(k, v), removeItem: (k) => void saved.delete(k) };
    ctx = { methods: [CASH, BANK, BANK2], dueKey: SalesPay.dueDaysKey("u1", "s1"), kv, now: () => NOW };
  });
  const st = () => useAddSalesUiStore.getState();

  it("opening selects the default; a type picks its default unless the method has it; Later sets the saved days", () => {
    PayActions.open(ctx);
    expect(st().selectedPaymentMethod).toBe("m-bank2"); // no member default: the shop's
    PayActions.selectMethod(BANK);
    PayActions.selectType(ctx, "bank_transfer");
    expect(st().selectedPaymentMethod).toBe("m-bank");
    PayActions.selectType(ctx, "cash");
    expect(st().selectedPaymentMethod).toBe("m-cash");
    PayActions.setSavedDueDays(ctx, 30);
    expect(saved.get("pay_timeframe_u1_s1_sale")).toBe("30");
    PayActions.setLater(ctx, true);
    expect(st()).toMatchObject({ allowIncompletePayment: true, payLaterDate: "2027-01-12" });
    PayActions.selectType(ctx, "cash");
    expect(st().allowIncompletePayment).toBe(false);
  });

  it("a part payment clears the typed amount; closing keeps payments but drops the method", () => {
    PayActions.open(ctx);
    PayActions.selectMethod(CASH);
    PayActions.setAmount("1,000.5.0");
    expect(st().cashTendered).toBe("1,000.5.0");
    expect(view({ text: st().cashTendered }).status).toEqual({ text: "Type the amount as a number, like 1500 or 1500.50", tone: "error" });
    PayActions.setAmount("1,000.50");
    const s = SalesPay.summary({ total: 2300, payments: st().payments, text: st().cashTendered, method: CASH, isLater: false, customer: null });
    PayActions.addPart(ctx, s);
    expect(st()).toMatchObject({ cashTendered: "", payments: [{ methodId: "m-cash", amount: 1000.5 }] });
    PayActions.close();
    expect(st()).toMatchObject({ isPaymentOpen: false, selectedPaymentMethod: null, payments: [{ amount: 1000.5 }] });
  });

  it("Enter presses the button except with Shift, while composing, or on a button or a picker", () => {
    const target = (sel: string | null) => ({ closest: (q: string) => (sel && q.includes(sel) ? {} : null) }) as unknown as EventTarget;
    expect(enterPresses({ key: "Enter", shiftKey: false, target: target(null) })).toBe(true);
    expect(enterPresses({ key: "Enter", shiftKey: true, target: target(null) })).toBe(false);
    expect(enterPresses({ key: "Enter", shiftKey: false, target: target(null), nativeEvent: { isComposing: true } })).toBe(false);
    expect(enterPresses({ key: "Enter", shiftKey: false, target: target("button") })).toBe(false);
    expect(enterPresses({ key: "Enter", shiftKey: false, target: target("[data-ignore-keys]") })).toBe(false);
  });

  it("renders the sheet's texts when open, nothing when closed", () => {
    const source = { methods: [CASH], total: 2300, discount: 100, lineCount: 1, dueKey: "k", symbol: "₦", money, submit: () => {}, chooseCustomer: () => {} };
    expect(renderToStaticMarkup(createElement(PaySheet, { source }))).toBe("");
    const st = { ...useAddSalesUiStore.getState(), isPaymentOpen: true, selectedPaymentMethod: "m-cash" };
    const html = renderToStaticMarkup(createElement(PaySheetView, { source, st }));
    for (const text of ["Charge", "1 item", "Amount due", "₦2,300", "Includes ₦100 discount", "Exact", "₦2,500", "Complete sale", "Later"]) expect(html).toContain(text);
  });
});

describe("the receipt dialog's first tab", () => {
  it.each([
    ["thermal", "ada@example.test", "thermal"],
    [null, "ada@example.test", "email"],
    [null, null, "pdf"],
  ] as const)("default %s, customer e-mail %s: %s", (method, email, tab) => {
    expect(firstReceiptTab(method, email)).toBe(tab);
  });
});

describe("the sale-done note", () => {
  it("hides after its time; a new note replaces the old and restarts the timer", () => {
    vi.useFakeTimers();
    try {
      const note = (title: string, ms: number) => ({ title, line: "#1 · ₦1", change: null, credit: null, hideAfterMs: ms });
      SaleDone.show(note("first", 7000));
      vi.advanceTimersByTime(6000);
      SaleDone.show(note("second", 2600));
      vi.advanceTimersByTime(1500); // past the first note's time
      expect(useSaleDoneStore.getState().note?.title).toBe("second");
      vi.advanceTimersByTime(1100);
      expect(useSaleDoneStore.getState().note).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("waits while the receipt question covers it, then has its whole time again", () => {
    vi.useFakeTimers();
    try {
      SaleDone.show({ title: "Sale done", line: "#1 · ₦1,500", change: "₦500", credit: null, hideAfterMs: 7000 });
      vi.advanceTimersByTime(1000);
      useAddSalesUiStore.setState({ receiptDialogOpen: true });
      vi.advanceTimersByTime(60_000);
      expect(useSaleDoneStore.getState().note?.change).toBe("₦500");
      useAddSalesUiStore.setState({ receiptDialogOpen: false });
      vi.advanceTimersByTime(6999);
      expect(useSaleDoneStore.getState().note?.change).toBe("₦500");
      vi.advanceTimersByTime(1);
      expect(useSaleDoneStore.getState().note).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
