import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { DEFAULT_RECEIPT_CONFIG } from "../../src/printing/receiptPrintDoc";
import { ReceiptPreview } from "../../src/receiptDesigner/ReceiptPreview";
import { initialReceiptForm, shopInitials, type ReceiptForm } from "../../src/receiptDesigner/receiptForm";

const texts = { receipt_footer: "Come again", sellers_note: "Note", returns_and_warranty: "7 days", default_receipt_method: "thermal" };

describe("the form a shop's settings open the designer with", () => {
  it.each<[string, Record<string, unknown> | null, Partial<ReceiptForm>]>([
    ["a parsed object, kept with the defaults under it", { ...texts, receipt_config: { show_qr_code: false, paper_width: "58mm" } },
      { config: { ...DEFAULT_RECEIPT_CONFIG, show_qr_code: false, paper_width: "58mm" }, receipt_footer: "Come again", default_receipt_method: "thermal" }],
    ["JSON text", { ...texts, receipt_config: '{"show_cashier_name":true,"show_logo":false}' },
      { config: { ...DEFAULT_RECEIPT_CONFIG, show_cashier_name: true, show_logo: false }, sellers_note: "Note", returns_and_warranty: "7 days" }],
    ["text that is not JSON", { ...texts, receipt_config: "{show_logo: no" }, { config: DEFAULT_RECEIPT_CONFIG }],
    ["a JSON list", { receipt_config: "[1,2]" }, { config: DEFAULT_RECEIPT_CONFIG }],
    ["no config and no texts", { receipt_config: null, default_receipt_method: "email" },
      { config: DEFAULT_RECEIPT_CONFIG, receipt_footer: "", sellers_note: "", returns_and_warranty: "", default_receipt_method: null }],
    ["no settings at all", null,
      { config: DEFAULT_RECEIPT_CONFIG, receipt_footer: "Thank you for shopping with us!", sellers_note: "", returns_and_warranty: "", default_receipt_method: null }],
  ])("%s", (_name, settings, expected) => {
    expect(initialReceiptForm(settings)).toMatchObject(expected);
  });
});

describe("the preview", () => {
  const shop = { name: "Mama Tee Provisions Store", address: "12 Allen Avenue, Ikeja", phone: "0803 000 0000", email: "hello@mamatee.test", logoKey: null };
  const draw = (patch: Partial<ReceiptForm["config"]>, form: Partial<ReceiptForm> = {}) =>
    renderToStaticMarkup(createElement(ReceiptPreview, { form: { ...initialReceiptForm({}), ...form, config: { ...DEFAULT_RECEIPT_CONFIG, ...patch } }, shop, currency: "₦" }));

  it("is 220 px wide on 58 mm paper and 300 px otherwise", () => {
    expect(draw({ paper_width: "58mm" })).toContain('style="width:220px"');
    expect(draw({ paper_width: "80mm" })).toContain('style="width:300px"');
    expect(draw({ paper_width: "110mm" })).toContain('style="width:300px"');
  });

  it("shows the shop's heading and only the switched-on rows, with the form's texts or the sample's", () => {
    const all = draw({ show_cashier_name: true, show_qr_code: true }, { sellers_note: "Our own note", returns_and_warranty: "" });
    for (const t of ["MS", shop.name, shop.address, shop.phone, shop.email, "Cashier", "Receipt #", "UNIT", "Discount", "Our own note", "Items can be returned", "QR code", "Powered by Brenvik", "PAID"]) {
      expect(all).toContain(t);
    }
    const bare = draw({ show_logo: false, show_cashier_name: false, show_unit_price: false, show_discount_line: false, show_qr_code: false, show_returns_and_warranty: false, show_transaction_id: false });
    for (const t of ["MS</div>", "Cashier", "Receipt #", "UNIT", "Discount", "QR code", "Items can be returned"]) expect(bare).not.toContain(t);
    expect(bare).toContain("We appreciate your business!");
  });

  it.each([["Mama Tee Provisions Store", "MS"], ["  adebayo  ", "AD"], ["X", "X"], ["", ""]])("initials of %j are %j", (name, initials) => {
    expect(shopInitials(name)).toBe(initials);
  });
});
