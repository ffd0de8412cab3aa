// The customer and supplier pickers and forms share one picker and one form; each keeps its own
// texts, fields and controls.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { CustomerFormDialog } from "../../src/customers/CustomerFormDialog";
import { CustomerPicker } from "../../src/customers/CustomerPicker";
import { SupplierFormDialog } from "../../src/suppliers/SupplierFormDialog";
import { SupplierPicker } from "../../src/suppliers/SupplierPicker";

const none = () => {};
const html = (el: Parameters<typeof renderToStaticMarkup>[0]) => renderToStaticMarkup(el);
const SUPPLIER = { name: "Ife Foods", phone: "0809", email: null, address: "Lagos", isActive: false };

describe("each picker keeps its own texts", () => {
  it.each([
    ["supplier", html(createElement(SupplierPicker, { onPick: none, onClose: none })), ["Select Supplier", 'aria-label="Search suppliers"', "Search by name or phone…", "New supplier"]],
    ["customer", html(createElement(CustomerPicker)), ["Choose customer", 'aria-label="Search customers"', 'placeholder="Search customers"', "New customer"]],
  ])("%s", (_l, out, texts) => {
    for (const t of texts) expect(out).toContain(t);
  });
});

describe("each form keeps its own fields", () => {
  it("the supplier form: its fields, typed as before, and the switch only for a supplier other than the default one", () => {
    const add = html(createElement(SupplierFormDialog, { onSave: async () => true, onClose: none }));
    expect(add).toContain("New supplier");
    expect(add).toContain('type="tel"');
    expect(add).not.toContain("Offer when restocking");
    const edit = html(createElement(SupplierFormDialog, { start: { ...SUPPLIER, isDefault: false }, onSave: async () => true, onClose: none }));
    expect(edit).toMatch(/Edit supplier[\s\S]*value="Ife Foods"[\s\S]*value="Lagos"[\s\S]*Offer when restocking/);
    expect(edit).not.toMatch(/role="switch"[^>]*checked/);
    expect(html(createElement(SupplierFormDialog, { start: { ...SUPPLIER, isDefault: true }, onSave: async () => true, onClose: none }))).not.toContain("Offer when restocking");
  });

  it("the customer form: a multi-line address and decimal figures, a blank owing cap for none", () => {
    const start = { name: "Bola", phone: null, email: null, address_details: "Yaba", default_discount: 5, owing_cap: null };
    const edit = html(createElement(CustomerFormDialog, { start, onSave: async () => true, onClose: none }));
    expect(edit).toMatch(/Edit customer[\s\S]*Full name[\s\S]*<textarea[^>]*>Yaba<\/textarea>[\s\S]*Default discount \(%\)<input type="text" inputMode="decimal"[^>]*value="5"[\s\S]*Owing cap \(blank for no limit\)<input type="text" inputMode="decimal"[^>]*value=""/);
    expect(html(createElement(CustomerFormDialog, { onSave: async () => true, onClose: none }))).toContain("Add customer");
  });
});
