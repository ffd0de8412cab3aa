// Sales recorded at a till through the checkout's own recording (the automation hook), paid whole into
// the seed's cash drawer, for roads that need a few sales before they look at what follows from them.
import assert from "node:assert/strict";
import { waitForCatalogue } from "./shopStock.mjs";

/** The seed's owner, two stocked products priced 500 or more, the cash drawer and the first location. */
export async function cashSaleSeed(double) {
  const seed = await double.control("GET", "seed");
  const owner = seed.users.find((u) => u.email === "owner@shop.test") ?? seed.users[0];
  const rows = async (table) => (await double.control("GET", `rows?table=${table}`)).rows;
  const [stock, prices, methods, locations] = await Promise.all(["stock_ledger", "item_pricing", "shop_payment_methods", "shop_locations"].map(rows));
  const stocked = prices.filter((p) => p.is_base === 1 && p.selling_price >= 500 && stock.some((s) => s.item_id === p.item_id && s.delta >= 5));
  const [price, other] = stocked;
  const cash = methods.find((m) => m.name === "Cash drawer");
  assert.ok(price && other && cash, "the seed has two stocked products and a cash drawer");
  return { seed, owner, price, other, cash, location: locations[0] };
}

/** Tills whose catalogue has been seen whole. */
const sellable = new WeakSet();

/**
 * Records one sale of `lines` ([pricing row, quantity] pairs) at the till; the hook's answer or { error }.
 * `customerId` sells to that customer; `tax` ({ rate, mode }) records every line with that tax, the
 * inclusive mode holding it in the price so that the total paid stays the same. The first sale at a
 * till waits for the till's whole catalogue: stock and the walk-in customer arrive after the products.
 */
export async function recordCashSale(till, { owner, cash, location }, lines, { customerId = null, tax = null } = {}) {
  if (!sellable.has(till)) {
    await waitForCatalogue(till, location.shop_id);
    sellable.add(till);
  }
  const total = lines.reduce((t, [p, q]) => t + p.selling_price * q, 0);
  return till.driver.executeScript(
    `return window.__brenvikAutomation.recordSale(arguments[0]).then((r) => r, (e) => ({ error: String(e && e.message || e) }));`,
    {
      p_user_id: owner.id, p_customer_id: customerId, p_location_id: location.id, p_subtotal: total, p_discount: 0, p_tax_amount: 0,
      p_deposit_amount: total, p_due_on: null,
      p_payments: [{ methodId: cash.id, methodTypeId: cash.type_id, amount: total }],
      p_sold_items: lines.map(([p, q]) => ({ p_item_id: p.item_id, p_quantity: q, p_total_price: p.selling_price * q,
        ...(tax ? { p_tax_rate: tax.rate, p_tax_mode_used: tax.mode } : { p_tax_mode_used: "none" }),
      })),
    },
  );
}
