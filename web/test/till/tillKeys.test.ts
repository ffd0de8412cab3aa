import { describe, expect, test } from "vitest";
import { chargeTooltip, tillKeyAction, type TillKeyState } from "../../src/till/tillKeys";
import { clampSplit, splitAt, SPLIT_DEFAULT } from "../../src/till/tillSplit";

const cart: TillKeyState = { dialogOpen: false, lineCount: 2, chargeableLines: 2 };
const empty: TillKeyState = { dialogOpen: false, lineCount: 0, chargeableLines: 0 };

describe("till keys", () => {
  test.each([
    ["F2 focuses the search field", { key: "F2" }, cart, { kind: "focusSearch" }],
    ["F4 opens the customer picker", { key: "F4" }, cart, { kind: "openCustomer" }],
    ["F8 holds the sale", { key: "F8" }, cart, { kind: "hold" }],
    ["F12 opens the pay sheet", { key: "F12" }, cart, { kind: "charge" }],
    ["F8 on an empty cart says so", { key: "F8" }, empty, { kind: "say", text: "Cart is empty — nothing to suspend" }],
    ["F12 on an empty cart does nothing", { key: "F12" }, empty, null],
    // A line typed down to 0 units stays in the cart but there is nothing to charge.
    ["F12 with only lines at no units does nothing", { key: "F12" }, { ...cart, chargeableLines: 0 }, null],
    ["F8 holds lines at no units too", { key: "F8" }, { ...cart, chargeableLines: 0 }, { kind: "hold" }],
    ["F2 while the pay sheet (a dialog) is open does nothing", { key: "F2" }, { ...cart, dialogOpen: true }, null],
    ["F12 while a dialog is open does nothing", { key: "F12" }, { ...cart, dialogOpen: true }, null],
    // The narrow window's cart drawer is the cart: its keys act on it; the products' keys wait behind it.
    ["F8 holds the cart the drawer shows", { key: "F8" }, { ...cart, cartDrawerOpen: true }, { kind: "hold" }],
    ["F12 charges the cart the drawer shows", { key: "F12" }, { ...cart, cartDrawerOpen: true }, { kind: "charge" }],
    ["F2 waits while the drawer covers the search", { key: "F2" }, { ...cart, cartDrawerOpen: true }, null],
    ["F4 waits while the drawer is open", { key: "F4" }, { ...cart, cartDrawerOpen: true }, null],
    ["a repeating key is ignored", { key: "F12", repeat: true }, cart, null],
    ["Ctrl is ignored", { key: "F2", ctrlKey: true }, cart, null],
    ["Meta is ignored", { key: "F8", metaKey: true }, cart, null],
    ["Alt is ignored", { key: "F4", altKey: true }, cart, null],
    ["other keys are not the till's", { key: "F5" }, cart, null],
    ["letters go to the scanner, not here", { key: "a" }, cart, null],
  ])("%s", (_name, event, state, action) => {
    expect(tillKeyAction(event, state)).toEqual(action);
  });

  test("the Charge button's tooltip names its key", () => {
    expect(chargeTooltip()).toBe("Charge (F12)");
  });
});

describe("till split", () => {
  test.each([
    [60, 60],
    [35, 35],
    [72, 72],
    [90, 72],
    [72.5, 72],
    [10, 35],
    [-5, 35],
    [Number.NaN, SPLIT_DEFAULT],
  ])("%s%% is kept at %s%%", (asked, kept) => {
    expect(clampSplit(asked)).toBe(kept);
  });

  test("a drag past the right edge stops at 72 %, and the share follows the row's own left edge", () => {
    expect(splitAt(1300, 0, 1280)).toBe(72);
    expect(splitAt(100 + 640, 100, 1280)).toBe(50);
    expect(splitAt(0, 0, 0)).toBe(SPLIT_DEFAULT);
  });
});
