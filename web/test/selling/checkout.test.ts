import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient } from "../../src/api/client";
import { ApiError, AppError } from "../../src/api/errors";
import { resetAllStores } from "../../src/state/resets";
import { lineFromRow } from "../../src/selling/cartLine";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import type { CartLine, SelectorItem } from "../../src/selling/cartTypes";
import { SalesPay, type PayCustomer, type PayInput, type PayMethod } from "../../src/selling/checkoutPay";
import { SalesCheckout, type ShopFacts } from "../../src/selling/checkoutSale";
import { paySheetView } from "../../src/selling/paySheetView";
import { EMAIL_TEXTS, ReceiptEmail, ReceiptPrefsRepo, deliverReceipt, type DeliverySeams } from "../../src/selling/checkoutReceipt";
import { useAddSalesUiStore, useSaleDoneStore } from "../../src/selling/checkoutStore";
import { HELD_NOTICE_MS, submitSale, type CheckoutDeps } from "../../src/selling/checkoutSubmit";
import { TillCheckout } from "../../src/selling/checkoutTill";
import { shownToast, useToastStore } from "../../src/ui/toast";
import type { SaleRecorded, SaleRequest } from "../../src/selling/recordSale";
import type { KeyValue } from "../../src/staff/webStorage";
import { buildReceiptDoc, DEFAULT_RECEIPT_CONFIG } from "../../src/printing/receiptPrintDoc";
import { receiptRecordOfSnapshot } from "../../src/till/tillPrinter";
import { docLines } from "../printing/printDocLines";

const CASH: PayMethod = { id: "m-cash", name: "Till cash", type_id: "t-cash", type_code: "cash", is_active: true, is_default: true };
const BANK: PayMethod = { id: "m-bank", name: "Bank", type_id: "t-bank", type_code: "bank_transfer", is_active: true, is_default: false, acct_no: "0123456789" };
const CARD: PayMethod = { id: "m-card", name: "POS", type_id: "t-card", type_code: "card_pos", is_active: true, is_default: false, terminal_id: "T-77" };
const WALK_IN: PayCustomer = { id: "c-walk", name: "Walk-in", is_default: true };
const ADA: PayCustomer = { id: "c-ada", name: "Ada Obi", email: "ada@example.test", owing_cap: 10_000, outstanding: 8_000 };
const money = (n: number) => "₦" + n.toLocaleString("en-NG");

describe("cash-note suggestions", () => {
  it.each([
    [2300, [2500, 3000, 5000]],
    [1000, [1500, 2000, 5000]],
    [0, []],
    [499.5, [500, 1000, 5000]],
    [99_999, [100_000]], // every note size lands on the same amount
  ])("%d remaining offers %j", (remaining, notes) => {
    expect(SalesPay.cashNotes(remaining)).toEqual(notes);
  });
});

