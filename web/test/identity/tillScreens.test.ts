// What the till's screens say in each state: the set-up page's code and status lines, and the
// lost-till screen's message and buttons.
import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { createElement } from "react";
import { tillSetupLines } from "../../src/identity/TillSetupScreen";
import { tillLostLines, tillUnsentLines } from "../../src/identity/TillLostScreen";
import { mustAskBeforeLeaving, pairAgainQuestion } from "../../src/identity/tillPairAgain";
import { EMPTY_UNSENT, summarizeUnsent, type UnsentRow } from "../../src/sync/unsent";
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

describe("what a lost till still holds, and the question before pairing again", () => {
  const row = (table: string, status: string, n: number, value: number | null = null): UnsentRow =>
    ({ shop_id: "s", shop_name: "Corner Shop", table_name: table, status, n, oldest: null, value });
  const money = (v: number) => `₦${v}`;
  const later = "sent once this till is paired again.";
  it.each([
    ["nothing could be counted", null, true, [],
      "Brenvik couldn't check what this till hasn't sent yet. Anything unsent stays on this computer and is sent once this till is paired again."],
    ["nothing is unsent", EMPTY_UNSENT, false, [], ""],
    ["one sale", summarizeUnsent([row("sales", "pending", 1, 500), row("sold_items", "pending", 2)], "s"), true,
      ["1 change not sent yet", "1 sale (₦500)"],
      `1 sale (₦500) hasn't reached Brenvik yet. It stays on this computer and is ${later}`],
    ["two sales and a customer", summarizeUnsent([row("sales", "pending", 1, 500), row("sales", "syncing", 1, 250), row("customers", "pending", 1)], "s"), true,
      ["3 changes not sent yet", "2 sales (₦750) and 1 customer"],
      `2 sales (₦750) and 1 customer haven't reached Brenvik yet. They stay on this computer and are ${later}`],
    ["only a refused change", summarizeUnsent([row("customers", "conflict", 1)], "s"), true,
      ["1 change refused by Brenvik"], "Brenvik refused 1 change; it stays on this computer."],
    ["a sale waiting and two refused", summarizeUnsent([row("sales", "pending", 1, 500), row("expenses", "failed", 2)], "s"), true,
      ["1 change not sent yet", "1 sale (₦500)", "2 changes refused by Brenvik"],
      `1 sale (₦500) hasn't reached Brenvik yet. It stays on this computer and is ${later} Brenvik refused 2 changes; they stay on this computer too.`],
  ] as const)("%s", (_what, summary, ask, lines, body) => {
    expect(mustAskBeforeLeaving(summary)).toBe(ask);
    expect(tillUnsentLines(summary, money)).toEqual(lines);
    if (ask) expect(pairAgainQuestion(summary, money)).toEqual({ title: "Pair this till again?", body });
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
