// What the suppliers screen puts on the page for a loaded list, rendered to markup.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, expect, it } from "vitest";
import { resetAllStores } from "../../src/state/resets";
import type { SupplierAccount } from "../../src/suppliers/SupplierAccountsRepo";
import { SuppliersView } from "../../src/suppliers/SuppliersScreen";
import { useSuppliersListStore } from "../../src/suppliers/suppliersStore";

afterEach(() => resetAllStores());

const row = (over: Partial<SupplierAccount>): SupplierAccount => ({
  id: "x", name: "", phone: "", email: "", address: "", isActive: true, isDefault: false, createdAt: null, owed: 0, spent30d: 0, purchases30d: 0, lastPurchaseAt: null, ...over,
});

it("labels the default supplier, shows what each is owed and offers the fixed filters", () => {
  const s = {
    ...useSuppliersListStore.getState(),
    rows: [
      row({ id: "g", name: "General supplier", isDefault: true }),
      row({ id: "a", name: "Adebayo Wholesale", owed: 300, phone: "0803" }),
      row({ id: "k", name: "Kano Grains", isActive: false }),
    ],
    summary: { total: 3, owingCount: 1, owedTotal: 300, spent30d: 0 },
  };
  const cells = [...renderToStaticMarkup(createElement(SuppliersView, { scope: { shopId: "shop", userId: "me" }, s, reload: () => {} })).matchAll(/<(td|option|h1|p)[^>]*>(.*?)<\/\1>/g)].map((m) => m[2]!.replace(/<[^>]+>/g, ""));
  expect(cells).toEqual(expect.arrayContaining(["Suppliers", "Who you buy from and what you owe them", "Any balance", "You owe", "All paid", "Any status", "Active", "Inactive"]));
  const status = (name: string) => cells[cells.indexOf(name) + 6];
  expect([status("General supplier"), status("Adebayo Wholesale"), status("Kano Grains")]).toEqual(["General supplier", "Active", "Inactive"]);
  expect(cells[cells.indexOf("Adebayo Wholesale") + 2]).toMatch(/300/);
});
