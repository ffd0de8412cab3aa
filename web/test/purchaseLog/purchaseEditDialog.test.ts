// The purchase's edit dialog as it opens, before the stock at its location has been read: no figure
// stands in for it.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { expect, it } from "vitest";
import { PurchaseChangeDialog } from "../../src/purchaseLog/PurchaseChangeDialogs";
import type { PurchaseDetail } from "../../src/purchaseLog/purchaseLogData";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/\s+/g, " ").trim();

it("shows no stock left until it has read it", () => {
  const detail = {
    purchase: { id: "pu1", invoice_no: "INV-1", created_at: "2026-12-01T10:00:00Z", total_cost: 5000, amount_paid: 5000, amount_due: 0, returned: 0, net_cost: 5000, location_id: "main" },
    supplier: null, buyer: null, location: "Main shop", returns: [], payments: [], reminder: null,
    lines: [{ id: "l1", inventory_id: "rice", option_id: null, quantity: 10, free_qty: 0, cost_price: 500, name: "Rice" }],
  } as PurchaseDetail;
  const html = renderToStaticMarkup(createElement(PurchaseChangeDialog, { shopId: "s", detail, kind: "edit", onClose: () => {}, onDone: () => {} }));
  expect(text(html)).toContain("Rice");
  expect(text(html)).toMatch(/500(\.00)? each/);
  expect(text(html)).not.toMatch(/left in stock/);
});
