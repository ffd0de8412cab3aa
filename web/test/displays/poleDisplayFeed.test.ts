import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../src/native/bridge";
import { DEFAULT_POLE_DISPLAY_CONFIG, type PoleDisplayConfig } from "../../src/displays/poleDisplayConfig";
import { PoleDisplayFeed, type PoleCartView } from "../../src/displays/poleDisplayFeed";
import { PoleDisplayInvoker } from "../../src/displays/poleDisplayInvoker";
import { usePoleDisplayStore } from "../../src/displays/poleDisplayStore";
import { useProductSelectorStore } from "../../src/selling/cartStore";
import { onTheLine, poleShell } from "./poleFakes";

const ON: PoleDisplayConfig = { ...DEFAULT_POLE_DISPLAY_CONFIG, enabled: true, port_name: "/dev/ttyUSB0" };

function view(lines: Array<[id: string, name: string, qty: number]>, grandTotal: number, shopName: string | null = "Corner Shop"): PoleCartView {
  return {
    cart: {
      selectedProductIds: lines.map(([id]) => id),
      selectedProductMap: Object.fromEntries(lines.map(([id, name, qty]) => [id, { name, selectedQty: qty }])),
    },
    grandTotal,
    shopName,
  };
}

function salesCart(ids: string[]): void {
  useProductSelectorStore.setState((s) => ({ carts: { ...s.carts, SALES: { ...s.carts.SALES, selectedProductIds: ids } } }));
}

beforeEach(() => {
  vi.useFakeTimers();
  usePoleDisplayStore.setState({ config: ON, thankYouActiveUntil: 0 });
});
afterEach(() => {
  PoleDisplayFeed.stop();
  salesCart([]);
  setBridgeForTests(null);
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("what the cart puts on the display (20x2, clear 0C, line break 0D)", () => {
  it.each<[string, PoleCartView[], string]>([
    ["one item scanned", [view([["a", "Cola 330ml", 1]], 1.2)], "\fCola 330ml        x1\rTotal: 1.2          "],
    [
      "three items within the wait: the last one scanned",
      [view([["a", "Bread", 1]], 2), view([["a", "Bread", 1], ["b", "Milk 1L", 1]], 3.1), view([["a", "Bread", 1], ["b", "Milk 1L", 1], ["c", "Eggs (12)", 2]], 1250.5)],
      "\fEggs (12)         x2\rTotal: 1250.5       ",
    ],
    [
      "a name longer than its field",
      [view([["a", "Extra virgin olive oil 750ml", 3]], 36)],
      "\fExtra virgin oliv x3\rTotal: 36           ",
    ],
    ["an empty cart: the welcome", [view([], 0)], "\fWelcome to          \rCorner Shop         "],
    ["an empty cart of a shop without a name", [view([], 0, "  ")], "\fWelcome to          \rour store           "],
  ])("%s", (_, views, bytes) => {
    const shell = poleShell();
    for (const v of views) PoleDisplayFeed.cartChanged(v);
    vi.advanceTimersByTime(149);
    expect(shell.calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(shell.calls.map(onTheLine)).toEqual([bytes]);
  });

  it("keeps featuring the last line when the first line's quantity goes up, with the new total", () => {
    const shell = poleShell();
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1], ["b", "Milk 1L", 1]], 3.1));
    vi.advanceTimersByTime(150);
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 4], ["b", "Milk 1L", 1]], 9.1));
    vi.advanceTimersByTime(150);
    expect(shell.writes()).toEqual([
      ["Milk 1L           x1", "Total: 3.1          "],
      ["Milk 1L           x1", "Total: 9.1          "],
    ]);
  });

  it("features a line added in the middle of the cart, and the same cart again writes nothing", () => {
    const shell = poleShell();
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1], ["c", "Tea", 1]], 3));
    vi.advanceTimersByTime(150);
    const grown = view([["a", "Bread", 1], ["b", "Jam", 1], ["c", "Tea", 1]], 5);
    PoleDisplayFeed.cartChanged(grown);
    vi.advanceTimersByTime(150);
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1], ["b", "Jam", 1], ["c", "Tea", 1]], 5));
    vi.advanceTimersByTime(1000);
    expect(shell.writes().map((l) => l![0])).toEqual(["Tea               x1", "Jam               x1"]);
  });

  it.each([
    ["switched off", { ...ON, enabled: false }],
    ["no port chosen", { ...ON, port_name: "" }],
  ])("writes nothing and fails nothing when %s", (_, config) => {
    const shell = poleShell();
    usePoleDisplayStore.setState({ config });
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1]], 2));
    vi.advanceTimersByTime(1000);
    expect(shell.calls).toEqual([]);
  });

  it("writes nothing outside the desktop window", () => {
    const invoke = vi.spyOn(PoleDisplayInvoker, "write");
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1]], 2));
    vi.advanceTimersByTime(1000);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("follows settings saved while the till is shown", () => {
    const shell = poleShell();
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1]], 2));
    vi.advanceTimersByTime(150);
    usePoleDisplayStore.setState({ config: { ...ON, line_width: 16, clear_command: "1B,40" } });
    vi.advanceTimersByTime(150);
    expect(shell.calls.map(onTheLine)).toEqual(["\fBread             x1\rTotal: 2            ", "\x1b@Bread         x1\rTotal: 2        "]);
  });
});

