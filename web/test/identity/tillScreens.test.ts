// What the till's screens say in each state: the set-up page's code and status lines, and the
// lost-till screen's message and buttons.
import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { createElement } from "react";
import { tillSetupLines } from "../../src/identity/TillSetupScreen";
import { tillLostLines } from "../../src/identity/TillLostScreen";
import { AddTillDialogView } from "../../src/identity/AddTillDialog";
import type { AddTillState } from "../../src/identity/addTill";
import { TILL_COPY } from "../../src/identity/tillRules";

describe("the set-up page", () => {
  it.each([
    [{ status: "idle", code: null, error: null }, "No code yet", null, false],
    [{ status: "starting", code: null, error: null }, "Getting a code…", null, false],
    [{ status: "waiting", code: "K7M2X9QZ", error: null }, "K7M2-X9QZ", "Waiting for approval…", false],
    [{ status: "paired", code: "K7M2X9QZ", error: null }, "K7M2-X9QZ", "Paired. Opening the till…", false],
    [{ status: "expired", code: "K7M2X9QZ", error: TILL_COPY.expired }, "K7M2-X9QZ", TILL_COPY.expired, true],
    [{ status: "error", code: null, error: TILL_COPY.offline }, "No code yet", TILL_COPY.offline, true],
  ] as const)("%j", (state, code, status, canRestart) => {
    expect(tillSetupLines(state)).toEqual({ code, status, canRestart });
  });
});

describe("the lost-till screen", () => {
  const session = { deviceId: "d", shopId: "s", locationId: null, deviceToken: "t", deviceName: "Front till" };
  it.each([
    ["removed", "idle", TILL_COPY.removed, "retry", false],
    ["key", "idle", TILL_COPY.key, "retry", false],
    ["clock", "idle", TILL_COPY.clock, "reload", false],
    ["removed", "offline", TILL_COPY.retryOffline, "retry", false],
    ["key", "refused", TILL_COPY.retryRefused, "retry", true],
    ["clock", "refused", TILL_COPY.clock, "reload", false],
    ["removed", "busy", TILL_COPY.removed, "retry", false],
  ] as const)("lost %s, retry %s", (lost, retry, message, tryAgain, pairAgain) => {
    expect(tillLostLines({ lost, retry, session })).toEqual({ name: "Front till", message, tryAgain, pairAgain });
  });

  it("is not shown while the till is not lost, and names no till it does not know", () => {
    expect(tillLostLines({ lost: null, retry: "refused", session })).toBeNull();
    expect(tillLostLines({ lost: "key", retry: "idle", session: null })?.name).toBeNull();
  });
});

describe("the add-till dialog", () => {
  const locations = [{ id: "a", name: "Main shop" }, { id: "b", name: "Kiosk" }];
  const base: AddTillState = { isOpen: true, here: null, code: "", name: "", locationId: null, isSaving: false, error: null, added: null };
  const render = (s: Partial<AddTillState>) => renderToStaticMarkup(createElement(AddTillDialogView, { s: { ...base, ...s }, shopId: "s", locations }));

  it("shows the typed code in two groups, one button per location with the chosen one pressed, and the error", () => {
    const html = render({ code: "K7M2X9QZ", name: "Front", locationId: "b", error: TILL_COPY.nameMissing });
    expect(html).toContain('value="K7M2-X9QZ"');
    expect(html).toContain('placeholder="K7M2-X9QZ"');
    expect(html).toMatch(/aria-pressed="false"[^>]*>Main shop</);
    expect(html).toMatch(/aria-pressed="true"[^>]*>Kiosk</);
    expect(html).toContain(TILL_COPY.nameMissing);
  });

  it("after success reads \"Till added\" with the till's name", () => {
    const html = render({ added: { name: "Front till" } });
    expect(html).toContain("Till added");
    expect(html).toContain("Front till opens on its own in a few seconds. Staff sign in on it with their PIN.");
    expect(html).toContain(">Done<");
  });
});
