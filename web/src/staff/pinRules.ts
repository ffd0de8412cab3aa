// Staff PINs: the status the backend answers, the rules of a PIN, and the PIN dialog as a pure state
// machine. No React, no bridge, no storage: every function takes what it needs and returns new values.

export const PIN_LENGTH = 4;
export const PIN_LONG_LENGTH = 6;
export const PIN_CODE_LENGTH = 6;
export const PIN_PAD_KEYS: readonly string[] = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "back"];
export const PIN_SAVED_MS = 1100;

export interface PinPerson {
  id: string;
  name: string;
  hasPin: boolean;
  locked: boolean;
  digits: number;
  shuffle: boolean;
  isOwner: boolean;
  allowedUntil: string | null;
}

export interface PinStatus {
  canManage: boolean;
  people: PinPerson[];
}

export type PinStep = "current" | "code" | "new" | "again" | "saved";

export interface PinDialogState {
  isOpen: boolean;
  /** null: my own PIN; else the person whose PIN is being set. */
  person: PinPerson | null;
  hadPin: boolean;
  step: PinStep;
  digits: number;
  currentDigits: number;
  entry: string;
  current: string;
  code: string;
  pin: string;
  isSending: boolean;
  isSaving: boolean;
  error: string | null;
}

export const PIN_DIALOG_INITIAL: PinDialogState = {
  isOpen: false,
  person: null,
  hadPin: false,
  step: "new",
  digits: PIN_LENGTH,
  currentDigits: PIN_LENGTH,
  entry: "",
  current: "",
  code: "",
  pin: "",
  isSending: false,
  isSaving: false,
  error: null,
};

/** Texts the rules themselves put into the dialog. */
export const PIN_RULE_TEXTS = {
  easy: "That PIN is too easy to guess. Choose another.",
  mismatch: "PINs don't match. Try again.",
  same: "That's already your PIN. Choose a different one.",
  knewIt: "That's already your PIN. Enter it to choose a different one.",
  badCode: "That code is wrong or has expired. Tap Forgot PIN for a new one.",
} as const;

const isDigit = (k: string) => k.length === 1 && k >= "0" && k <= "9";

function str(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/** A status answer read defensively: anything unreadable becomes an empty list. */
export function readPinStatus(raw: unknown): PinStatus | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as { canManage?: unknown; people?: unknown };
  const people = Array.isArray(r.people) ? r.people : [];
  return {
    canManage: r.canManage === true,
    people: people
      .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null && typeof (p as { id?: unknown }).id === "string")
      .map((p) => ({
        id: String(p.id),
        name: str(p.name),
        hasPin: p.hasPin === true,
        locked: p.locked === true,
        digits: p.digits === PIN_LONG_LENGTH ? PIN_LONG_LENGTH : PIN_LENGTH,
        shuffle: p.shuffle === true,
        isOwner: p.isOwner === true,
        allowedUntil: typeof p.allowedUntil === "string" && p.allowedUntil !== "" ? p.allowedUntil : null,
      })),
  };
}

/** A whole number in [0, n) from the platform's secure random source, without modulo bias. */
export function secureIndex(n: number): number {
  if (n <= 1) return 0;
  const limit = Math.floor(0x1_0000_0000 / n) * n;
  const buf = new Uint32Array(1);
  for (;;) {
    crypto.getRandomValues(buf);
    if (buf[0]! < limit) return buf[0]! % n;
  }
}

/** What a key press and the advance after it ask the caller to do next. */
export type PinEffect = "none" | "check" | "save";

