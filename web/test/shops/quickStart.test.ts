// The shop picker that a person without a shop meets, rendered to text in each edition: the restaurant
// edition (built with VITE_BRENVIK_EDITION=cook) opens on its quick start, this program on the choice
// between creating and joining.
import * as ReactModule from "react";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

const text = (html: string) =>
  html
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .join(" | ")
    .replace(/&#x27;/g, "'");

// Rendered on the "server", a store's hook would read the state the store was made with; the picker is
// drawn here from the state the test gives it, as the page draws it.
const react = ((ReactModule as { default?: typeof ReactModule }).default ?? ReactModule) as { useSyncExternalStore: typeof ReactModule.useSyncExternalStore };
const serverSnapshot = react.useSyncExternalStore;
beforeAll(() => {
  react.useSyncExternalStore = ((subscribe, get) => serverSnapshot(subscribe, get, get)) as typeof serverSnapshot;
});
afterAll(() => {
  react.useSyncExternalStore = serverSnapshot;
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.resetModules();
});

/** The picker a signed-in person named `name` without a shop is shown, in the edition `edition` builds. */
async function pickerFor(edition: string | undefined, name: string | null) {
  vi.resetModules();
  if (edition !== undefined) vi.stubEnv("VITE_BRENVIK_EDITION", edition);
  const { firstPickerView } = await import("../../src/shops/brand");
  const { ShopSwitcherActions, useShopSwitcherStore } = await import("../../src/shops/shopsStore");
  const { useAuthStore } = await import("../../src/state/auth");
  const { ShopSwitcherSheet } = await import("../../src/shops/ShopSwitcherSheet");
  useAuthStore.setState({
    session: { access_token: "a", refresh_token: "", expires_at: 0, token_type: "Bearer", user: { id: "u1", email: "ada@shop.test", user_metadata: name ? { email: "ada@shop.test", full_name: name } : { email: "ada@shop.test" } } } as never,
  });
  // What the dashboard does for a person the server lists no shop for (the list itself is not awaited here).
  ShopSwitcherActions.reload = async () => {};
  ShopSwitcherActions.open(firstPickerView());
  const html = renderToStaticMarkup(createElement(ShopSwitcherSheet));
  return { view: useShopSwitcherStore.getState().view, html, shown: text(html) };
}

describe("the picker for a person without a shop", () => {
  it("in the restaurant edition opens on the quick start: a greeting, the name alone, a note for later and a way to join", async () => {
    const { view, shown, html } = await pickerFor("cook", "Ada Obi");
    expect(view).toBe("createShop");
    expect(shown).toBe(
      "Welcome, Ada Obi | Let's set up your restaurant | Restaurant name | Other details can be added later | Join with an invite | Sign out | Open my restaurant",
    );
    expect(html).toContain('placeholder="e.g. Iya Basira Kitchen"');
  });

  it("in the restaurant edition without a name on the account, welcomes by the edition's name", async () => {
    expect((await pickerFor("cook", null)).shown).toMatch(/^Welcome to Brenvik Cook \| Let's set up your restaurant \| /);
  });

  it("in this program opens on the choice between creating and joining", async () => {
    const { view, shown } = await pickerFor(undefined, "Ada Obi");
    expect(view).toBe("entry");
    expect(shown).toBe("Welcome to Brenvik | Create your shop or join an existing one | Create a Shop | Set up your own workspace | Join an existing shop | Sign out");
  });
});

// The name's checks name the field as the edition labels it, under the field and in the full form.
describe("the shop name's checks in each edition", () => {
  it.each([
    ["cook", "Restaurant name", "Restaurant name is required", "Restaurant name can be at most 120 characters"],
    [undefined, "Shop Name", "Shop name is required", "Shop name can be at most 120 characters"],
  ])("edition %s", async (edition, label, empty, tooLong) => {
    vi.resetModules();
    if (edition !== undefined) vi.stubEnv("VITE_BRENVIK_EDITION", edition);
    const { checkShopForm, emptyShopForm } = await import("../../src/shops/shopFormRules");
    const { APP_BRAND } = await import("../../src/shops/brand");
    const { QuickStartView } = await import("../../src/shops/ShopSwitcherSheet");
    const error = checkShopForm({ ...emptyShopForm(), name: "  " }).name ?? null;
    expect(error).toBe(empty);
    expect(checkShopForm({ ...emptyShopForm(), name: "x".repeat(121) }).name).toBe(tooLong);
    const nop = () => {};
    const shown = text(renderToStaticMarkup(createElement(QuickStartView, { brand: APP_BRAND, personName: null, name: "", error, saving: false, onName: nop, onCreate: nop, onInvites: nop, onSignOut: nop })));
    expect(shown).toContain(`${label} | ${empty}`);
  });
});

// The shop form's heading and its toasts, and the switcher around it, say what the edition calls a shop.
describe("the shop form's texts in each edition", () => {
  it.each([
    ["cook", "Restaurant name", "New restaurant", "Edit restaurant", "Restaurant created! Welcome to Brenvik Cook.", "Restaurant updated successfully.", "Restaurants", "Create restaurant", "Edit restaurant"],
    [undefined, "Shop Name", "New shop", "Edit shop", "Shop created! Welcome to Brenvik.", "Shop updated successfully.", "Shops", "Create shop", "Edit shop"],
  ])("edition %s", async (edition, label, newTitle, editTitle, created, updated, sheet, create, edit) => {
    vi.resetModules();
    if (edition !== undefined) vi.stubEnv("VITE_BRENVIK_EDITION", edition);
    const { SHOP_FORM_COPY } = await import("../../src/shops/shopFormRules");
    const { SHOPS_COPY } = await import("../../src/shops/shopsRepo");
    const { APP_BRAND } = await import("../../src/shops/brand");
    expect([APP_BRAND.shop.nameLabel, SHOP_FORM_COPY.newTitle, SHOP_FORM_COPY.editTitle, SHOP_FORM_COPY.created, SHOP_FORM_COPY.updated]).toEqual([label, newTitle, editTitle, created, updated]);
    expect([SHOPS_COPY.title, SHOPS_COPY.create, SHOPS_COPY.edit]).toEqual([sheet, create, edit]);
  });
});