describe("the pay sheet's states", () => {
  const input = (over: Partial<PayInput>): PayInput => ({ total: 2300, payments: [], text: "", method: CASH, isLater: false, customer: null, ...over });
  it.each([
    ["cash, nothing typed pays exactly", {}, "complete", "Complete sale", { change: 0, left: 0 }],
    ["cash over the total gives change", { text: "5000" }, "complete", "Complete sale", { change: 2700, applied: 2300 }],
    ["a transfer over the total must match", { method: BANK, text: "5000" }, "blocked", "Only cash can be more than what's due", { change: 0, isOver: true }],
    ["card short of the total is a part payment", { method: CARD, text: "1000" }, "part", "Add ₦1,000 payment", { applied: 1000, left: 1300 }],
    ["cash short of the total is a part payment too", { text: "300" }, "part", "Add ₦300 payment", { left: 2000, change: 0 }],
    ["a zero typed is blocked", { text: "0" }, "blocked", "Enter an amount", { applied: 0 }],
    ["no method selected", { method: null }, "blocked", "Enter an amount", { amount: 0 }],
    ["later with a customer goes on credit", { isLater: true, customer: ADA }, "credit", "Complete · ₦2,300 on credit", { onCredit: true, amount: 0 }],
    ["later with the walk-in asks for a customer", { isLater: true, customer: WALK_IN }, "choose", "Choose customer", { onCredit: false }],
    ["later with nobody asks for a customer", { isLater: true }, "choose", "Choose customer", { canCredit: false }],
    ["everything already paid completes", { payments: [{ methodId: "m-card", methodTypeId: "t-card", amount: 2300 }], method: BANK, text: "99" }, "complete", "Complete sale", { remaining: 0 }],
    ["thousands commas read as typed", { method: CARD, text: "1,000.50" }, "part", "Add ₦1,000.5 payment", { amount: 1000.5, amountRefusal: null }],
    // Never cut or stripped into another amount: what is no amount is refused and pays nothing.
    ["a second point is refused, not dropped", { text: "1,2.3.4" }, "blocked", "Enter an amount", { amount: 0, applied: 0, amountRefusal: "Type the amount as a number, like 1500 or 1500.50" }],
    ["letters are refused", { text: "15OO" }, "blocked", "Enter an amount", { applied: 0, amountRefusal: "Type the amount as a number, like 1500 or 1500.50" }],
    ["a third decimal is refused", { text: "1500.555" }, "blocked", "Enter an amount", { applied: 0, amountRefusal: "Use at most 2 decimals" }],
    ["on credit the amount box is not read", { isLater: true, customer: ADA, text: "abc" }, "credit", "Complete · ₦2,300 on credit", { amountRefusal: null }],
  ] as const)("%s", (_, over, state, label, fields) => {
    const s = SalesPay.summary(input(over));
    expect(SalesPay.buttonState(s)).toBe(state);
    expect(SalesPay.buttonLabel(SalesPay.buttonState(s), s, money)).toBe(label);
    expect(s).toMatchObject(fields);
    expect(SalesPay.isBlocked(s)).toBe(state === "blocked" || state === "choose" || state === "part");
  });

  it("a second card payment merges into the first; exact cash then records two payments", () => {
    let payments = SalesPay.addPayment([], CARD, 1000);
    payments = SalesPay.addPayment(payments, CARD, 300);
    expect(payments).toEqual([{ methodId: "m-card", methodTypeId: "t-card", amount: 1300 }]);
    const s = SalesPay.summary({ total: 2300, payments, text: "", method: CASH, isLater: false, customer: null });
    expect(SalesPay.finalPayments(payments, CASH, s)).toEqual([
      { methodId: "m-card", methodTypeId: "t-card", amount: 1300 },
      { methodId: "m-cash", methodTypeId: "t-cash", amount: 1000 },
    ]);
  });

  it("default method, type buttons, account details and due days", () => {
    const shopDefault = { ...BANK, id: "m-bank2", shop_default: true };
    expect(SalesPay.defaultMethod([BANK, shopDefault, CASH])?.id).toBe("m-cash");
    expect(SalesPay.defaultMethod([BANK, shopDefault, { ...CASH, is_default: false }])?.id).toBe("m-bank2");
    expect(SalesPay.defaultMethod([{ ...CASH, is_active: false }, BANK], "cash")).toBeNull();
    expect(SalesPay.typesOf([CARD, CASH, { ...BANK, is_active: false }])).toEqual(["cash", "card_pos"]);
    expect([BANK, CARD, CASH].map(SalesPay.accountDetail)).toEqual(["•••• 6789", "T-77", null]);
    const from = new Date(2026, 0, 25);
    expect(SalesPay.dueIn(7, from)).toBe("2026-02-01");
    expect(SalesPay.presetOf("2026-02-08", from)).toBe(14);
    expect(SalesPay.presetOf("2026-02-09", from)).toBeNull();
    expect(SalesPay.parseDay("2026-02-30")).toBeNull();
    expect(SalesPay.savedDueDays(null)).toBe(14);
  });
});

