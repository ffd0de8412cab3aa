// The pay sheet's sale recorded for real: methods read for the member, the sale's rows on the shop
// database, the change never recorded as money taken.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { OutboxTurn } from "../../src/sync/outboxTurn";
import { lineFromRow } from "../../src/selling/cartLine";
import type { SelectorItem } from "../../src/selling/cartTypes";
import { CheckoutRepo } from "../../src/selling/checkoutRepo";
import { ProductSelectorActions, useProductSelectorStore } from "../../src/selling/cartStore";
import { PaySheetView } from "../../src/selling/PaySheet";
import { useAddSalesUiStore, useSaleDoneStore } from "../../src/selling/checkoutStore";
import { cartGrandTotal, paySummaryOf, prepareSale, submitSale } from "../../src/selling/checkoutSubmit";
import { PayActions } from "../../src/selling/paySheetActions";
import { paySheetView } from "../../src/selling/paySheetView";
import { SalesMutationsRepo, type SaleRequest } from "../../src/selling/recordSale";
import { resetAllStores } from "../../src/state/resets";
import { SQLite } from "../../src/db/registry";
import { FirstSaleFlows } from "../../src/selling/checkoutTill";
import type { KeyValue } from "../../src/staff/webStorage";
import { cartLinesOf } from "../../src/till/tillFacts";
import { CUSTOMER, LOCATION, SELLER, SHOP, insert, item, seedShop, stock } from "./recordFixture";

let d: NativeDouble;
beforeEach(async () => {
  d = await bootedDouble();
  resetAllStores();
  OutboxTurn.require(false);
  seedShop(d);
  insert(d, "shops", { id: SHOP, name: "Corner Shop", owner_id: SELLER, public_id: "corner", address: "1 Road" });
  insert(d, "shop_settings", { id: SHOP, shop_id: SHOP, currency: "NGN", tax_mode: "none" });
  for (const [id, code] of [["t-cash", "cash"], ["t-bank", "bank_transfer"]]) insert(d, "payment_method_types", { id, code, label: code });
  const methods = [
    ["m-till", "Till", "t-cash", 0, 1, 1],
    ["m-zen", "Zenith", "t-bank", 1, 1, 1], // the shop's default
    ["m-access", "Access", "t-bank", 0, 1, 0], // assignment switched off
    ["m-old", "Old", "t-bank", 0, 0, 1], // method switched off
  ] as const;
  for (const [id, name, type, shopDefault, active, assigned] of methods) {
    insert(d, "shop_payment_methods", { id, shop_id: SHOP, type_id: type, name, is_default: shopDefault, is_active: active, acct_no: "0001112223" });
    insert(d, "member_payment_methods", { id: "mm-" + id, shop_id: SHOP, user_id: SELLER, method_id: id, is_active: assigned, is_default: id === "m-till" ? 1 : 0 });
  }
  item(d, "rice", "Rice", 700);
  stock(d, "rice", 10);
});
afterEach(() => d.close());

const row = { id: "rice", name: "Rice", price: 1150, cost: 700, priceMin: null, priceMax: null, sku: null, hasVariants: false, qty: 10, taxRate: 0,
  taxMode: "none", img_path: null, img_blurhash: null, categoryId: null, stockAlert: 0, hasOtherPrices: false, pricingTiers: [], discountType: null,
  discountValue: null, discountEndsAt: null, dealBuyQty: null, dealFreeQty: null } satisfies SelectorItem;

