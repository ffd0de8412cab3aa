// The page catalogue: every dashboard section with its menu label and title, and the heading each
// section's screen shows, which is the catalogue's title unless the screen's own texts name another.
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { createElement, type ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter } from "react-router";
import ownHeadings from "./sectionHeadings.json";

// A server render reads each store's initial state; here it reads the current one, so a screen renders
// as it does once a shop is open rather than as its empty first frame.
vi.mock("zustand", async (original) => {
  const z = await original<typeof import("zustand")>();
  type Init = import("zustand").StateCreator<unknown>;
  const make = (init: Init) => {
    const api = z.createStore(init);
    api.getInitialState = api.getState;
    const hook = (selector?: (s: unknown) => unknown) => z.useStore(api, selector as never);
    return Object.assign(hook, api);
  };
  const create = (init?: Init): unknown => (init === undefined ? make : make(init));
  return { ...z, create };
});

const { SECTIONS } = await import("../../src/app/navigation");
const { SECTION_SCREENS } = await import("../../src/app/SectionGate");
const { OverviewScreen } = await import("../../src/home/OverviewScreen");
const { useShopStore } = await import("../../src/identity/shopStore");
const { useAuthStore } = await import("../../src/state/auth");
const { usePrinterScreenStore } = await import("../../src/printing/printerScreenStore");
const { useCreateProductStore } = await import("../../src/productPage/createProductStore");

type Row = [id: string, label: string | null, title: string];

/** The side menu in order, then the sections reached from a hub, a button or a link. */
const CATALOGUE: Row[] = [
  ["overview", "Overview", "Overview"],
  ["sales", "Sales", "Sales"],
  ["salesLogs", "Sales log", "Sales log"],
  ["salesRefunds", "Sales refunds", "Sales Refunds"],
  ["orders", "Online orders", "Orders"],
  ["orderHistory", "Order history", "Order History"],
  ["reviews", "Reviews", "Reviews"],
  ["customers", "Customers", "Customers"],
  ["products", "Products", "Products"],
  ["createProduct", "Create product", "Create Product"],
  ["categories", "Categories", "Categories"],
  ["brands", "Brands", "Brands"],
  ["campaigns", "Campaigns", "Campaigns"],
  ["offers", "Order offers", "Order offers"],
  ["stockCount", "Count stock", "Count Stock"],
  ["labels", "Labels", "Labels"],
  ["stockRemovals", "Stock removals", "Stock Removals"],
  ["imports", "Import", "Import"],
  ["transfers", "Transfers", "Transfers"],
  ["transferLogs", "Transfer log", "Transfer Log"],
  ["purchases", "Purchases", "Purchases"],
  ["purchaseLogs", "Purchase log", "Purchase Log"],
  ["restockPlan", "Restock plan", "Restock Plan"],
  ["purchaseReturns", "Stock returns", "Stock Returns"],
  ["suppliers", "Suppliers", "Suppliers"],
  ["analytics", "Analytics", "Analytics"],
  ["productPerformance", "Product performance", "Product Performance"],
  ["onlineInsights", "Online insights", "Online insights"],
  ["taxReport", "Tax report", "Tax Report"],
  ["transactions", "Transactions", "Transactions"],
  ["expenses", "Expenses", "Expenses"],
  ["wallet", "Wallet", "Wallet"],
  ["staff", "Staff", "Staff"],
  ["permissions", "Permissions", "Permissions"],
  ["staffActivity", "Activity", "Staff activity"],
  ["settings", "Settings", "Settings"],
  ["payments", "Payments", "Payments"],
  ["onlineStore", "Online store", "Storefront"],
  ["account", "Account", "Account"],
  ["editProduct", null, "Edit Product"],
  ["reports", null, "Reports"],
  ["receiptDesigner", null, "Receipt Designer"],
  ["taxSettings", null, "Tax Settings"],
  ["currencySettings", null, "Currency"],
  ["pricingSettings", null, "Pricing"],
  ["cashSettings", null, "Cash shortage alert"],
  ["tillApprovals", null, "Removing items"],
  ["orderEmails", null, "Order emails"],
  ["priceCheckerSettings", null, "Price checker"],
  ["shopHours", null, "Shop Hours"],
  ["staffAccess", null, "Staff Access"],
  ["trustedDevices", null, "Trusted Devices"],
  ["storage", null, "Storage"],
  ["customerDisplay", null, "Customer Display"],
  ["printerSetup", null, "Printer"],
  // Past requests, opened from the requests panel of the header (the panel itself is no section).
  ["askHistory", null, "Past requests"],
  ["ownership", null, "Shops and account"],
  ["deleteShop", null, "Delete shop"],
  ["shopHandover", null, "Hand over shop"],
  ["deleteAccount", null, "Delete account"],
];

