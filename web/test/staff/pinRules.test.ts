// Golden tables for the PIN rules and the PIN dialog's state machine.
import { describe, expect, it } from "vitest";
import { PIN_DIALOG_INITIAL, PIN_PAD_KEYS, PinRules, readPinStatus, type PinDialogState, type PinPerson } from "../../src/staff/pinRules";
import { PinWords } from "../../src/staff/pinWords";

const person = (over: Partial<PinPerson> = {}): PinPerson => ({
  id: "u1", name: "Chidi Eze", hasPin: true, locked: false, digits: 4, shuffle: false, isOwner: false, allowedUntil: null, ...over,
});
const dlg = (over: Partial<PinDialogState> = {}): PinDialogState => ({ ...PIN_DIALOG_INITIAL, isOpen: true, ...over });

/** Types the keys one by one as the dialog does. */
function typeKeys(d: PinDialogState, keys: string): { dialog: PinDialogState; effects: string[] } {
  const effects: string[] = [];
  for (const k of keys) {
    const next = PinRules.type(d, k);
    d = next.dialog;
    if (next.effect !== "none") effects.push(next.effect);
  }
  return { dialog: d, effects };
}

describe("isEasy", () => {
  it.each([
    ["1111", true], ["000000", true], ["1234", true], ["456789", true], ["9876", true], ["543210", true],
    ["1357", false], ["2468", false], ["1235", false], ["0987", false], ["9012", false], ["121212", false],
  ])("%s → %s", (pin, easy) => expect(PinRules.isEasy(pin)).toBe(easy));
});