describe("checkout on the shop database", () => {
  it("methods for the member: active assignments only, the shop's default first, the member's default marked", async () => {
    const methods = await CheckoutRepo.methods(SHOP, SELLER);
    expect(methods.map((m) => [m.id, m.type_code, m.is_default, m.shop_default])).toEqual([
      ["m-zen", "bank_transfer", false, true],
      ["m-till", "cash", true, false],
    ]);
  });

  it("2,300 paid with 5,000 cash records one payment of 2,300 and the receipt has the shop's details", async () => {
    const methods = await CheckoutRepo.methods(SHOP, SELLER);
    const shop = await CheckoutRepo.shop(SHOP);
    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-till", cashTendered: "5000" });
    const notes: string[] = [];
    const done = await submitSale({
      shopId: SHOP, userId: SELLER, locationId: LOCATION, shop, methods, cart: () => [lineFromRow(row, 2, "SALES")],
      record: (r) => SalesMutationsRepo.add(r), now: () => new Date(), isFirstSale: async () => false, onSaleMade: () => {},
      chime: () => {}, toast: (t) => notes.push(t), displays: () => {}, deliver: async () => false,
    });
    expect(notes).toEqual([]);
    expect(done).not.toBeNull();
    const all = (sql: string) => d.db.prepare(sql).all() as Record<string, unknown>[];
    expect(all("SELECT total_price, deposit FROM sales")).toEqual([{ total_price: 2300, deposit: 2300 }]);
    expect(all("SELECT amount, payment_method_id FROM transactions")).toEqual([{ amount: 2300, payment_method_id: "m-till" }]);
    expect(useAddSalesUiStore.getState().lastReceiptData).toMatchObject({
      shop_name: "Corner Shop", shop_address: "1 Road", currency: "₦", payments_breakdown: [{ name: "Till", amount: 2300 }], receipt_no: done!.receipt_no,
    });
  });

  it("what the opened sheet reads ahead is what the press checks: the press goes straight to the write", async () => {
    const methods = await CheckoutRepo.methods(SHOP, SELLER);
    const shop = await CheckoutRepo.shop(SHOP);
    const cart = [lineFromRow(row, 2, "SALES")];
    const deps = {
      shopId: SHOP, userId: SELLER, locationId: LOCATION, shop, methods, cart: () => cart,
      record: (r: SaleRequest) => SalesMutationsRepo.add(r), prepare: (r: SaleRequest) => SalesMutationsRepo.prepare(r),
      now: () => new Date(), isFirstSale: async () => false, onSaleMade: () => {}, chime: () => {}, toast: () => {}, displays: () => {}, deliver: async () => false,
    };
    // The first sale teaches the page the tables' columns.
    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-till", cashTendered: "" });
    await submitSale(deps);
    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-till", cashTendered: "" });
    await prepareSale(deps);
    useAddSalesUiStore.setState({ cashTendered: "3000" });
    const from = d.calls.length;
    expect(await submitSale(deps)).not.toBeNull();
    expect(d.calls.slice(from).map((c) => c.cmd)).toEqual(["execute_local_transaction"]);
    expect(d.db.prepare("SELECT COUNT(*) AS n FROM sales").get()).toEqual({ n: 2 });
  });
});

describe("the pay sheet while the sale saves", () => {
  const money = (n: number) => "₦" + n.toLocaleString("en-NG");
  it("reads the sale's own items, amount due and change from the press until the sheet closes, though the cart is emptied before", async () => {
    const methods = await CheckoutRepo.methods(SHOP, SELLER);
    const shop = await CheckoutRepo.shop(SHOP);
    item(d, "beans", "Beans", 700);
    stock(d, "beans", 10);
    ProductSelectorActions.addToCart(row, "SALES");
    ProductSelectorActions.addToCart({ ...row, id: "beans", name: "Beans" }, "SALES");
    const cart = () => cartLinesOf(useProductSelectorStore.getState().carts.SALES);
    // The sheet as the till draws it: its figures from the live cart.
    const sheet = () => {
      const lines = cart();
      const source = { methods, total: cartGrandTotal(lines, "none", null), discount: 0, lineCount: lines.filter((l) => l.selectedQty > 0).length,
        dueKey: "k", symbol: "₦", money, submit: () => {}, chooseCustomer: () => {} };
      const st = useAddSalesUiStore.getState();
      if (!st.isPaymentOpen) return "";
      return renderToStaticMarkup(createElement(PaySheetView, { source, st })).replace(/<[^>]+>/g, " ").replace(/\s+/g, " ");
    };
    useAddSalesUiStore.setState({ isPaymentOpen: true, selectedPaymentMethod: "m-till", cashTendered: "5000" });
    expect(sheet()).toMatch(/2 items .*Amount due ₦2,300 .*Change ₦2,700 .*Complete sale/);

    // The sheet as it reads during the write, and during the first-sale check, which reads the shop
    // database after the cart is emptied and before "Sale done" shows.
    const seen: string[] = [];
    const notes: string[] = [];
    const done = await submitSale({
      shopId: SHOP, userId: SELLER, locationId: LOCATION, shop, methods, cart,
      record: (r) => (seen.push(sheet()), SalesMutationsRepo.add(r)),
      isFirstSale: async () => (seen.push(sheet()), false),
      now: () => new Date(), onSaleMade: () => {}, chime: () => {}, toast: (t) => notes.push(t), displays: () => {}, deliver: async () => false,
    });
    expect(notes).toEqual([]);
    expect(done).not.toBeNull();
    expect(cart()).toEqual([]);
    expect(seen).toHaveLength(2);
    for (const s of seen) expect(s).toMatch(/2 items .*Amount due ₦2,300 .*Change ₦2,700 .*Saving…/);
    expect(sheet()).toBe(""); // closed once "Sale done" shows
  });
});