/**
 * Screens whose own texts give their heading; every other screen is headed by its catalogue title. The
 * role roads read the same table to know where a click landed.
 */
const OWN_HEADINGS: Readonly<Record<string, string>> = ownHeadings;

const ENTITIES: Record<string, string> = { "&amp;": "&", "&#x27;": "'", "&quot;": '"', "&lt;": "<", "&gt;": ">" };

function headingOf(screen: ReactNode, address: string): string | null {
  const html = renderToStaticMarkup(createElement(MemoryRouter, { initialEntries: [address] }, screen));
  const h1 = /<h1[^>]*>(.*?)<\/h1>/s.exec(html)?.[1];
  return h1 === undefined ? null : h1.replace(/<[^>]+>/g, "").replace(/&[#\w]+;/g, (e) => ENTITIES[e] ?? e).trim();
}

function screenOf(id: string): ReactNode {
  if (id === "overview") return createElement(OverviewScreen);
  const screen = SECTION_SCREENS[id];
  if (!screen) throw new Error(`${id} has no screen`);
  return screen({ back() {}, open() {} });
}

describe("the page catalogue", () => {
  beforeAll(() => {
    useShopStore.getState().setShop({ id: "s1", name: "Corner Shop", owner_id: "u1" });
    const user = { id: "u1", email: "ada@shop.test", user_metadata: { email: "ada@shop.test" }, app_metadata: {}, aud: "authenticated" as const, created_at: "" as const };
    useAuthStore.setState({ authLoaded: true, syncLoaded: true, hasSession: true, session: { access_token: "a", refresh_token: "r", expires_at: 4e9, token_type: "Bearer", user } });
    usePrinterScreenStore.setState({ loaded: true });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("holds every section with its menu label and title, in menu order", () => {
    expect([...SECTIONS.values()].map((s): Row => [s.id, s.label ?? null, s.title])).toEqual(CATALOGUE);
  });

  it.each(CATALOGUE)("%s is headed by its title", (id, _label, title) => {
    // The till and the purchase screen size themselves to the window on their first frame.
    vi.stubGlobal("window", { innerWidth: 1280, addEventListener() {}, removeEventListener() {} });
    useCreateProductStore.setState({ mode: id === "editProduct" ? "edit" : "create", duplicateOf: null });
    expect(headingOf(screenOf(id), `/dashboard?tab=${id}`)).toBe(OWN_HEADINGS[id] ?? title);
  });

  it("names a copy of a product on the create page by the create page's title", () => {
    useCreateProductStore.setState({ mode: "create", duplicateOf: "p1" });
    expect(headingOf(screenOf("createProduct"), "/dashboard?tab=createProduct&duplicate=p1")).toBe("Create Product");
  });

  it.each([
    ["stockRemovals", "/dashboard?tab=stockRemovals&view=expiring", "Expiring Stock"],
    ["products", "/dashboard?tab=products&list=expiring", "Expiring Stock"],
    // The stock removals' view carried along by the menu leaves the products as they are.
    ["products", "/dashboard?tab=products&view=expiring", "Products"],
  ])("heads %s at %s with %s", (id, address, heading) => {
    expect(headingOf(screenOf(id), address)).toBe(heading);
  });
});
