// The checklist's counts from the till's database, the hidden flag per shop, and the first sale:
// celebrated once, and not lost when the overview was looked at before any sale was made.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { bootedDouble } from "../support/boot";
import type { NativeDouble } from "../support/nativeDouble";
import { SetupChecklistActions, useSetupChecklistStore } from "../../src/shopSetup/setupChecklistStore";

let d: NativeDouble;
const ins = (table: string, row: Record<string, unknown>) =>
  d.db.prepare(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.keys(row).map(() => "?").join(", ")})`).run(...Object.values(row));
const sale = (id: string, daysAgo = 0) =>
  ins("sales", { id, shop_id: "s1", quantity: 1, total_price: 10, profit: 1, sold_by: "boss", customer_id: "c", receipt_no: id, created_at: new Date(Date.now() - daysAgo * 86_400_000).toISOString() });

beforeEach(async () => {
  d = await bootedDouble();
  useSetupChecklistStore.setState({ shopId: null, counts: null, hidden: false, hiddenLoaded: false, celebrate: false });
});
afterEach(() => d.close());

describe("the checklist's state", () => {
  it("counts active products, the shop's methods and its members; hiding is kept per shop", async () => {
    ins("inventory", { id: "p1", name: "Rice", shop_id: "s1", created_by: "boss" });
    ins("inventory", { id: "p2", name: "Old", shop_id: "s1", created_by: "boss", is_active: 0 });
    ins("shop_payment_methods", { id: "cash", shop_id: "s1", type_id: "t", name: "Cash" });
    ins("shop_payment_methods", { id: "bank", shop_id: "s1", type_id: "t", name: "Bank" });
    ins("shop_members", { id: "m1", shop_id: "s1", user_id: "boss" });
    await SetupChecklistActions.enter("s1");
    await SetupChecklistActions.loadCounts("s1");
    expect(useSetupChecklistStore.getState().counts).toEqual({ products: 1, paymentMethods: 2, members: 1, printer: false });

    await SetupChecklistActions.hide("s1");
    await SetupChecklistActions.enter("s2");
    expect(useSetupChecklistStore.getState()).toMatchObject({ shopId: "s2", hidden: false, hiddenLoaded: true, counts: null });
    await SetupChecklistActions.enter("s1");
    expect(useSetupChecklistStore.getState()).toMatchObject({ shopId: "s1", hidden: true });
  });
});

describe("the first sale", () => {
  it("is celebrated when it comes after a look that found none, and only once", async () => {
    await SetupChecklistActions.enter("s1");
    await SetupChecklistActions.checkFirstSale("s1");
    expect(useSetupChecklistStore.getState().celebrate).toBe(false);

    sale("first");
    await SetupChecklistActions.checkFirstSale("s1");
    expect(useSetupChecklistStore.getState().celebrate).toBe(true);

    SetupChecklistActions.dismissCelebration();
    await SetupChecklistActions.checkFirstSale("s1");
    expect(useSetupChecklistStore.getState().celebrate).toBe(false);
  });

  it("is not celebrated for a shop that already had sales", async () => {
    sale("a", 3);
    sale("b", 1);
    await SetupChecklistActions.enter("s1");
    await SetupChecklistActions.checkFirstSale("s1");
    expect(useSetupChecklistStore.getState().celebrate).toBe(false);
  });
});