describe("payments taken before the cart changed", () => {
  // The cart was ₦2,150 when they were taken; a unit came off and it is ₦1,075 now (unless said).
  const cash = (amount: number, id = "m-cash") => ({ methodId: id, methodTypeId: "t-cash", amount });
  const bank = (amount: number) => ({ methodId: "m-bank", methodTypeId: "t-bank", amount });
  const card = (amount: number) => ({ methodId: "m-card", methodTypeId: "t-card", amount });
  const TILL2: PayMethod = { ...CASH, id: "m-cash2", name: "Drawer 2" };
  const METHODS = [CASH, TILL2, BANK, CARD];
  it.each([
    ["cash over the total: the surplus is change", 1075, [cash(1500)], {}, "complete", { change: 425, overpaid: 0 }, [cash(1075)]],
    ["a transfer over the total is refused", 1075, [bank(1500)], {}, "blocked", { change: 0, overpaid: 425 }, null],
    ["a card over the total by a cent is refused", 999.99, [card(1000)], {}, "blocked", { overpaid: 0.01 }, null],
    ["transfer and cash: the cash covers the surplus", 1075, [bank(1000), cash(500)], {}, "complete", { change: 425, overpaid: 0 }, [bank(1000), cash(75)]],
    ["transfer and cash: what cash cannot hand back is refused", 1075, [bank(1500), cash(500)], {}, "blocked", { change: 500, overpaid: 425 }, null],
    ["two cash drawers: the latest gives back first, one cut to nothing goes", 900, [cash(1000), cash(500, "m-cash2")], {}, "complete", { change: 600 }, [cash(900)]],
    ["exactly the total by transfer", 1075, [bank(1075)], {}, "complete", { change: 0, overpaid: 0 }, [bank(1075)]],
    ["part by transfer, the rest on credit", 1075, [bank(500)], { isLater: true, customer: ADA }, "credit", { left: 575, overpaid: 0 }, [bank(500)]],
    ["Later chosen, but the cash taken now covers it all", 1075, [cash(1500)], { isLater: true, customer: ADA }, "complete", { change: 425, left: 0 }, [cash(1075)]],
    ["a cash surplus with no method selected is still change", 1075, [cash(1500)], { method: null }, "complete", { change: 425 }, [cash(1075)]],
  ] as const)("%s", (_, total, payments, over, state, fields, kept) => {
    const s = SalesPay.summary({ total, payments, text: "", method: CASH, isLater: false, customer: null, methods: METHODS, ...over });
    expect(SalesPay.buttonState(s)).toBe(state);
    expect(s).toMatchObject(fields);
    if (state === "blocked") {
      expect(SalesPay.isBlocked(s)).toBe(true);
      expect(SalesPay.buttonLabel(state, s, money)).toBe("Only cash can be more than what's due");
      return;
    }
    const final = SalesPay.finalPayments(payments, "method" in over ? over.method : CASH, s, METHODS);
    expect(final).toEqual(kept);
    expect(SalesCheckout.roundPayments(final).deposit).toBeLessThanOrEqual(total);
  });

  it("the sheet names the payments to remove and shows cash surplus as change", () => {
    const sheet = (payments: { methodId: string; methodTypeId: string; amount: number }[]) => {
      const summary = SalesPay.summary({ total: 1075, payments, text: "", method: CASH, isLater: false, customer: null, methods: METHODS });
      return paySheetView({ summary, methods: METHODS, method: CASH, text: "", payments, customer: null, lineCount: 1, discount: 0,
        dueDay: null, savedDays: 14, capText: null, submitting: false, now: new Date(), money });
    };
    const refused = sheet([bank(1500)]);
    expect(refused).toMatchObject({ paidLine: "₦1,500 paid of ₦1,075", entry: null, button: { state: "blocked", disabled: true } });
    expect(refused.status).toEqual({ text: "₦425 more than the total was paid by Bank. Remove that payment and take what's left.", tone: "error" });
    expect(sheet([bank(1500), card(100)]).status?.text).toBe("₦525 more than the total was paid by Bank and POS. Remove one of them and take what's left.");
    expect(sheet([cash(1500)])).toMatchObject({ status: { text: "Change ₦425", tone: "good" }, button: { state: "complete", disabled: false } });
  });
});

