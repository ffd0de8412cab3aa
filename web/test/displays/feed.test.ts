import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { localEventBus } from "../../src/db/buses";
import { setBridgeForTests } from "../../src/native/bridge";
import { useShopStore } from "../../src/identity/shopStore";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { lineFromRow } from "../../src/selling/cartLine";
import { benchRow } from "../../src/selling/checkoutAutomation";
import { CustomerDisplayActions } from "../../src/displays/customerDisplayActions";
import { CustomerDisplayBridge } from "../../src/displays/customerDisplayBridge";
import { CustomerDisplayHost } from "../../src/displays/customerDisplayHost";
import { CustomerDisplayPrefsStore } from "../../src/displays/customerDisplayPrefs";
import { createCustomerDisplaySender } from "../../src/displays/customerDisplaySender";
import { CustomerDisplaySources } from "../../src/displays/customerDisplaySources";
import { CUSTOMER_DISPLAY_STORE_INITIAL_STATE, useCustomerDisplayStore } from "../../src/displays/customerDisplayStore";
import { CustomerDisplayTill } from "../../src/displays/customerDisplayTill";
import { CustomerDisplayWindow } from "../../src/displays/customerDisplayWindow";
import { CUSTOMER_DISPLAY_PREFS_KEY, DEFAULT_CUSTOMER_DISPLAY_PREFS, type CustomerScreenSnapshot } from "../../src/displays/customerDisplayTypes";
import { fakeShell, type FakeShell } from "./fakeShell";
import { memoryStorage } from "../printing/fakes";

const S = () => useCustomerDisplayStore.getState();
const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

beforeEach(() => {
  useCustomerDisplayStore.setState({ ...CUSTOMER_DISPLAY_STORE_INITIAL_STATE, prefs: { ...DEFAULT_CUSTOMER_DISPLAY_PREFS } });
});
afterEach(() => {
  setBridgeForTests(null);
  CustomerDisplaySources.configure(null);
  vi.useRealTimers();
});

