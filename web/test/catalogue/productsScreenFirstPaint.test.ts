// The products screen as it first shows, before its key figures have been read: the figures' line
// already stands, so the list does not move down under a click when they arrive.
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import { expect, it, vi } from "vitest";
import { ProductsScreen } from "../../src/catalogue/ProductsScreen";

// A page renders on the server with each store's first state; the screen needs a shop to show.
vi.mock("../../src/identity/shopStore", async (actual) => {
  const real = await actual<typeof import("../../src/identity/shopStore")>();
  const withShop = { ...real.useShopStore.getState(), shopId: "s1" };
  return { ...real, useShopStore: Object.assign((pick: (s: typeof withShop) => unknown) => pick(withShop), real.useShopStore) };
});

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/\s+/g, " ").trim();

it("holds the key figures' line, unread, above the list from the first paint", () => {
  const html = renderToStaticMarkup(createElement(MemoryRouter, null, createElement(ProductsScreen)));
  expect(text(html)).toContain("Total products: — Expiring soon: —");
  expect(html.indexOf('aria-label="Key figures"')).toBeLessThan(html.indexOf("catalogue-table"));
  expect(html).toMatch(/<button[^>]*disabled[^>]*>Expiring soon: —<\/button>/);
});
