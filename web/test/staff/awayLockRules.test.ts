import { describe, expect, it } from "vitest";
import { AWAY_LOCK_INITIAL_STATE, AwayLockRules, type AwayLockState } from "../../src/staff/awayLockRules";

const locked = (entry = "", more: Partial<AwayLockState> = {}): AwayLockState => ({ ...AWAY_LOCK_INITIAL_STATE, isLocked: true, entry, ...more });

describe("away lock rules", () => {
  it.each([
    ["a digit is added", locked("1"), "2", 4, "12", false],
    ["the last digit starts the check", locked("123"), "4", 4, "1234", true],
    ["six digits for a six-digit PIN", locked("1234"), "5", 6, "12345", false],
    ["not a digit", locked("1"), "x", 4, "1", false],
    ["two characters", locked("1"), "12", 4, "1", false],
    ["while checking", locked("1234", { isChecking: true }), "5", 4, "1234", false],
    ["unlocked", { ...AWAY_LOCK_INITIAL_STATE }, "1", 4, "", false],
    ["entry already full", locked("1234"), "5", 4, "1234", false],
  ])("press: %s", (_l, state, key, digits, entry, submit) => {
    const out = AwayLockRules.press(state, key, digits);
    expect(out.state.entry).toBe(entry);
    expect(out.submit).toBe(submit);
    expect(out.state.isChecking).toBe(submit || state.isChecking);
  });

  it("a new digit keeps an error until the check starts; back removes one digit, never while checking", () => {
    const withError = locked("", { error: "Wrong PIN" });
    expect(AwayLockRules.press(withError, "1", 4).state.error).toBe("Wrong PIN");
    expect(AwayLockRules.press(locked("123", { error: "Wrong PIN" }), "4", 4).state.error).toBeNull();
    expect(AwayLockRules.back(locked("12")).entry).toBe("1");
    expect(AwayLockRules.back(locked("1234", { isChecking: true })).entry).toBe("1234");
    expect(AwayLockRules.back(locked(""))).toEqual(locked(""));
  });

  it.each([
    [AwayLockRules.stored("S", "U"), true],
    [AwayLockRules.stored("S", "V"), false],
    [AwayLockRules.stored("T", "U"), false],
    [null, false],
    ["", false],
    ["{", false],
    ["null", false],
    ['"S"', false],
  ])("savedFor(%s) for shop S and person U is %s", (text, yes) => {
    expect(AwayLockRules.savedFor(text, "S", "U")).toBe(yes);
  });

  it.each([
    [locked("1234", { isChecking: true, error: "x" }), "Checking…"],
    [locked("", { error: "Wrong PIN" }), "Wrong PIN"],
    [locked(""), "Enter your PIN"],
  ])("line %#", (state, line) => {
    expect(AwayLockRules.line(state)).toBe(line);
  });
});