describe("payments taken before the cart shrank", () => {
  const rice = { ...row, price: 1075 };
  const deps = async (cart: () => ReturnType<typeof lineFromRow>[], notes: string[] = []) => ({
    shopId: SHOP, userId: SELLER, locationId: LOCATION, shop: await CheckoutRepo.shop(SHOP), methods: await CheckoutRepo.methods(SHOP, SELLER), cart,
    record: (r: SaleRequest) => SalesMutationsRepo.add(r), now: () => new Date(), isFirstSale: async () => false, onSaleMade: () => {},
    chime: () => {}, toast: (t: string) => notes.push(t), displays: () => {}, deliver: async () => false,
  });
  const all = (sql: string) => d.db.prepare(sql).all() as Record<string, unknown>[];

  it("a ₦1,500 transfer on ₦2,150, a unit taken off: refused until the transfer is removed, then recorded to the cent", async () => {
    let qty = 2;
    const dd = await deps(() => [lineFromRow(rice, qty, "SALES")]);
    const ctx = { methods: dd.methods, dueKey: "k" };
    const sheet = () => {
      const st = useAddSalesUiStore.getState();
      const summary = paySummaryOf(st, dd.methods, 1075 * qty);
      return paySheetView({ summary, methods: dd.methods, method: dd.methods.find((m) => m.id === st.selectedPaymentMethod) ?? null, text: st.cashTendered,
        payments: st.payments, customer: null, lineCount: 1, discount: 0, dueDay: null, savedDays: 14, capText: null, submitting: false, now: new Date(), money: (n) => "₦" + n.toLocaleString("en-NG") });
    };
    PayActions.open(ctx);
    PayActions.selectType(ctx, "bank_transfer");
    PayActions.setAmount("1500");
    expect(sheet().button).toMatchObject({ state: "part", label: "Add ₦1,500 payment" });
    PayActions.addPart(ctx, paySummaryOf(useAddSalesUiStore.getState(), dd.methods, 2150));
    PayActions.close();
    qty = 1;
    PayActions.open(ctx);
    const reopened = sheet();
    expect(reopened.paidLine).toBe("₦1,500 paid of ₦1,075");
    expect(reopened.status?.text).toBe("₦425 more than the total was paid by Zenith. Remove that payment and take what's left.");
    expect(reopened.button).toMatchObject({ state: "blocked", disabled: true });
    expect(await submitSale(dd)).toBeNull(); // Enter on the sheet all the same
    expect(all("SELECT id FROM sales")).toEqual([]);

    PayActions.removePayment(0);
    PayActions.selectType(ctx, "bank_transfer");
    expect(sheet().button).toMatchObject({ state: "complete", disabled: false });
    expect(await submitSale(dd)).not.toBeNull();
    expect(all("SELECT deposit, amount_due FROM sales")).toEqual([{ deposit: 1075, amount_due: 0 }]);
    expect(all("SELECT amount, payment_method_id FROM transactions")).toEqual([{ amount: 1075, payment_method_id: "m-zen" }]);
  });

  const cash = (amount: number) => ({ methodId: "m-till", methodTypeId: "t-cash", amount });
  const bank = (amount: number) => ({ methodId: "m-zen", methodTypeId: "t-bank", amount });
  it.each([
    ["cash surplus: given back as change, the deposit is the total", [cash(1500)], false, { deposit: 1075, amount_due: 0 }, [cash(1075)], 0, "₦425"],
    ["transfer and cash: the cash part goes back", [bank(1000), cash(500)], false, { deposit: 1075, amount_due: 0 }, [bank(1000), cash(75)], 0, "₦425"],
    ["exact by transfer", [bank(1075)], false, { deposit: 1075, amount_due: 0 }, [bank(1075)], 0, null],
    ["part by transfer, the rest on credit to a customer", [bank(500)], true, { deposit: 500, amount_due: 575 }, [bank(500)], 1, null],
    ["Later chosen, then the cash taken covers the smaller cart: no reminder", [cash(1500)], true, { deposit: 1075, amount_due: 0 }, [cash(1075)], 0, "₦425"],
  ] as const)("%s", async (_, payments, later, sale, kept, reminders, change) => {
    insert(d, "customers", { id: CUSTOMER, name: "Ada Obi", shop_id: SHOP, created_by: SELLER });
    useAddSalesUiStore.setState({
      isPaymentOpen: true, selectedPaymentMethod: "m-till", payments: [...payments], allowIncompletePayment: later,
      payLaterDate: later ? "2027-01-10" : null, selectedCustomer: later ? { id: CUSTOMER, name: "Ada Obi", owing_cap: null, outstanding: 0 } : null,
    });
    const notes: string[] = [];
    expect(await submitSale(await deps(() => [lineFromRow(rice, 1, "SALES")], notes))).not.toBeNull();
    expect(notes).toEqual([]);
    expect(all("SELECT deposit, amount_due FROM sales")).toEqual([sale]);
    expect(all("SELECT payment_method_id AS methodId, amount FROM transactions ORDER BY amount DESC")).toEqual(
      [...kept].sort((a, b) => b.amount - a.amount).map(({ methodId, amount }) => ({ methodId, amount })));
    expect(all("SELECT COUNT(*) AS n FROM reminders")).toEqual([{ n: reminders }]);
    expect(useSaleDoneStore.getState().note?.change ?? null).toBe(change);
  });
});