describe("owing cap", () => {
  it.each([
    ["nobody", null, 5000, false],
    ["no cap", { ...ADA, owing_cap: null }, 5000, false],
    ["nothing due", ADA, 0, false],
    ["exactly at the cap", ADA, 2000, false],
    ["over the cap", ADA, 2000.01, true],
  ] as const)("%s", (_, customer, due, fails) => {
    const run = () => SalesCheckout.checkOwingCap(customer, due, money);
    if (!fails) return expect(run).not.toThrow();
    expect(run).toThrow(
      new AppError("This sale would exceed Ada Obi's owing cap of ₦10,000. Current balance: ₦8,000, this sale adds: ₦2,000.01.", "OWING_CAP_EXCEEDED"),
    );
  });
});

const row = (over: Partial<SelectorItem>): SelectorItem => ({
  id: "rice", name: "Rice", price: 1000, cost: 700, priceMin: null, priceMax: null, sku: null, hasVariants: false,
  qty: 50, taxRate: 0, taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 3, hasOtherPrices: false,
  pricingTiers: [], discountType: null, discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null, ...over,
});
const RICE = lineFromRow(row({}), 2, "SALES");
const SHIRT_RED = lineFromRow(row({ id: "opt-red", name: "Red", productId: "shirt", productName: "Shirt", price: 300, cost: 100 }), 1, "SALES");
const NAMES = Object.fromEntries([CASH, BANK, CARD].map((m) => [m.id, m.name]));
const SHOP: ShopFacts = { name: "", address: "1 Road", phone: null, email: null, logoThumbUrl: null, currencySymbol: null, settings: { shop_description_on_receipt: 0, sellers_note: "Hi", show_returns_and_warranty: 1 } };