describe("pad keys", () => {
  it("unshuffled keeps the fixed order", () => expect(PinRules.padKeys(false)).toEqual(PIN_PAD_KEYS));

  it("shuffled keeps the blank tenth and back twelfth, each digit once", () => {
    for (let i = 0; i < 50; i++) {
      const keys = PinRules.padKeys(true);
      expect(keys[9]).toBe("");
      expect(keys[11]).toBe("back");
      expect(keys.filter((k) => /^\d$/.test(k)).sort()).toEqual(["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]);
    }
  });

  it("shuffles from the last place down with the given source", () => {
    // Always picking place 0 rotates the ten digits.
    expect(PinRules.padKeys(true, () => 0)).toEqual(["2", "3", "4", "5", "6", "7", "8", "9", "0", "", "1", "back"]);
  });
});

describe("dialog transitions", () => {
  it.each<[string, Partial<PinDialogState>, string, Partial<PinDialogState>, string[]]>([
    ["first PIN: new → again", { step: "new" }, "2580", { step: "again", pin: "2580", entry: "" }, []],
    ["confirming the same PIN saves", { step: "again", pin: "2580" }, "2580", { step: "again", isSaving: true, entry: "2580" }, ["save"]],
    ["a different confirmation goes back to new", { step: "again", pin: "2580" }, "2581",
      { step: "new", pin: "", entry: "", error: "PINs don't match. Try again." }, []],
    ["an easy PIN is refused on new", { step: "new" }, "4321", { step: "new", entry: "", error: "That PIN is too easy to guess. Choose another." }, []],
    ["the proven current PIN is refused as new", { step: "new", current: "2580" }, "2580",
      { step: "new", entry: "", error: "That's already your PIN. Choose a different one." }, []],
    ["current PIN, full length, asks for a check", { step: "current", currentDigits: 6 }, "258014", { isSaving: true, entry: "258014" }, ["check"]],
    ["current PIN uses its own length, not the new one", { step: "current", currentDigits: 4, digits: 6 }, "2580", { isSaving: true }, ["check"]],
    ["the e-mailed code is six digits, then new", { step: "code" }, "123456", { step: "new", code: "123456", entry: "" }, []],
    ["six-digit new PIN asks for six again", { step: "new", digits: 6 }, "258014", { step: "again", pin: "258014" }, []],
    ["keys past the length are ignored", { step: "again", pin: "2580", isSaving: true, entry: "2580" }, "9", { entry: "2580" }, []],
    ["letters are ignored", { step: "new" }, "a2", { entry: "2" }, []],
  ])("%s", (_, start, keys, want, effects) => {
    const out = typeKeys(dlg(start), keys);
    expect(out.dialog).toMatchObject(want);
    expect(out.effects).toEqual(effects);
  });

  it("typing clears the error; back removes a digit but not while saving", () => {
    const d = PinRules.press(dlg({ entry: "1", error: "x" }), "2");
    expect(d).toMatchObject({ entry: "12", error: null });
    expect(PinRules.back(d).entry).toBe("1");
    expect(PinRules.back({ ...d, isSaving: true }).entry).toBe("12");
  });

  it("switching digits toggles 4 and 6 on new only", () => {
    const d = dlg({ entry: "12", error: "e" });
    expect(PinRules.canSwitchDigits(d)).toBe(true);
    expect(PinRules.switchDigits(d)).toMatchObject({ digits: 6, entry: "", error: null });
    expect(PinRules.canSwitchDigits(dlg({ step: "again" }))).toBe(false);
  });

  it("first step and who may ask for a code", () => {
    const me = person({ id: "me" });
    expect(PinRules.firstStep(null, me)).toBe("current");
    expect(PinRules.firstStep(null, { ...me, hasPin: false })).toBe("new");
    expect(PinRules.firstStep(person(), me)).toBe("new");
    const d = dlg({ step: "current" });
    expect(PinRules.canForget(d, me, "me")).toBe(true);
    expect(PinRules.canForget(d, me, "someone-else")).toBe(false);
    expect(PinRules.canForget({ ...d, isSending: true }, me, "me")).toBe(false);
  });

  it.each<[string, Partial<PinDialogState>, string, Partial<PinDialogState>]>([
    ["someone else's: back to new with the message", { person: person(), step: "again", pin: "2580" }, "wrong_pin", { step: "new", error: "msg" }],
    ["wrong current PIN", { step: "current", current: "1" }, "wrong_pin", { step: "current", current: "", error: "msg" }],
    ["locked", { step: "again", current: "2580" }, "pin_locked", { step: "current", current: "", error: "msg" }],
    ["bad code", { step: "again", code: "123456" }, "reauth_invalid",
      { step: "current", code: "", error: "That code is wrong or has expired. Tap Forgot PIN for a new one." }],
    ["same PIN after a code", { step: "again", code: "123456" }, "same_pin",
      { step: "current", code: "", error: "That's already your PIN. Enter it to choose a different one." }],
    ["same PIN otherwise", { step: "again" }, "same_pin", { step: "new", error: "That's already your PIN. Choose a different one." }],
    ["anything else", { step: "again" }, "server", { step: "new", error: "msg" }],
  ])("refused: %s", (_, start, code, want) => {
    const out = PinRules.refused(dlg({ ...start, entry: "2580", isSaving: true }), code, "msg");
    expect(out).toMatchObject({ ...want, entry: "", pin: "", isSaving: false });
  });

  it("who may manage whose PIN", () => {
    const status = { canManage: true, people: [] };
    const me = person({ id: "me" });
    expect(PinRules.canManage(status, person(), me)).toBe(true);
    expect(PinRules.canManage(status, me, me)).toBe(false);
    expect(PinRules.canManage(status, person({ isOwner: true }), me)).toBe(false);
    expect(PinRules.canManage(status, person({ isOwner: true }), { ...me, isOwner: true })).toBe(true);
    expect(PinRules.canManage({ canManage: false, people: [] }, person(), me)).toBe(false);
  });

  it("reads a status answer defensively", () => {
    expect(readPinStatus({ canManage: true, people: [{ id: "a", name: "A", hasPin: true, digits: 6, allowedUntil: "" }, { name: "no id" }, 3] }))
      .toEqual({ canManage: true, people: [person({ id: "a", name: "A", digits: 6 })] });
    expect(readPinStatus("x")).toBeNull();
  });
});

describe("dialog words", () => {
  it.each<[string, Partial<PinDialogState>, string, string | null]>([
    ["my first PIN", {}, "Choose a 4-digit PIN", "Your PIN identifies you on a shared device."],
    ["my new six-digit PIN", { hadPin: true, digits: 6 }, "Choose a new 6-digit PIN", null],
    ["someone's first PIN", { person: person() }, "Choose a PIN for Chidi", null],
    ["someone's new PIN", { person: person(), hadPin: true }, "Choose a new PIN for Chidi", null],
    ["checking the current one", { step: "current", isSaving: true }, "Enter your current PIN", "Checking…"],
    ["code", { step: "code" }, "Enter the emailed code", "We emailed you a 6-digit code."],
    ["sending", { step: "current", isSending: true }, "Enter your current PIN", "Sending a code…"],
    ["again", { step: "again" }, "Confirm your PIN", null],
    ["saved", { step: "saved" }, "PIN saved", null],
  ])("%s", (_, over, prompt, hint) => {
    expect(PinWords.prompt(dlg(over))).toBe(prompt);
    expect(PinWords.hint(dlg(over))).toBe(hint);
  });

  it("person lines", () => {
    expect(PinWords.state(person({ hasPin: false }))).toBe("No PIN");
    expect(PinWords.state(person({ locked: true }))).toBe("Locked: too many attempts");
    expect(PinWords.action(person(), false)).toBe("Reset PIN");
    expect(PinWords.action(person(), true)).toBe("Change PIN");
    expect(PinWords.cleared("Chidi Eze")).toBe("Chidi's PIN was removed. They can set a new one.");
  });
});