describe("the first sale", () => {
  const NOW = new Date("2026-12-13T12:00:00.000Z");
  const memory = (): KeyValue => {
    const m = new Map<string, string>();
    return { getItem: (k) => m.get(k) ?? null, setItem: (k, v) => void m.set(k, v), removeItem: (k) => void m.delete(k) };
  };
  const sale = (id: string, at: string) => insert(d, "sales", { id, shop_id: SHOP, customer_id: "c", sold_by: SELLER, sales_location_id: LOCATION, receipt_no: id, created_at: at, quantity: 1, total_price: 1, profit: 0 });
  const ask = (kv: KeyValue, seller = SELLER) => FirstSaleFlows.count(SHOP, seller, NOW, SQLite.getLocalStore().db, kv);

  it("only the owner's one sale in a young shop, and only once", async () => {
    d.db.prepare("UPDATE shops SET created_at = ? WHERE id = ?").run("2026-12-01T00:00:00.000Z", SHOP);
    sale("s-old", "2026-10-01T00:00:00.000Z"); // outside the 31 days
    sale("s-1", "2026-12-13T11:59:00.000Z");
    const kv = memory();
    expect(await ask(kv, "someone-else")).toBe(false);
    expect(await ask(kv)).toBe(true);
    expect(await ask(kv)).toBe(false); // the flag is set
    sale("s-2", "2026-12-13T11:59:30.000Z");
    expect(await ask(memory())).toBe(false);
    d.db.prepare("UPDATE shops SET created_at = ? WHERE id = ?").run("2026-11-01T00:00:00.000Z", SHOP);
    d.db.prepare("DELETE FROM sales WHERE id = 's-2'").run();
    expect(await ask(memory())).toBe(false); // a shop 42 days old
  });

  it("a seller who is not the owner is asked about the shop once, not after every sale", async () => {
    const kv = memory();
    const shopReads = () => d.calls.filter((c) => JSON.stringify(c.args).includes("FROM shops")).length;
    expect(await FirstSaleFlows.take(SHOP, "cashier-1", NOW, kv)).toBe(false);
    expect(await FirstSaleFlows.take(SHOP, "cashier-1", NOW, kv)).toBe(false);
    expect(await FirstSaleFlows.take(SHOP, "cashier-2", NOW, kv)).toBe(false);
    expect(shopReads()).toBe(1);
  });
});
