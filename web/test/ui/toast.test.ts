// The toasts' turns in the header's one place: the newest shows, an older one waits with its time held.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BACK_MS, SHOW_MS, dismissToast, showToast, useToastStore } from "../../src/ui/toast";

const up = () => useToastStore.getState().toasts.map((t) => t.text);
const shown = () => up().at(-1) ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

describe("toasts taking turns", () => {
  it("a newer toast shows at once; the older one has its time left once the newer goes, each seen its whole time", () => {
    showToast("Cart is empty — nothing to suspend");
    vi.advanceTimersByTime(1000);
    showToast("No product with this barcode", "error");
    expect(shown()).toBe("No product with this barcode");
    vi.advanceTimersByTime(SHOW_MS - 1);
    expect(up()).toEqual(["Cart is empty — nothing to suspend", "No product with this barcode"]);
    vi.advanceTimersByTime(1);
    expect(shown()).toBe("Cart is empty — nothing to suspend");
    vi.advanceTimersByTime(SHOW_MS - 1000 - 1);
    expect(shown()).toBe("Cart is empty — nothing to suspend");
    vi.advanceTimersByTime(1);
    expect(up()).toEqual([]);
  });

  it("one nearly gone when put behind gets a moment of its own again", () => {
    showToast("Sale suspended");
    vi.advanceTimersByTime(SHOW_MS - 10);
    showToast("Printer offline", "error");
    vi.advanceTimersByTime(SHOW_MS);
    expect(shown()).toBe("Sale suspended");
    vi.advanceTimersByTime(BACK_MS - 1);
    expect(shown()).toBe("Sale suspended");
    vi.advanceTimersByTime(1);
    expect(up()).toEqual([]);
  });

  it("the same words again replace the earlier toast with a fresh time; dismissing takes it down at once", () => {
    showToast("No product with this barcode", "error");
    vi.advanceTimersByTime(3000);
    showToast("No product with this barcode", "error");
    expect(up()).toEqual(["No product with this barcode"]);
    vi.advanceTimersByTime(3000);
    expect(shown()).toBe("No product with this barcode");
    dismissToast("No product with this barcode");
    expect(up()).toEqual([]);
  });
});