export const PinRules = {
  isEasy(pin: string): boolean {
    if (pin.length < 2) return true;
    const d = [...pin].map(Number);
    const steps = d.slice(1).map((x, i) => x - d[i]!);
    return steps.every((s) => s === 0) || steps.every((s) => s === 1) || steps.every((s) => s === -1);
  },

  me(status: PinStatus | null, userId: string | null): PinPerson | null {
    if (!status || !userId) return null;
    return status.people.find((p) => p.id === userId) ?? null;
  },

  firstStep(person: PinPerson | null, me: PinPerson | null): PinStep {
    return person === null && me?.hasPin ? "current" : "new";
  },

  digits(person: PinPerson | null): number {
    return person?.digits === PIN_LONG_LENGTH ? PIN_LONG_LENGTH : PIN_LENGTH;
  },

  length(d: PinDialogState): number {
    if (d.step === "code") return PIN_CODE_LENGTH;
    if (d.step === "current") return d.currentDigits;
    if (d.step === "again") return d.pin.length;
    return d.digits;
  },

  canSwitchDigits(d: PinDialogState): boolean {
    return d.isOpen && d.step === "new" && !d.isSaving;
  },

  switchDigits(d: PinDialogState): PinDialogState {
    return { ...d, digits: d.digits === PIN_LONG_LENGTH ? PIN_LENGTH : PIN_LONG_LENGTH, entry: "", error: null };
  },

  /** The pad's keys; with shuffle the ten digits trade places among the digit places only. */
  padKeys(shuffle: boolean, random: (n: number) => number = secureIndex): string[] {
    const keys = [...PIN_PAD_KEYS];
    if (!shuffle) return keys;
    const places = keys.map((k, i) => (isDigit(k) ? i : -1)).filter((i) => i >= 0);
    const digits = places.map((i) => keys[i]!);
    for (let i = digits.length - 1; i > 0; i--) {
      const j = random(i + 1);
      [digits[i], digits[j]] = [digits[j]!, digits[i]!];
    }
    places.forEach((p, n) => (keys[p] = digits[n]!));
    return keys;
  },

  /** Only the account holder at their own pad may ask for an e-mailed code, never a seller on their session. */
  canForget(d: PinDialogState, me: PinPerson | null, signedInUserId: string | null): boolean {
    return d.person === null && d.step === "current" && !d.isSaving && !d.isSending && me !== null && me.id === signedInUserId;
  },

  press(d: PinDialogState, key: string): PinDialogState {
    if (d.isSaving || d.isSending || d.step === "saved" || !isDigit(key)) return d;
    if (d.entry.length >= PinRules.length(d)) return d;
    return { ...d, entry: d.entry + key, error: null };
  },

  back(d: PinDialogState): PinDialogState {
    if (d.isSaving || d.entry === "") return d;
    return { ...d, entry: d.entry.slice(0, -1) };
  },

  /** After a digit: nothing until the entry is full, then the step's own move. */
  advance(d: PinDialogState): { dialog: PinDialogState; effect: PinEffect } {
    if (d.entry.length < PinRules.length(d)) return { dialog: d, effect: "none" };
    switch (d.step) {
      case "current":
        return { dialog: { ...d, isSaving: true }, effect: "check" };
      case "code":
        return { dialog: { ...d, code: d.entry, entry: "", step: "new" }, effect: "none" };
      case "new":
        if (PinRules.isEasy(d.entry)) return { dialog: { ...d, entry: "", error: PIN_RULE_TEXTS.easy }, effect: "none" };
        if (d.current !== "" && d.entry === d.current) return { dialog: { ...d, entry: "", error: PIN_RULE_TEXTS.same }, effect: "none" };
        return { dialog: { ...d, pin: d.entry, entry: "", step: "again" }, effect: "none" };
      case "again":
        if (d.entry !== d.pin) return { dialog: { ...d, pin: "", entry: "", step: "new", error: PIN_RULE_TEXTS.mismatch }, effect: "none" };
        return { dialog: { ...d, isSaving: true }, effect: "save" };
      default:
        return { dialog: d, effect: "none" };
    }
  },

  /** One key of the pad or keyboard: the digit, then the advance, only when the digit was taken. */
  type(d: PinDialogState, key: string): { dialog: PinDialogState; effect: PinEffect } {
    const next = PinRules.press(d, key);
    return next === d ? { dialog: d, effect: "none" } : PinRules.advance(next);
  },

  proved(d: PinDialogState): PinDialogState {
    return { ...d, current: d.entry, entry: "", step: "new", error: null, isSaving: false };
  },

  canManage(status: PinStatus | null, person: PinPerson, me: PinPerson | null): boolean {
    if (!status?.canManage) return false;
    if (me && person.id === me.id) return false;
    return !person.isOwner || me?.isOwner === true;
  },

  /** A failed check or save: where the dialog goes back to, and what it says. */
  refused(d: PinDialogState, code: string, message: string): PinDialogState {
    const base: PinDialogState = { ...d, entry: "", pin: "", isSaving: false };
    if (d.person !== null) return { ...base, step: "new", error: message };
    if (code === "wrong_pin" || code === "pin_locked") return { ...base, step: "current", current: "", error: message };
    if (code === "reauth_invalid" || code === "reauth_required") return { ...base, step: "current", code: "", error: PIN_RULE_TEXTS.badCode };
    if (code === "same_pin" && d.code !== "") return { ...base, step: "current", code: "", error: PIN_RULE_TEXTS.knewIt };
    return { ...base, step: "new", error: code === "same_pin" ? PIN_RULE_TEXTS.same : message };
  },
};
