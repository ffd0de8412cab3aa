// A recorded sale's receipt read back: from the till's database, else from the backend double holding
// the same rows; both must give the same data.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ApiClient } from "../../src/api/client";
import { setBridgeForTests } from "../../src/native/bridge";
import { ReceiptDataRepo, toReprint, type ReceiptData } from "../../src/selling/receiptData";
import { control, seedId, startBackend, type DevServer } from "../support/backend";
import { bootedDouble } from "../support/boot";
import { memoryStorage } from "../support/storage";

let dev: DevServer;
let shop: string;
let owner: string;
let token: string;

type Rows = Array<[string, Record<string, unknown>]>;

/**
 * One sale: a line with a free unit and a two-line note, a variant line on a tier, a line of a product
 * that is gone, a fully free line, and lines that must not show (no quantity, deleted). Paid by card and
 * transfer; a cash payment was refunded in full, so cash nets to nothing.
 */
function saleRows(saleId: string): Rows {
  const t = (n: number) => `2026-12-12T14:0${n}:00.000Z`;
  const line = (id: string, created: number, row: Record<string, unknown>) =>
    ["sold_items", { id: `${saleId}-${id}`, sales_id: saleId, shop_id: shop, created_by: owner, total_profit: 0, created_at: t(created), ...row }] as [string, Record<string, unknown>];
  const pay = (id: string, created: number, method: string, type: string, amount: number) =>
    ["transactions", { id: `${saleId}-${id}`, shop_id: shop, type, payment_method_id: methods[method], payment_method_type_id: "x", sales_id: saleId, amount, created_by: owner, created_at: t(created) }] as [string, Record<string, unknown>];
  return [
    ["customers", { id: "cust-1", shop_id: shop, name: "Ada <Obi> & Sons", email: "ada@example.test", created_by: owner }],
    ["inventory", { id: "p-rice", shop_id: shop, name: "Rice 5kg", created_by: owner }],
    ["inventory", { id: "p-soap", shop_id: shop, name: "Soap", created_by: owner }],
    ["item_options", { id: "v-six", shop_id: shop, item_id: "p-soap", name: "6-pack" }],
    line("l1", 1, { item_id: "p-rice", quantity: 3, free_qty: 1, total_price: 1000, line_note: "gift wrap\n\n  fragile  " }),
    line("l0", 1, { item_id: "p-soap", option_id: "v-six", quantity: 2, total_price: 3000, tax_rate: 7.5, tax_mode_used: "exclusive", pricing_name: "Pack", pricing_multiplier: 6 }),
    line("l3", 2, { item_id: "p-gone", item_details: "Old stock", quantity: 1, total_price: 250.005 }),
    line("l4", 2, { item_id: "p-rice", quantity: 0, total_price: 0 }),
    line("l5", 2, { item_id: "p-rice", quantity: 1, total_price: 900, deleted_at: t(3) }),
    line("l6", 3, { item_id: "p-rice", quantity: 2, free_qty: 2, total_price: 0 }),
    pay("t1", 1, "CASH", "sale", 2000),
    pay("t2", 2, "CARD", "sale", 2500),
    pay("t3", 3, "CASH", "sale_refund", 2000),
    pay("t4", 4, "BANK", "sale", 300),
    pay("t5", 4, "BANK", "expense", 999),
    ["sales", { id: saleId, shop_id: shop, receipt_no: "R-0001", customer_id: "cust-1", sold_by: owner, quantity: 8, total_price: 4250, discount: 250, tax_amount: 210, grand_total: 4210, deposit: 2800, amount_due: 1410, profit: 0, created_at: "2026-12-12 14:05:00" }],
  ];
}

const expected = (): ReceiptData => ({
  receipt_no: "R-0001",
  date: "2026-12-12 14:05:00",
  customer_name: "Ada <Obi> & Sons",
  customer_email: "ada@example.test",
  // The seller's name, and the methods that still hold money once the cash refund is taken off.
  cashier_name: "Amara Okafor",
  payment_method: "Card terminal, Shop bank account",
  subtotal: 4250,
  discount: 250,
  tax: 210,
  deposit: 2800,
  total: 4210,
  amount_due: 1410,
  currency: "NGN",
  shop_name: "Corner Shop",
  shop_address: "12 Market Road",
  shop_phone: "+2348000000000",
  shop_email: "hello@shop.test",
  sellers_note: "See you soon",
  returns_and_warranty: null,
  show_returns_and_warranty: false,
  items: [
    { name: "Soap - 6-pack", quantity: 2, free_qty: 0, price: 1500, total: 3000, tax_rate: 7.5, tax_mode_used: "exclusive", pricing_name: "Pack", pricing_multiplier: 6, line_note: null },
    { name: "Rice 5kg", quantity: 3, free_qty: 1, price: 500, total: 1000, tax_rate: 0, tax_mode_used: "inclusive", pricing_name: null, pricing_multiplier: null, line_note: "gift wrap\n\n  fragile  " },
    { name: "Old stock", quantity: 1, free_qty: 0, price: 250.01, total: 250.005, tax_rate: 0, tax_mode_used: "inclusive", pricing_name: null, pricing_multiplier: null, line_note: null },
    { name: "Rice 5kg", quantity: 2, free_qty: 2, price: 0, total: 0, tax_rate: 0, tax_mode_used: "inclusive", pricing_name: null, pricing_multiplier: null, line_note: null },
  ],
  payments: [
    { name: "Card terminal", amount: 2500 },
    { name: "Shop bank account", amount: 300 },
  ],
});

