// What the PIN dialog, the staff picker and Your tills put on the page for a state, rendered to markup.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { PinDialogView } from "../../src/staff/PinDialog";
import { PIN_DIALOG_INITIAL, type PinDialogState, type PinPerson, type PinStatus } from "../../src/staff/pinRules";
import { usePinsStore } from "../../src/staff/pinsStore";
import { SOON_SHOWN_MS, SellingGateView, tellTimeLeft } from "../../src/staff/SellingGate";
import { useSellingStore, type SellingState } from "../../src/staff/sellingStore";
import { YourTillsView } from "../../src/staff/YourTillsDialog";
import type { YourTillsState } from "../../src/staff/yourTillsStore";
import { showToast, shownToast, useToastStore } from "../../src/ui/toast";

const person = (over: Partial<PinPerson> = {}): PinPerson => ({
  id: "me", name: "Amara Okafor", hasPin: true, locked: false, digits: 4, shuffle: false, isOwner: true, allowedUntil: null, ...over,
});
const html = (c: unknown, props: object) => renderToStaticMarkup(createElement(c as never, props as never));
const text = (c: unknown, props: object) =>
  html(c, props)
    .replace(/<[^>]*>/g, "|")
    .split("|")
    .filter((t) => t.trim() !== "")
    .join(" | ")
    .replace(/&#x27;/g, "'");

const dialogOf = (d: Partial<PinDialogState>) => ({ ...PIN_DIALOG_INITIAL, isOpen: true, ...d });
const me = person();

describe("PIN dialog", () => {
  it.each<[string, Partial<PinDialogState>, string[], string[]]>([
    ["proving my PIN", { step: "current", hadPin: true }, ["My PIN", "Enter your current PIN", "Forgot PIN?"], ["Use 6 digits"]],
    ["choosing my new PIN", { step: "new", hadPin: true, current: "2580" }, ["Choose a new 4-digit PIN", "Use 6 digits instead"], ["Forgot PIN?"]],
    ["a wrong PIN", { step: "current", hadPin: true, error: "That PIN didn't match." }, ["That PIN didn't match."], []],
    ["saved", { step: "saved" }, ["PIN saved"], ["Delete last digit"]],
    ["for someone else", { person: person({ id: "c", name: "Chidi Eze" }), step: "new", hadPin: true }, ["Set PIN", "Choose a new PIN for Chidi"], ["Forgot PIN?"]],
  ])("%s", (_, d, shown, hidden) => {
    const t = text(PinDialogView, { d: dialogOf(d), me, signedIn: "me" });
    for (const s of shown) expect(t).toContain(s);
    for (const s of hidden) expect(t).not.toContain(s);
  });

  it("a seller at the account holder's pad is not offered an e-mailed code", () => {
    const seller = person({ id: "seller", name: "Chidi Eze", isOwner: false });
    expect(text(PinDialogView, { d: dialogOf({ step: "current", hadPin: true }), me: seller, signedIn: "me" })).not.toContain("Forgot PIN?");
  });
});

describe("staff picker", () => {
  const people = [
    person({ id: "a", name: "Amara Okafor" }), person({ id: "b", name: "Bola Adeyemi", hasPin: false }),
    person({ id: "c", name: "Chidi Eze", locked: true }), person({ id: "d", name: "Dayo Ige" }),
  ];
  const state = (over: Partial<SellingState>): SellingState => ({ ...useSellingStore.getInitialState(), isOn: true, shopId: "s", ...over });
  const gate = (s: Partial<SellingState>, status: PinStatus | null, ready: string[] | null = null, till = false) =>
    ({ s: state(s), status, ready, till });

  it("tiles with their notes; offline only people with usable data can be picked", () => {
    const props = gate({ idleMinutes: 2 }, { canManage: false, people }, ["a"]);
    expect(text(SellingGateView, props)).toBe(
      "Staff sign-in | AO | Amara Okafor | BA | Bola Adeyemi | No PIN | CE | Chidi Eze | Locked: too many attempts | DI | Dayo Ige | Needs internet | Auto-lock · 2 min",
    );
    expect(html(SellingGateView, props).match(/<button[^>]*disabled=""[^>]*class="picker-tile"|<button[^>]*class="picker-tile"[^>]*disabled=""/g)).toHaveLength(3);
  });

  it("the pad for a picked person, the check and the ended shift", () => {
    const t = text(SellingGateView, gate({ endedShift: "Amara Okafor", picker: { person: people[3]!, entry: "12", error: null, isChecking: true } }, null));
    expect(t).toContain("Hi Dayo");
    expect(t).toContain("Checking…");
    expect(t).toContain("Amara Okafor's shift has ended. Next person, tap your name.");
  });

  it("a till with nobody on it says how to add people; a signed-in seller sees nothing of the picker", () => {
    const none = { canManage: false, people: [person({ hasPin: false })] };
    expect(text(SellingGateView, gate({}, none, null, true))).toContain(
      "Nobody is on this till yet. | On your phone or computer, open Brenvik web, go to Your tills, and add this till.",
    );
    expect(text(SellingGateView, gate({}, none, null, false))).toContain("No staff have a PIN yet. Set PINs in Staff.");
    const seated = gate({ seller: { userId: "a", name: "Amara", isOwner: true }, timeUp: "up" }, none, null, true);
    expect(text(SellingGateView, seated)).toBe("");
  });
});

describe("a till's time-left notices", () => {
  const HELD = "2 of Rice were held for an online order until 14:30. The online buyer will be told before paying.";
  const said = () => {
    const t = shownToast();
    return t && [t.text, t.detail];
  };
  afterEach(() => vi.useRealTimers());

  it("toasts in turn with the others: five minutes left for its 15 s, time up staying until the time is up no more", () => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
    showToast(HELD, "info", 8000);
    vi.advanceTimersByTime(1000);
    tellTimeLeft("soon", null);
    expect(said()).toEqual([HELD, null]);
    vi.advanceTimersByTime(7000);
    expect(said()).toEqual(["5 minutes left on this till", "Add more time in Your tills on Brenvik web, or finish up."]);
    vi.advanceTimersByTime(SOON_SHOWN_MS - 1);
    expect(said()?.[0]).toBe("5 minutes left on this till");
    vi.advanceTimersByTime(1);
    expect(said()).toBeNull();

    tellTimeLeft("up", "soon");
    vi.advanceTimersByTime(60 * 60_000);
    expect(said()).toEqual(["Your time on this till is up", "Finish this payment. The till locks when it's done."]);
    tellTimeLeft(null, "up");
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

describe("Your tills", () => {
  it("rows, choices and the PIN row", () => {
    const noPin = person({ hasPin: false });
    const pins = { ...usePinsStore.getInitialState(), status: { canManage: false, people: [noPin] } };
    const t: YourTillsState = {
      isOpen: true, isLoading: false, error: null, busyId: null,
      tills: [
        { id: "t1", name: "Front till", location: "Main shop", allowed: true, until: null, selling: true },
        { id: "t2", name: "Back till", location: null, allowed: false, until: null, selling: false },
      ],
    };
    const out = text(YourTillsView, { t, pins, me: noPin });
    expect(out).toContain("Front till · Main shop | Added · always · You're signed in here | Remove");
    expect(out).toContain("Back till | Not added | 1 hr | 4 hrs | 8 hrs | Always");
    expect(out).toContain("My PIN | Not set yet | Set PIN");
    expect(out).toContain("Shuffle my keypad | Set your PIN first.");
  });
});
