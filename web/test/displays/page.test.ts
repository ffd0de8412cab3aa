import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../src/api/errors";
import { setBridgeForTests } from "../../src/native/bridge";
import { CustomerDisplayBannersRepo } from "../../src/displays/customerDisplayBanners";
import { CustomerScreenFeed, nextSlide, showSnapshot, slideIntervalMs, useCustomerScreenStore } from "../../src/displays/customerDisplayFeed";
import { CustomerScreenView } from "../../src/displays/CustomerDisplayPage";
import type { CustomerScreenSnapshot, ScreenSlide } from "../../src/displays/customerDisplayTypes";
import { memoryStorage } from "../printing/fakes";
import { fakeShell } from "./fakeShell";

const text = (html: string) => html.replace(/<[^>]+>/g, " ").replace(/&#x27;/g, "'").replace(/\s+/g, " ").trim();

const banner = (id: string, label: string | null = null): ScreenSlide => ({ kind: "banner", id, imageKey: `b/${id}`, label });

function snapshot(over: Partial<CustomerScreenSnapshot> = {}): CustomerScreenSnapshot {
  return {
    phase: "idle", shop: { name: "Ada's", logoKey: null, message: "Welcome" }, customerName: null, lines: [], latestId: null,
    summary: { count: 0, subtotal: "₦0", savings: null, tax: null, total: "₦0" }, pay: null, thanks: null, slides: [], showcase: [],
    promoTiles: [], slideSeconds: 8, theme: "dark", ...over,
  };
}

const cart = (over: Partial<CustomerScreenSnapshot> = {}) =>
  snapshot({
    phase: "cart",
    customerName: "Bola",
    lines: [
      { id: "a", name: "Rice", detail: "2 × ₦1,000", total: "₦2,000", note: null, imgPath: null },
      { id: "b", name: "Milk", detail: "2 × ₦180", total: "₦360", note: "10% off · 1 free", imgPath: null },
    ],
    latestId: "b",
    summary: { count: 2, subtotal: "₦2,360", savings: "₦40", tax: null, total: "₦2,360" },
    promoTiles: [{ id: "c:i", offer: "10% off", promoName: "Deal", item: { id: "i", name: "Oil", imgPath: null, was: "₦900", now: "₦810" } }],
    ...over,
  });

beforeEach(() => useCustomerScreenStore.setState({ snapshot: null, slideIndex: 0 }, false));
afterEach(() => {
  setBridgeForTests(null);
  vi.useRealTimers();
});

describe("the display page's feed", () => {
  it("asks for a snapshot every 2 s until one comes, then stops asking", async () => {
    vi.useFakeTimers();
    const shell = fakeShell("customer-display");
    setBridgeForTests(shell);
    const stop = CustomerScreenFeed.start();
    await vi.advanceTimersByTimeAsync(0);
    const asks = () => shell.emitted.filter((e) => e.event === "customer-display://ready").length;
    expect(asks()).toBe(1);
    await vi.advanceTimersByTimeAsync(4000);
    expect(asks()).toBe(3);
    shell.fire("customer-display://snapshot", cart());
    await vi.advanceTimersByTimeAsync(10_000);
    expect(asks()).toBe(3);
    expect(useCustomerScreenStore.getState().snapshot?.phase).toBe("cart");
    expect(shell.calls).toEqual([]); // the window calls no command
    stop();
    shell.fire("customer-display://snapshot", snapshot());
    expect(useCustomerScreenStore.getState().snapshot?.phase).toBe("cart");
  });

  it("keeps the slide while the new snapshot has it, else starts over; rotates only two or more", () => {
    showSnapshot(snapshot({ slides: [banner("1"), banner("2"), banner("3")] }));
    nextSlide();
    nextSlide();
    expect(useCustomerScreenStore.getState().slideIndex).toBe(2);
    showSnapshot(snapshot({ slides: [banner("1"), banner("2"), banner("3"), banner("4")] }));
    expect(useCustomerScreenStore.getState().slideIndex).toBe(2);
    showSnapshot(snapshot({ slides: [banner("1"), banner("2")] }));
    expect(useCustomerScreenStore.getState().slideIndex).toBe(0);
    showSnapshot(snapshot({ slides: [banner("1")] }));
    nextSlide();
    expect(useCustomerScreenStore.getState().slideIndex).toBe(0);
  });

  it.each([
    [null, 8000],
    [2, 3000],
    [5, 5000],
    [12, 12000],
  ])("slideSeconds %j turns slides every %i ms", (secs, ms) => {
    expect(slideIntervalMs(secs === null ? null : snapshot({ slideSeconds: secs }))).toBe(ms);
  });

  it("outside the desktop window it neither listens nor asks", async () => {
    vi.useFakeTimers();
    const stop = CustomerScreenFeed.start();
    await vi.advanceTimersByTimeAsync(5000);
    stop();
    expect(useCustomerScreenStore.getState().snapshot).toBeNull();
  });
});

describe("what the page shows", () => {
  const show = (snapshot: CustomerScreenSnapshot | null, index = 0) => renderToStaticMarkup(createElement(CustomerScreenView, { snapshot, index }));

  it("nothing before the first snapshot", () => {
    expect(text(show(null))).toBe("");
  });

  it("cart: greeting, items with notes, the latest line highlighted, totals and the promotion tile", () => {
    const html = show(cart());
    expect(text(html)).toBe(
      "Hi, Bola Your items 2 Rice 2 × ₦1,000 ₦2,000 Milk 2 × ₦180 · 10% off · 1 free ₦360 Just added Milk 2 × ₦180 10% off · 1 free " +
        "Subtotal ₦2,360 You save ₦40 Total ₦2,360 Deal 10% off O Oil ₦810 ₦900",
    );
    expect(html).toMatch(/class="cds-line cds-line-latest"[^>]*>.*?Milk/);
  });

  it("pay: the pay card with change, or the transfer box, and no promotion tile", () => {
    const pay = { total: "₦2,360", method: "Cash", paid: null, left: null, given: "₦3,000", change: "₦640", transfer: null };
    expect(text(show(cart({ phase: "pay", pay })))).toContain("To pay ₦2,360 Cash You save ₦40 Cash given ₦3,000 Your change ₦640");
    const transfer = { ...pay, method: "Shop account", given: null, change: null, paid: "₦1,000", left: "₦1,360", transfer: { bank: null, accountNo: "0123456789", accountName: "Shop account" } };
    const html = text(show(cart({ phase: "pay", pay: transfer })));
    expect(html).toContain("Paid ₦1,000 Left to pay ₦1,360 Pay by transfer 0123456789 Shop account");
    expect(html).not.toContain("Oil");
  });

  it("thanks, with and without change", () => {
    expect(text(show(snapshot({ phase: "thanks", thanks: { total: "₦2,360", change: "₦640" } })))).toBe("Thank you You paid ₦2,360 Your change ₦640 See you again at Ada's");
    expect(text(show(snapshot({ phase: "thanks", shop: { name: "", logoKey: null, message: "" }, thanks: { total: "₦5", change: null } })))).toBe("Thank you You paid ₦5");
  });

  it("idle: a banner without a label shows the shop message, one dot per slide; no slides shows the welcome", () => {
    const html = show(snapshot({ slides: [banner("1"), banner("2", "Fresh bread")] }), 0);
    expect(text(html)).toBe("A Ada's Welcome");
    expect(html.match(/class="cds-dot[ "]/g)).toHaveLength(2);
    expect(text(show(snapshot({ slides: [banner("1"), banner("2", "Fresh bread")] }), 1))).toBe("A Ada's Fresh bread");
    expect(show(snapshot({ slides: [banner("1")] }))).not.toContain("cds-dot");
    expect(text(show(snapshot({ showcase: [{ id: "s", name: "Bread", imgPath: null }] })))).toBe("A Ada's Welcome B Bread");
    expect(text(show(snapshot()))).toBe("A Ada's Welcome");
    expect(show(snapshot({ theme: "light" }))).toContain('class="customer-screen customer-screen-light"');
  });
});

