import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { SecondScreenSectionView } from "../../src/displays/SecondScreenSection";
import { secondScreenView } from "../../src/displays/secondScreenView";
import { DEFAULT_CUSTOMER_DISPLAY_PREFS, type DisplayScreen } from "../../src/displays/customerDisplayTypes";

const till: DisplayScreen = { id: "eDP-1", label: "eDP-1", width: 1920, height: 1080, isTill: true };
const hdmi: DisplayScreen = { id: "HDMI-1", label: "\\\\.\\HDMI-1", width: 1280, height: 800, isTill: false };
const dp: DisplayScreen = { id: "DP-2", label: "DP-2", width: 1024, height: 768, isTill: false };
const on = { ...DEFAULT_CUSTOMER_DISPLAY_PREFS, enabled: true };
const closed = { open: false, screenId: null };

describe("the second screen section", () => {
  it.each([
    ["switched off", DEFAULT_CUSTOMER_DISPLAY_PREFS, [till, hdmi], closed, null],
    ["one monitor", on, [till], closed, { text: "Plug in a second screen. It opens there by itself.", warning: true }],
    ["a monitor plugged in, window not open yet", on, [till, hdmi], closed, { text: "Opening…", warning: false }],
    ["open on a listed monitor, without its device prefix", on, [till, hdmi], { open: true, screenId: "HDMI-1" }, { text: "Showing on HDMI-1", warning: false }],
    ["open on a monitor the list does not have", on, [till], { open: true, screenId: "HDMI-1" }, { text: "Showing", warning: false }],
  ])("status line: %s", (_name, prefs, screens, status, line) => {
    expect(secondScreenView(prefs, screens, status, 0, 0).status).toEqual(line);
  });

  it("offers a screen choice only with two monitors besides the till's, showing Any for an unplugged choice", () => {
    expect(secondScreenView(on, [till, hdmi], closed, 0, 0).screenChoice).toBeNull();
    const two = secondScreenView({ ...on, screenId: "DP-2" }, [till, hdmi, dp], closed, 0, 0).screenChoice;
    expect(two).toEqual({
      value: "DP-2",
      options: [{ value: "auto", label: "Any" }, { value: "HDMI-1", label: "HDMI-1 · 1280×800" }, { value: "DP-2", label: "DP-2 · 1024×768" }],
    });
    expect(secondScreenView({ ...on, screenId: "gone" }, [till, hdmi, dp], closed, 0, 0).screenChoice?.value).toBe("auto");
    expect(secondScreenView({ ...on, screenId: "eDP-1" }, [till, hdmi, dp], closed, 0, 0).screenChoice?.value).toBe("auto");
  });

  it.each([
    [0, 0, "Add banners in Storefront", "None running now"],
    [1, 1, "1 banner", "1 live campaign"],
    [3, 2, "3 banners", "2 live campaigns"],
  ])("%i banners and %i campaigns read %j and %j", (b, p, banners, promos) => {
    const v = secondScreenView(on, [], closed, b, p);
    expect([v.bannersHint, v.promosHint]).toEqual([banners, promos]);
  });

  it("shows the choices only while the screen is switched on", () => {
    const render = (prefs: typeof on) =>
      renderToStaticMarkup(createElement(SecondScreenSectionView, { prefs, view: secondScreenView(prefs, [till], closed, 0, 0), onChange: () => {} }));
    expect(render(DEFAULT_CUSTOMER_DISPLAY_PREFS)).not.toContain("Welcome line");
    const html = render(on);
    for (const label of ["Welcome line", "Screen colours", "Shop banners", "Promotions", "Each slide", "8 s"]) expect(html).toContain(label);
  });
});
