// Screens with figures over a list, as they first show, before the figures have been read: the
// figures' line already stands ("—" for each figure), so the list does not move down under a click
// when they arrive.
import { createElement, type ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import { expect, it, vi } from "vitest";
import { ProductsScreen } from "../../src/catalogue/ProductsScreen";
import { SalesLogScreen } from "../../src/salesLog/SalesLogScreen";
import { TransactionsScreen } from "../../src/salesLog/TransactionsScreen";
import { SuppliersView } from "../../src/suppliers/SuppliersScreen";
import { useSuppliersListStore } from "../../src/suppliers/suppliersStore";

// A page renders on the server with each store's first state; the screens need a shop to show.
vi.mock("../../src/identity/shopStore", async (actual) => {
  const real = await actual<typeof import("../../src/identity/shopStore")>();
  const withShop = { ...real.useShopStore.getState(), shopId: "s1" };
  return { ...real, useShopStore: Object.assign((pick: (s: typeof withShop) => unknown) => pick(withShop), real.useShopStore) };
});

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/\s+/g, " ").trim();

it.each<[string, () => ReactElement, string, string]>([
  ["Products", () => createElement(ProductsScreen), "Total products: — Expiring soon: —", "catalogue-table"],
  ["Sales log", () => createElement(SalesLogScreen), "Revenue — Orders — Avg order value — Outstanding —", "<table"],
  ["Transactions", () => createElement(TransactionsScreen), "Total In — Total Out — Net —", "<table"],
  [
    "Suppliers",
    () => createElement(SuppliersView, { scope: { shopId: "s1", userId: "me" }, s: useSuppliersListStore.getState(), reload: () => {} }),
    "Suppliers — You owe — Spent (30d) —",
    "<table",
  ],
])("%s holds its figures' line, unread, above the list from the first paint", (_name, screen, figures, list) => {
  const html = renderToStaticMarkup(createElement(MemoryRouter, null, screen()));
  expect(text(html)).toContain(figures);
  const at = html.indexOf(list);
  if (at >= 0) expect(text(html.slice(0, at))).toContain(figures);
});