describe("the sender", () => {
  function sender(open = true) {
    let n = 0;
    const sent: number[] = [];
    const state = { open, fail: false };
    const s = createCustomerDisplaySender({
      isOpen: () => state.open,
      build: () => ({ phase: "cart", n } as unknown as CustomerScreenSnapshot),
      emit: async (snap) => {
        if (state.fail) throw new Error("window gone");
        sent.push((snap as unknown as { n: number }).n);
      },
    });
    return { s, sent, state, bump: () => (n += 1) };
  }

  it("sends once, 60 ms after the first of a burst of changes, and skips an unchanged snapshot", async () => {
    vi.useFakeTimers();
    const { s, sent, bump } = sender();
    for (let i = 0; i < 5; i += 1) {
      bump();
      s.schedule();
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(10);
    expect(sent).toEqual([5]);
    s.schedule();
    await vi.advanceTimersByTimeAsync(60);
    expect(sent).toEqual([5]); // same text
    s.send(true);
    await settle();
    expect(sent).toEqual([5, 5]); // the page's ready asks for it in full
  });

  it("sends nothing while the window is closed, and everything again once it opens", async () => {
    vi.useFakeTimers();
    const { s, sent, state } = sender(true);
    s.send(false);
    await settle();
    state.open = false;
    s.schedule();
    await vi.advanceTimersByTimeAsync(60);
    state.open = true;
    s.send(false);
    await settle();
    expect(sent).toEqual([0, 0]);
  });

  it("after a failed emit or a cancel, the same snapshot goes out again", async () => {
    vi.useFakeTimers();
    const { s, sent, state } = sender();
    state.fail = true;
    s.send(false);
    await settle();
    state.fail = false;
    s.send(false);
    await settle();
    expect(sent).toEqual([0]);
    s.schedule();
    s.cancel();
    await vi.advanceTimersByTimeAsync(100);
    s.send(false);
    await settle();
    expect(sent).toEqual([0, 0]);
  });
});

describe("the window sync", () => {
  it("runs one native sync at a time, with one more round for calls made meanwhile, and keeps the answer", async () => {
    const shell = fakeShell();
    const pending: ((v: unknown) => void)[] = [];
    shell.answer = () => new Promise((r) => pending.push(r));
    setBridgeForTests(shell);
    CustomerDisplayWindow.setActive(true);
    useCustomerDisplayStore.setState({ prefs: { ...S().prefs, enabled: true, screenId: "HDMI-2" } });
    const first = CustomerDisplayWindow.sync();
    void CustomerDisplayWindow.sync();
    void CustomerDisplayWindow.sync();
    await settle();
    expect(shell.calls).toEqual([{ cmd: "customer_display_sync", args: { enabled: true, screen: "HDMI-2" } }]);
    pending.shift()!({ open: true, screenId: "HDMI-1" });
    await settle();
    expect(shell.calls).toHaveLength(2);
    pending.shift()!({ open: true, screenId: "HDMI-1" });
    await first;
    expect(shell.calls).toHaveLength(2);
    expect(S().status).toEqual({ open: true, screenId: "HDMI-1" });

    // Inactive (no host) closes whatever the prefs say; a failure marks it closed.
    CustomerDisplayWindow.setActive(false);
    shell.answer = async () => ({ open: false, screenId: null });
    await CustomerDisplayWindow.sync();
    expect(shell.calls.at(-1)!.args).toEqual({ enabled: false, screen: "HDMI-2" });
    useCustomerDisplayStore.setState({ status: { open: true, screenId: "x" } });
    shell.answer = async () => {
      throw new Error("The till window isn't open");
    };
    await CustomerDisplayWindow.sync();
    expect(S().status).toEqual({ open: false, screenId: null });
  });
});

describe("the actions", () => {
  it("setPrefs keeps the whole object and syncs the window only for a change of screen or switch", async () => {
    const shell = fakeShell();
    shell.answer = async () => ({ open: false, screenId: null });
    setBridgeForTests(shell);
    CustomerDisplayActions.setPrefs({ message: "Hello" });
    await settle();
    expect(shell.calls).toEqual([]);
    CustomerDisplayActions.setPrefs({ screenId: "DP-1" });
    await settle();
    expect(shell.calls.map((c) => c.cmd)).toEqual(["customer_display_sync"]);
    expect(CustomerDisplayPrefsStore.load(memoryWith(JSON.stringify(S().prefs)))).toEqual({ ...DEFAULT_CUSTOMER_DISPLAY_PREFS, message: "Hello", screenId: "DP-1" });
  });

  it("refreshSlides loads best sellers only when there are no campaigns and no banners, and drops another shop's answer", async () => {
    const bestSellers = vi.fn(async () => [{ id: "p1", name: "Bread", imgPath: null }]);
    let campaigns = [{ id: "c1", name: "Deal", description: null, discountType: "percentage", discountValue: 10, endsAt: null, bannerKey: null, items: [] }];
    CustomerDisplaySources.configure({ activeCampaigns: async () => campaigns, bestSellers });
    useShopStore.setState({ shopId: "shop-1" });
    useCustomerDisplayStore.setState({ prefs: { ...S().prefs, enabled: true, showBanners: false } });
    await CustomerDisplayActions.refreshSlides();
    expect([S().promos.length, S().showcase, bestSellers.mock.calls.length]).toEqual([1, [], 0]);

    campaigns = [];
    await CustomerDisplayActions.refreshSlides();
    expect(S().showcase).toEqual([{ id: "p1", name: "Bread", imgPath: null }]);

    bestSellers.mockImplementationOnce(async () => {
      useShopStore.setState({ shopId: "shop-2" });
      return [{ id: "p9", name: "Other shop", imgPath: null }];
    });
    await CustomerDisplayActions.refreshSlides();
    expect(S().showcase[0]!.id).toBe("p1");
    useShopStore.setState({ shopId: null });
  });

  it("saleDone shows the thank-you for 8 s and then asks for a send by itself", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    const shell = fakeShell();
    setBridgeForTests(shell);
    useCustomerDisplayStore.setState({ status: { open: true, screenId: "HDMI-1" } });
    CustomerDisplayTill.saleDone(2500, 500, "Ada's");
    expect(S().thanks).toEqual({ total: 2500, change: 500, until: 1_008_000 });
    await vi.advanceTimersByTimeAsync(8049);
    expect(shell.emitted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1 + 60);
    expect(shell.emitted).toHaveLength(1);
    expect((shell.emitted[0]!.payload as CustomerScreenSnapshot).phase).toBe("idle");
  });
});

