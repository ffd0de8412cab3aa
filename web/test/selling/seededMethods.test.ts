// The double's demo shop as the till reads it: every seeded account of the owner is offered on the pay
// sheet under its type's button, the card terminal under "Card".
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import { seedId } from "../support/backend";
import { loadDemoShop } from "../support/localSeed";
import type { NativeDouble } from "../support/nativeDouble";
import { SalesPay, TYPE_LABELS } from "../../src/selling/checkoutPay";
import { CheckoutRepo } from "../../src/selling/checkoutRepo";

let d: NativeDouble;
beforeEach(async () => {
  d = await bootedDouble();
  await loadDemoShop(d, ["payment_method_types", "shop_payment_methods", "member_payment_methods"]);
});
afterEach(() => d.close());

describe("the demo shop's accounts at the till", () => {
  it("offers Cash, Transfer and Card; Card takes the seeded card terminal, shown by its terminal id", async () => {
    const methods = await CheckoutRepo.methods(await seedId("shop:main"), await seedId("user:owner"));
    expect(SalesPay.typesOf(methods).map((t) => TYPE_LABELS[t])).toEqual(["Cash", "Transfer", "Card"]);
    const card = SalesPay.defaultMethod(methods, "card_pos");
    expect(card && [card.name, SalesPay.accountDetail(card)]).toEqual(["Card terminal", "TERM-0001"]);
  });
});