describe("the sale request and receipt snapshot", () => {
  it("built from the same cart: variant ids and names, deposit, amount due, payment names", () => {
    const cart: CartLine[] = [{ ...RICE, lineNote: "  serial 1  " }, SHIRT_RED, { ...RICE, id: "empty", selectedQty: 0 }];
    const payments = [{ methodId: "m-cash", methodTypeId: "t-cash", amount: 1000 }, { methodId: "gone", methodTypeId: "t", amount: 500.004 }];
    const { payments: rounded, deposit } = SalesCheckout.roundPayments(payments);
    const totals = SalesCheckout.calcCart(cart, "none", null, deposit);
    const req = SalesCheckout.buildCreateSaleParams(cart, totals, rounded, { shopId: "s1", userId: "u1", locationId: "l1", customer: ADA, globalTaxMode: "none", dueOn: "2026-01-01" });
    expect(req).toMatchObject({ p_customer_id: "c-ada", p_subtotal: 2300, p_deposit_amount: 1500, p_due_on: "2026-01-01" });
    expect(req.p_sold_items.map((l) => [l.p_item_id, l.p_option_id, l.p_quantity, l.p_total_price, l.p_line_note])).toEqual([
      ["rice", null, 2, 2000, "serial 1"],
      ["shirt", "opt-red", 1, 300, null],
    ]);
    const snap = SalesCheckout.buildReceiptSnapshot(cart, totals, rounded, { "m-cash": "Till cash" }, ADA, SHOP, "none", new Date(0));
    expect(snap).toMatchObject({
      shop_name: "Brenvik Store", currency: "₦", sellers_note: null, show_returns_and_warranty: true, amount_due: 800, total: 2300,
      customer_email: "ada@example.test",
      payments_breakdown: [{ name: "Till cash", amount: 1000 }, { name: "gone", amount: 500 }],
    });
    expect(snap.items.map((i) => [i.name, i.price])).toEqual([["Rice", 1000], ["Shirt - Red", 300]]);
  });

  it("golden: a sale at the till names its seller and the methods paid with, as the printed meta rows read them", () => {
    const payments = [{ methodId: "m-cash", methodTypeId: "t-cash", amount: 1000 }, { methodId: "m-bank", methodTypeId: "t-bank", amount: 1300 }];
    const totals = SalesCheckout.calcCart([RICE, SHIRT_RED], "none", null, 2300);
    const snap = SalesCheckout.buildReceiptSnapshot([RICE, SHIRT_RED], totals, payments, NAMES, ADA, SHOP, "none", new Date(Date.UTC(2026, 11, 5, 14, 5)), " Amara Okafor ");
    expect(snap).toEqual({
      date: "2026-12-05T14:05:00.000Z",
      customer_name: "Ada Obi",
      customer_email: "ada@example.test",
      cashier_name: "Amara Okafor",
      payment_method: "Till cash, Bank",
      items: [
        { name: "Rice", quantity: 2, free_qty: 0, price: 1000, total: 2000, tax_rate: 0, tax_mode_used: "none", pricing_name: null, pricing_multiplier: null, line_note: null },
        { name: "Shirt - Red", quantity: 1, free_qty: 0, price: 300, total: 300, tax_rate: 0, tax_mode_used: "none", pricing_name: null, pricing_multiplier: null, line_note: null },
      ],
      subtotal: 2300, discount: 0, tax: 0, deposit: 2300, total: 2300, amount_due: 0, currency: "₦",
      shop_img_url: null, shop_name: "Brenvik Store", shop_address: "1 Road", shop_phone: null, shop_email: null,
      sellers_note: null, returns_and_warranty: null, show_returns_and_warranty: true,
      payments_breakdown: [{ name: "Till cash", amount: 1000 }, { name: "Bank", amount: 1300 }],
    });
    const record = receiptRecordOfSnapshot({ ...snap, receipt_no: "BV-1" });
    const meta = docLines(buildReceiptDoc({ receipt: record, config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true }, logoBase64: null, paperMm: 80 }))
      .filter((l) => /^row \(small\): (Cashier|Payment) /.test(l));
    expect(meta).toEqual(["row (small): Cashier | Amara Okafor", "row (small): Payment | Till cash, Bank"]);
  });

  it.each([
    ["one method: its name", [{ methodId: "m-cash", amount: 2300 }], "Till cash"],
    ["a method paid twice is named once", [{ methodId: "m-cash", amount: 300 }, { methodId: "m-card", amount: 1000 }, { methodId: "m-cash", amount: 1000 }], "Till cash, POS"],
    ["part paid, the rest on credit: the method paid with", [{ methodId: "m-bank", amount: 500 }], "Bank"],
    ["all on credit: no row", [], null],
  ])("the payment method text: %s", (_, paid, text) => {
    const payments = paid.map((p) => ({ ...p, methodTypeId: "t" }));
    const totals = SalesCheckout.calcCart([RICE, SHIRT_RED], "none", null, payments.reduce((n, p) => n + p.amount, 0));
    const snap = SalesCheckout.buildReceiptSnapshot([RICE, SHIRT_RED], totals, payments, NAMES, ADA, SHOP, "none", new Date(0), null);
    expect([snap.payment_method, snap.cashier_name]).toEqual([text, null]);
  });

  it.each([
    [[], {}, "NO_ITEMS_SELECTED"],
    [[RICE], { locationId: null }, "LOCATION_ID_NOT_SELECTED"],
  ] as const)("refuses an unsendable sale (%#)", (cart, over, code) => {
    const totals = SalesCheckout.calcCart(cart, "none", null, 0);
    const build = () => SalesCheckout.buildCreateSaleParams(cart, totals, [], { shopId: "s", userId: "u", locationId: "l", customer: null, globalTaxMode: null, dueOn: null, ...over });
    expect(build).toThrow(expect.objectContaining({ code }));
  });

  it.each([
    [new AppError("Insufficient stock: Rice has just 1 left.", "INSUFFICIENT_STOCK"), "Insufficient stock: Rice has just 1 left.", "error"],
    [new AppError("no such column: sqlite", "DB_ERROR"), "Something went wrong. Refresh the page and try again.", "error"],
    [new AppError("x", "NO_ITEMS_SELECTED"), "Please select at least one item", "info"],
    [new AppError("x", "NO_SHOP_ID"), "We couldn't find your credentials, please reload the page", "error"],
    [new AppError("This sale would exceed " + "A".repeat(150) + "'s owing cap", "OWING_CAP_EXCEEDED"), "This sale would exceed " + "A".repeat(150) + "'s owing cap", "error"],
    [new Error("Failed to fetch"), "No internet. Check the connection and try again.", "error"],
  ])("failure %# reads as its sentence", (error, text, tone) => {
    expect(SalesCheckout.failureMessage(error)).toEqual({ text, tone });
  });
});