describe("the shop's banners", () => {
  const settings = {
    banners: [
      { id: "3", is_active: true, sort_order: 2, banner_type: "image", banner_key: "k3", banner_mime: "image/png", label: "  Third " },
      { id: "1", is_active: true, sort_order: 0, banner_type: "image", banner_key: "k1", banner_mime: "image/webp", label: "   " },
      { id: "v", is_active: true, sort_order: 1, banner_type: "video", banner_key: "kv", banner_mime: "video/mp4" },
      { id: "g", is_active: true, sort_order: 1, banner_type: "image", banner_key: "kg", banner_mime: "image/gif" },
      { id: "off", is_active: false, sort_order: 1, banner_type: "image", banner_key: "ko", banner_mime: "image/png" },
    ],
  };

  it("keeps active still images in order, caches them, and falls back to the cache when the request fails", async () => {
    const kv = memoryStorage();
    const list = await CustomerDisplayBannersRepo.load("shop-1", kv, async () => settings);
    expect(list).toEqual([{ id: "1", key: "k1", label: null }, { id: "3", key: "k3", label: "Third" }]);
    for (const failure of [new ApiError("No access", "forbidden", 403, null), new TypeError("offline")]) {
      expect(await CustomerDisplayBannersRepo.load("shop-1", kv, async () => Promise.reject(failure))).toEqual(list);
    }
    expect(await CustomerDisplayBannersRepo.load("shop-2", kv, async () => Promise.reject(new TypeError("offline")))).toEqual([]);
  });
});
