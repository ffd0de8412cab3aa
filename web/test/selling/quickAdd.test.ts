// Quick add: the dialog's checks in their order, and saving through the product flow into the cart.
import { beforeEach, describe, expect, it } from "vitest";
import { resetAllStores } from "../../src/state/resets";
import { QUICK_ADD_SCAN_EVENTS, QuickAddActions, QuickAddRules, useQuickAddStore, type QuickAddProducts, type QuickAddValues } from "../../src/selling/quickAdd";

const f = (name: string, price: string, stock: string, barcode = "") => ({ name, price, stock, barcode });

describe("the dialog's checks", () => {
  it.each([
    [f("", "", ""), "Give it a name"],
    [f("  ", "100", "1"), "Give it a name"],
    [f("Soap", "", "1"), "Add a price"],
    [f("Soap", "12.345", "1"), "Add a price"],
    [f("Soap", "1,20", "1"), "Add a price"],
    [f("Soap", "-5", "1"), "Add a price"],
    [f("Soap", "1,200.50", "0"), "How many do you have?"],
    [f("Soap", "1200", "x"), "How many do you have?"],
    [f("Soap", "1200", "2.5"), "How many do you have?"],
    [f("Soap", "1200", "1,5"), "How many do you have?"],
    [f("Soap", "1200", "1,500"), null],
    [f("Soap", "1,200.50", "3"), null],
    [f("Soap", "0", "1"), null],
  ])("%o → %s", (fields, issue) => {
    expect(QuickAddRules.issue(fields)).toBe(issue);
  });

  it("turns the fields into the product's values and prefills from a scan or a search", () => {
    expect(QuickAddRules.toFormValues(f(" Soap ", "1,200.50", "3", " 123 "))).toEqual({ name: "Soap", sellingPrice: 1200.5, stock: 3, barcode: "123" });
    expect(QuickAddRules.toFormValues(f("Soap", "5", "1", "  ")).barcode).toBeNull();
    expect(QuickAddRules.prefill({ barcode: "2000000000015" })).toEqual(f("", "", "", "2000000000015"));
    expect(QuickAddRules.prefill({ search: "blue soap " })).toEqual(f("blue soap", "", "", ""));
  });
});

describe("saving", () => {
  let created: QuickAddValues[];
  let carted: Array<[string, string | null]>;
  let refusal: string | null;
  let fail: boolean;
  const products: QuickAddProducts = {
    check: async () => refusal,
    create: async (v) => {
      if (fail) throw new Error("disk full");
      created.push(v);
      return "new-id";
    },
    addToCart: async (id, barcode) => (carted.push([id, barcode]), true),
  };
  const state = () => useQuickAddStore.getState();

  beforeEach(() => {
    resetAllStores();
    created = [];
    carted = [];
    refusal = null;
    fail = false;
    QUICK_ADD_SCAN_EVENTS.notFound!("2000000000015");
  });

  it("an unknown scan opens the dialog; a complete form creates the product and puts one in the sale", async () => {
    expect(state()).toMatchObject({ isOpen: true, fields: { barcode: "2000000000015" } });
    expect(await QuickAddActions.save(products)).toBeNull();
    expect(state().error).toBe("Give it a name");
    QuickAddActions.setField("name", "Blue soap");
    QuickAddActions.setField("price", "450");
    QuickAddActions.setField("stock", "12");
    expect(await QuickAddActions.save(products)).toBe("Blue soap added");
    expect(created).toEqual([{ name: "Blue soap", sellingPrice: 450, stock: 12, barcode: "2000000000015" }]);
    expect(carted).toEqual([["new-id", "2000000000015"]]);
    expect(state().isOpen).toBe(false);
  });

  it("the product form's refusal and a failed creation keep the dialog open with the message", async () => {
    for (const [k, v] of [["name", "Soap"], ["price", "100"], ["stock", "1"]] as const) QuickAddActions.setField(k, v);
    refusal = "A product with this barcode already exists";
    expect(await QuickAddActions.save(products)).toBeNull();
    expect(state()).toMatchObject({ isOpen: true, isSaving: false, error: refusal });
    refusal = null;
    fail = true;
    expect(await QuickAddActions.save(products)).toBeNull();
    expect(state()).toMatchObject({ isOpen: true, isSaving: false, error: "Couldn't add the product. Try again." });
    expect(carted).toEqual([]);
  });
});