describe("completing the sale", () => {
  let recorded: SaleRequest[];
  let toasts: [string, string][];
  let delivered: unknown[];
  let askDialog: boolean;
  let release: () => void;
  let gate: Promise<void>;

  const deps = (over: Partial<CheckoutDeps> = {}): CheckoutDeps => ({
    shopId: "s1", userId: "u1", locationId: "l1", shop: SHOP, methods: [CASH, BANK, CARD],
    cart: () => [RICE, SHIRT_RED],
    record: async (r) => {
      recorded.push(r);
      await gate;
      return { sale_id: "sale-1", receipt_no: "BV-1", heldNotices: ["2 of Rice were held"] } satisfies SaleRecorded;
    },
    now: () => new Date(0), isFirstSale: async () => false, onSaleMade: () => {}, chime: () => {},
    toast: (t, tone) => toasts.push([t, tone]), displays: () => {},
    deliver: async (s) => (delivered.push(s), askDialog),
    ...over,
  });

  beforeEach(() => {
    resetAllStores();
    recorded = [];
    toasts = [];
    delivered = [];
    askDialog = false;
    gate = new Promise((r) => (release = r));
    ProductSelectorActions.buildSelectedProductMap("SALES", ["rice"], { rice: RICE });
  });
  afterEach(() => release());

  it("cash with change: one press while another runs records one sale; then the note, the reset and the receipt", async () => {
    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-cash", cashTendered: "5000", selectedCustomer: ADA });
    const first = submitSale(deps({ sellerName: "Chidi Eze" }));
    const second = await submitSale(deps());
    expect(second).toBeNull();
    release();
    expect(await first).toMatchObject({ sale_id: "sale-1" });
    expect(recorded).toHaveLength(1);
    expect(recorded[0]!.p_payments).toEqual([{ methodId: "m-cash", methodTypeId: "t-cash", amount: 2300 }]);
    expect(recorded[0]!.p_deposit_amount).toBe(2300);
    expect(recorded[0]!.p_due_on).toBeNull();
    expect(useSaleDoneStore.getState().note).toMatchObject({ title: "Sale done", change: "₦2,700", credit: null, hideAfterMs: 7000 });
    expect(toasts).toEqual([["2 of Rice were held", "warning"]]);
    const s = useAddSalesUiStore.getState();
    expect(s).toMatchObject({ isSubmittingSale: false, isPaymentOpen: false, payments: [], selectedCustomer: null, cashTendered: "" });
    expect(s.lastReceiptData).toMatchObject({ receipt_no: "BV-1", sale_id: "sale-1", cashier_name: "Chidi Eze", payment_method: "Till cash" });
    expect(delivered).toHaveLength(1);
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductIds).toEqual([]);
  });

  it("on credit: the due day goes with the sale; over the cap nothing is recorded and the text shows", async () => {
    release();
    useAddSalesUiStore.setState({ allowIncompletePayment: true, selectedCustomer: { ...ADA, owing_cap: null }, payLaterDate: "2027-01-14", selectedPaymentMethod: "m-cash" });
    askDialog = true;
    await submitSale(deps());
    expect(recorded[0]).toMatchObject({ p_due_on: "2027-01-14", p_deposit_amount: 0, p_payments: [] });
    expect(useSaleDoneStore.getState().note?.credit).toBe("₦2,300 on credit");
    await vi.waitFor(() => expect(useAddSalesUiStore.getState().receiptDialogOpen).toBe(true));

    useAddSalesUiStore.setState({ allowIncompletePayment: true, selectedCustomer: ADA });
    expect(await submitSale(deps())).toBeNull();
    expect(recorded).toHaveLength(1);
    expect(toasts.at(-1)![0]).toMatch(/^This sale would exceed Ada Obi's owing cap of ₦10,000\./);
    expect(useAddSalesUiStore.getState()).toMatchObject({ isSubmittingSale: false, selectedCustomer: ADA });
  });

  it("a blocked sheet records nothing and a recording failure leaves the sheet as it was", async () => {
    release();
    useAddSalesUiStore.setState({ allowIncompletePayment: true, selectedCustomer: WALK_IN });
    expect(await submitSale(deps())).toBeNull();
    expect(recorded).toHaveLength(0);

    useAddSalesUiStore.setState({ allowIncompletePayment: false, selectedPaymentMethod: "m-cash", isPaymentOpen: true });
    const failing = deps({ record: async () => Promise.reject(new AppError("Insufficient stock: Rice has just 1 left.", "INSUFFICIENT_STOCK")) });
    expect(await submitSale(failing)).toBeNull();
    expect(toasts).toEqual([["Insufficient stock: Rice has just 1 left.", "error"]]);
    expect(useAddSalesUiStore.getState()).toMatchObject({ isSubmittingSale: false, isPaymentOpen: true });
    expect(useProductSelectorStore.getState().carts.SALES.selectedProductIds).toEqual(["rice"]);
  });
});

