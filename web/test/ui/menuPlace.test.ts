// Where a pop-up menu opens beside its button: under it while the window has room, upwards for a row
// at the foot of a list, scrolling in the roomier side when neither has room, and never past the
// window's margins (8 px; 4 px between button and menu).
import { describe, expect, it } from "vitest";
import { placeMenu, type Rect } from "../../src/ui/menuPlace";

const button = (top: number, left: number, w = 30, h = 30): Rect => ({ top, bottom: top + h, left, right: left + w });
const MENU = { width: 200, height: 240 };
const WINDOW = { width: 1024, height: 768 };

describe("placeMenu", () => {
  it.each([
    // what, button, menu, window, align, expected
    ["room below: under the button, ends lined up", button(100, 900), MENU, WINDOW, "end", { top: 134, left: 730, maxHeight: null, upwards: false }],
    ["just enough room below stays below", button(486, 900), MENU, WINDOW, "end", { top: 520, left: 730, maxHeight: null, upwards: false }],
    ["a row at the foot of the list opens upwards", button(700, 960), MENU, WINDOW, "end", { top: 456, left: 790, maxHeight: null, upwards: true }],
    ["one pixel short below turns upwards", button(487, 900), MENU, WINDOW, "end", { top: 243, left: 730, maxHeight: null, upwards: true }],
    ["no room either side, more below: scrolls below", button(100, 900), { width: 200, height: 400 }, { width: 1024, height: 300 }, "end", { top: 134, left: 730, maxHeight: 158, upwards: false }],
    ["no room either side, more above: scrolls above", button(180, 900), { width: 200, height: 400 }, { width: 1024, height: 300 }, "end", { top: 8, left: 730, maxHeight: 168, upwards: true }],
    ["a button near the left edge keeps the menu inside", button(100, 10), MENU, WINDOW, "end", { top: 134, left: 8, maxHeight: null, upwards: false }],
    ["start-aligned near the right edge is pulled back in", button(100, 950), MENU, WINDOW, "start", { top: 134, left: 816, maxHeight: null, upwards: false }],
    ["a menu wider than the window keeps its start on screen", button(100, 100), MENU, { width: 180, height: 768 }, "end", { top: 134, left: 8, maxHeight: null, upwards: false }],
  ] as const)("%s", (_what, b, menu, window, align, expected) => {
    expect(placeMenu(b, menu, window, align)).toEqual(expected);
  });
});
