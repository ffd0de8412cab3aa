// The toasts in a header's one place: the newest shows, the older ones still up wait behind it, each
// going at its own time.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SHOW_MS, dismissToast, showToast, useToastStore } from "../../src/ui/toast";

const up = () => useToastStore.getState().toasts.map((t) => t.text);
const shown = () => up().at(-1) ?? null;

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

describe("toasts in one place", () => {
  it("a newer toast shows at once; the older one shows again once the newer is taken down, until its own time", () => {
    showToast("Cart is empty — nothing to suspend");
    vi.advanceTimersByTime(1000);
    showToast("Printer offline", "error");
    expect(shown()).toBe("Printer offline");
    expect(up()).toEqual(["Cart is empty — nothing to suspend", "Printer offline"]);
    dismissToast("Printer offline");
    expect(shown()).toBe("Cart is empty — nothing to suspend");
    vi.advanceTimersByTime(SHOW_MS - 1000);
    expect(up()).toEqual([]);
  });

  it("the same words again replace the earlier toast with a fresh time", () => {
    showToast("No product with this barcode", "error");
    vi.advanceTimersByTime(3000);
    showToast("No product with this barcode", "error");
    expect(up()).toEqual(["No product with this barcode"]);
    vi.advanceTimersByTime(3000);
    expect(shown()).toBe("No product with this barcode");
    vi.advanceTimersByTime(SHOW_MS - 3000);
    expect(up()).toEqual([]);
  });
});