describe("receipt delivery", () => {
  const snap = { customer_email: "ada@example.test", receipt_no: "BV-1", sale_id: "sale-1" } as never;
  const seams = (over: Partial<DeliverySeams>): { d: DeliverySeams; said: string[]; dialog: unknown[] } => {
    const said: string[] = [];
    const dialog: unknown[] = [];
    return {
      said, dialog,
      d: {
        shopId: "s1", method: null, printer: null, pdf: async () => "x", sendEmail: async () => ({ ok: true, text: "sent" }),
        say: (t) => said.push(t), openDialog: (m) => dialog.push(m), ...over,
      },
    };
  };

  it.each<[string, Partial<DeliverySeams>, string, object?]>([
    ["no method opens the dialog", {}, "dialog"],
    ["e-mail without an address opens the dialog", { method: "email" as const }, "dialog", { customer_email: null }],
    ["thermal without a saved printer opens the dialog", { method: "thermal" as const, printer: { savedPrinter: async () => null, print: async () => {}, failureText: () => "" } }, "dialog"],
    ["pdf is delivered", { method: "pdf" as const }, "delivered"],
  ])("%s", async (_, over, outcome, snapOver = {}) => {
    const { d, dialog } = seams(over);
    expect(await deliverReceipt({ ...(snap as object), ...snapOver } as never, d)).toBe(outcome);
    expect(dialog).toHaveLength(outcome === "dialog" ? 1 : 0);
  });

  it("a failed print offers Retry, which prints again", async () => {
    let tries = 0;
    let retry: (() => void) | undefined;
    const printer = { savedPrinter: async () => "Front", print: async () => { tries++; throw new Error("paper"); }, failureText: () => "Out of paper." };
    const { d, said } = seams({ method: "thermal", printer, say: (t, _tone, r) => { said.push(t); retry = r; } });
    expect(await deliverReceipt(snap, d)).toBe("delivered");
    await vi.waitFor(() => expect(said).toEqual(["Out of paper."]));
    retry!();
    await vi.waitFor(() => expect(tries).toBe(2));
  });

  it("the method: the shop's setting mirrored locally, else the till's own", () => {
    const m = new Map<string, string>();
    const kv: KeyValue = { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
    expect(ReceiptPrefsRepo.getMethod(null, kv)).toBeNull();
    expect(ReceiptPrefsRepo.getMethod("pdf", kv)).toBe("pdf");
    expect(ReceiptPrefsRepo.getMethod("fax", kv)).toBe("pdf");
    ReceiptPrefsRepo.clearMethod(kv);
    expect(ReceiptPrefsRepo.getMethod(undefined, kv)).toBeNull();
  });
});

describe("e-mailed receipts", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["ada@example.test", true],
    ["  ada@shop.example.ng ", true],
    ["ada@example", false],
    ["ada obi@example.test", false],
    ["a@b@example.test", false],
    ["<ada@example.test>", false],
    ["", false],
  ])("%j is valid: %s", (address, valid) => {
    expect(ReceiptEmail.isValid(address)).toBe(valid);
  });

  it("a sale not yet on the server is asked for five times, three seconds apart, then explained", async () => {
    const request = vi.spyOn(ApiClient, "request").mockRejectedValue(new ApiError("Sale not found", "not_found", 404, null));
    const waits: number[] = [];
    const out = await ReceiptEmail.send("s1", "sale-1", " ada@example.test ", async (ms) => void waits.push(ms));
    expect(out).toEqual({ ok: false, text: EMAIL_TEXTS.notOnServer });
    expect(request).toHaveBeenCalledTimes(5);
    expect(waits).toEqual([3000, 3000, 3000, 3000]);
    expect(request.mock.calls[0]).toEqual(["/v1/shops/s1/emails/receipt", { method: "POST", body: { saleId: "sale-1", email: "ada@example.test" } }]);
  });

  it.each([
    [null, { ok: true, text: "Receipt sent to ada@example.test" }],
    [new ApiError("Slow down", "rate_limited", 429, null), { ok: false, text: "Slow down" }],
    [new ApiError("nope", "forbidden", 403, null), { ok: false, text: EMAIL_TEXTS.forbidden }],
    [new ApiError("boom", "x", 500, null), { ok: false, text: EMAIL_TEXTS.failed }],
  ])("answer %# reads as its sentence", async (error, outcome) => {
    vi.spyOn(ApiClient, "request").mockImplementation(async () => {
      if (error) throw error;
      return { sent: true };
    });
    expect(await ReceiptEmail.send("s1", "sale-1", "ada@example.test", async () => {})).toEqual(outcome);
  });

  it("a receipt without a sale id is not sent", async () => {
    const request = vi.spyOn(ApiClient, "request");
    expect(await ReceiptEmail.send("s1", undefined, "ada@example.test")).toEqual({ ok: false, text: EMAIL_TEXTS.noSale });
    expect(request).not.toHaveBeenCalled();
  });
});

describe("the till's checkout ports", () => {
  it("a held-stock notice is in sight for the time it is raised with", () => {
    vi.useFakeTimers();
    try {
      useToastStore.setState({ toasts: [] });
      const deps = TillCheckout.deps({ shopId: "s", userId: "u", locationId: null, shop: {} as ShopFacts, methods: [], cart: () => [] });
      deps.toast("2 of Rice were held", "warning", HELD_NOTICE_MS);
      vi.advanceTimersByTime(HELD_NOTICE_MS - 1);
      expect(shownToast()?.text).toBe("2 of Rice were held");
      vi.advanceTimersByTime(1);
      expect(shownToast()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