describe("the host", () => {
  it("follows the cart, answers ready in full, polls the window, and closes it on stop", async () => {
    vi.useFakeTimers();
    const shell = fakeShell();
    shell.answer = async (cmd, args) => (cmd === "customer_display_sync" && (args as { enabled: boolean }).enabled ? { open: true, screenId: "HDMI-1" } : { open: false, screenId: null });
    setBridgeForTests(shell);
    useCustomerDisplayStore.setState({ prefs: { ...S().prefs, enabled: true } });
    const stop = CustomerDisplayHost.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(S().status.open).toBe(true);

    const line = lineFromRow(benchRow("rice", 1000), 1, "SALES");
    useProductSelectorStore.setState((s) => ({ carts: { ...s.carts, SALES: { selectedProductIds: ["rice"], selectedProductMap: { rice: line } } } }));
    await vi.advanceTimersByTimeAsync(60);
    const snapshots = shell.emitted.filter((e) => e.target === "customer-display").map((e) => e.payload as CustomerScreenSnapshot);
    expect(snapshots.at(-1)).toMatchObject({ phase: "cart", latestId: "rice" });
    const before = shell.emitted.length;
    shell.fire("customer-display://ready");
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.emitted.length).toBe(before + 1);

    const syncs = () => shell.calls.filter((c) => c.cmd === "customer_display_sync").length;
    const n = syncs();
    await vi.advanceTimersByTimeAsync(3000);
    expect(syncs()).toBe(n + 1);

    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls.at(-1)).toEqual({ cmd: "customer_display_sync", args: { enabled: false, screen: null } });
    expect(S().status.open).toBe(false);
    const after = shell.emitted.length;
    useProductSelectorStore.setState((s) => ({ carts: { ...s.carts, SALES: { selectedProductIds: [], selectedProductMap: {} } } }));
    shell.fire("customer-display://ready");
    await vi.advanceTimersByTimeAsync(6000);
    expect(shell.emitted.length).toBe(after);
    expect(shell.listeners.get("customer-display://ready")?.size ?? 0).toBe(0);
  });
});

describe("the host and campaigns", () => {
  it("reads the promotions again once a burst of campaign rows settles, and not after stop", async () => {
    vi.useFakeTimers();
    setBridgeForTests(fakeShell());
    const activeCampaigns = vi.fn(async () => []);
    CustomerDisplaySources.configure({ activeCampaigns, bestSellers: async () => [] });
    useShopStore.setState({ shopId: "shop-1" });
    useCustomerDisplayStore.setState({ prefs: { ...S().prefs, enabled: true, showBanners: false } });
    const stop = CustomerDisplayHost.start();
    await vi.advanceTimersByTimeAsync(0);
    const first = activeCampaigns.mock.calls.length;
    for (const t of ["shop_campaigns", "shop_campaign_items", "shop_campaign_items"]) localEventBus.emit(t);
    await vi.advanceTimersByTimeAsync(400);
    expect(activeCampaigns.mock.calls.length).toBe(first + 1);
    stop();
    localEventBus.emit("shop_campaigns");
    await vi.advanceTimersByTimeAsync(400);
    expect(activeCampaigns.mock.calls.length).toBe(first + 1);
    useShopStore.setState({ shopId: null });
  });
});

describe("outside the desktop window", () => {
  it("every part does nothing", async () => {
    vi.useFakeTimers();
    expect(await CustomerDisplayBridge.screens()).toEqual([]);
    expect(await CustomerDisplayBridge.sync(true, "HDMI-1")).toEqual({ open: false, screenId: null });
    useCustomerDisplayStore.setState({ prefs: { ...S().prefs, enabled: true } });
    const stop = CustomerDisplayHost.start();
    CustomerDisplayTill.saleDone(100, 0);
    CustomerDisplayTill.cartChanged();
    await CustomerDisplayActions.refreshScreens();
    await vi.advanceTimersByTimeAsync(10_000);
    stop();
    expect([S().thanks, S().screens, S().status.open]).toEqual([null, [], false]);
  });
});

describe("stored preferences", () => {
  it.each([
    [null, DEFAULT_CUSTOMER_DISPLAY_PREFS],
    ["{not json", DEFAULT_CUSTOMER_DISPLAY_PREFS],
    ["[1,2]", DEFAULT_CUSTOMER_DISPLAY_PREFS],
    [JSON.stringify({ enabled: true, slideSeconds: 12 }), { ...DEFAULT_CUSTOMER_DISPLAY_PREFS, enabled: true, slideSeconds: 12 }],
  ])("%j loads as the defaults with the stored keys over them", (stored, prefs) => {
    expect(CustomerDisplayPrefsStore.load(memoryWith(stored))).toEqual(prefs);
  });
});

function memoryWith(text: string | null) {
  const kv = memoryStorage();
  if (text !== null) kv.setItem(CUSTOMER_DISPLAY_PREFS_KEY, text);
  return kv;
}