describe("after a sale", () => {
  it("thanks at once, holds the empty cart's welcome back, then welcomes after ten seconds", async () => {
    const shell = poleShell();
    vi.spyOn(Math, "random").mockReturnValue(0);
    PoleDisplayFeed.cartChanged(view([["a", "Bread", 1]], 2));
    vi.advanceTimersByTime(150);
    const done = PoleDisplayFeed.saleDone("Corner Shop");
    PoleDisplayFeed.cartChanged(view([], 0));
    await vi.advanceTimersByTimeAsync(150);
    expect(shell.writes().slice(1)).toEqual([["Thank you!          ", "Have a great day!   "]]);
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBeGreaterThan(Date.now());
    await vi.advanceTimersByTimeAsync(10000);
    await done;
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBe(0);
    // The thank-you's welcome, then the feed's own once the hold is over: the display says the same.
    await vi.advanceTimersByTimeAsync(150);
    expect(shell.writes().slice(2)).toEqual([
      ["Welcome to          ", "Corner Shop         "],
      ["Welcome to          ", "Corner Shop         "],
    ]);
  });

  it("lets a scan four seconds later take the display and skips the thank-you's welcome", async () => {
    const shell = poleShell();
    const done = PoleDisplayFeed.saleDone("Corner Shop");
    PoleDisplayFeed.cartChanged(view([], 0));
    await vi.advanceTimersByTimeAsync(4000);
    salesCart(["b"]);
    PoleDisplayFeed.cartChanged(view([["b", "Milk 1L", 1]], 1.1));
    await vi.advanceTimersByTimeAsync(150);
    expect(shell.writes().at(-1)).toEqual(["Milk 1L           x1", "Total: 1.1          "]);
    await vi.advanceTimersByTimeAsync(6000);
    await done;
    // Only the item again, once the display is the cart's: no welcome.
    expect(shell.writes().slice(1).map((l) => l![0])).toEqual(["Milk 1L           x1", "Milk 1L           x1"]);
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBe(0);
  });

  it("does not cut a second sale's thank-you short with the first one's welcome", async () => {
    const shell = poleShell();
    const first = PoleDisplayInvoker.thankYou(ON, "Corner Shop");
    await vi.advanceTimersByTimeAsync(8000);
    const second = PoleDisplayInvoker.thankYou(ON, "Corner Shop");
    await vi.advanceTimersByTimeAsync(2000);
    await first;
    expect(shell.writes().map((l) => l![0])).not.toContain("Welcome to          ");
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBeGreaterThan(Date.now());
    await vi.advanceTimersByTimeAsync(8000);
    await second;
    expect(shell.writes().at(-1)![0]).toBe("Welcome to          ");
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBe(0);
  });

  it("gives the display back when the thank-you cannot be written", async () => {
    poleShell(() => {
      throw "Cannot open /dev/ttyUSB0: No such file or directory";
    });
    await PoleDisplayInvoker.thankYou(ON, "Corner Shop");
    expect(usePoleDisplayStore.getState().thankYouActiveUntil).toBe(0);
  });
});