let methods: Record<string, string>;

beforeAll(async () => {
  dev = await startBackend();
  shop = await seedId("shop:main");
  owner = await seedId("user:owner");
  methods = { CASH: await seedId("pm:cash"), CARD: await seedId("pm:card"), BANK: await seedId("pm:bank") };
  token = (await control(dev, "POST", "/dev-sign-in", {})).access_token;
  memoryStorage();
  ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
});
afterAll(async () => {
  await dev?.close();
});


describe("receipt data of a recorded sale", () => {
  it("reads the same data on the till and from the backend, else null; a failure names the read and its cause", async () => {
    const settingsId = await seedId("settings:main");
    const d = await bootedDouble();
    try {
      ApiClient.configure({ baseUrl: dev.url, getAccessToken: async () => token });
      const ins = (table: string, row: Record<string, unknown>) =>
        d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
      ins("shops", { id: shop, name: "Corner Shop", address: "12 Market Road", phone: "+2348000000000", email: "hello@shop.test", owner_id: owner, public_id: "corner-shop" });
      ins("users", { id: owner, full_name: "Amara Okafor", email: "owner@shop.test" });
      ins("shop_settings", { id: settingsId, shop_id: shop, currency: "NGN", sellers_note: "See you soon", show_returns_and_warranty: 0 });
      for (const m of ["cash", "card", "bank"]) {
        const name = { cash: "Cash drawer", card: "Card terminal", bank: "Shop bank account" }[m];
        ins("shop_payment_methods", { id: await seedId("pm:" + m), shop_id: shop, type_id: "x", name });
      }
      for (const [table, row] of saleRows("sale-1")) ins(table, row);

      // On the till, from its own database.
      expect(await ReceiptDataRepo.pull(shop, "sale-1")).toEqual(expected());

      // Not on the till: the backend's copy of the same rows answers.
      await control(dev, "POST", "/changes", {
        shop_id: shop,
        changes: [
          { table: "shop_settings", row: { id: settingsId, shop_id: shop, sellers_note: "See you soon" } },
          ...saleRows("sale-2").map(([table, row]) => ({ table, row })),
        ],
      });
      expect(await ReceiptDataRepo.pull(shop, "sale-2")).toEqual(expected());
      expect(await ReceiptDataRepo.pull(shop, "sale-none")).toBeNull();

      // A seller's note is left out when the shop turned its description off.
      d.db.prepare("UPDATE shop_settings SET shop_description_on_receipt = 0").run();
      expect((await ReceiptDataRepo.pull(shop, "sale-1"))?.sellers_note).toBeNull();

      d.db.exec("DROP TABLE sold_items");
      await expect(ReceiptDataRepo.pull(shop, "sale-1")).rejects.toMatchObject({ code: "DB_ERROR", message: "Failed to get receipt data." });
    } finally {
      d.close();
    }

    setBridgeForTests(null);
    await control(dev, "POST", "/faults", { route: "rest", status: 500, message: "database down", times: 1 });
    await expect(ReceiptDataRepo.pull(shop, "sale-2")).rejects.toMatchObject({ code: "DB_ERROR", message: "Failed to get receipt data." });
  });

  it("a reprint shows per-method rows only when they add up to what was paid", () => {
    const data = { ...expected(), amount_due: -5 };
    expect(toReprint(data)).toMatchObject({ currency: "₦", amount_due: 0, payments_breakdown: data.payments });
    expect(toReprint({ ...data, deposit: 2900 }).payments_breakdown).toBeNull();
    expect(toReprint({ ...data, deposit: 2800.01 }).payments_breakdown).toEqual(data.payments);
    expect(toReprint({ ...data, payments: [], deposit: 0 }).payments_breakdown).toBeNull();
    expect(toReprint({ ...data, currency: "XQZ" }).currency).toBe("XQZ");
  });
});
