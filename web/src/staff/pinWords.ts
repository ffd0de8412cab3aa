// What the PIN screens say, as functions of the dialog and the people. Pure.
import { PIN_RULE_TEXTS, type PinDialogState, type PinPerson } from "./pinRules";

export const PINS_COPY = {
  mine: "My PIN",
  why: "Your PIN identifies you on a shared device.",
  set: "Set PIN",
  change: "Change PIN",
  setNew: "Reset PIN",
  clear: "Remove PIN",
  saved: "PIN saved",
  offline: "PINs need an internet connection.",
  easy: PIN_RULE_TEXTS.easy,
  mismatch: PIN_RULE_TEXTS.mismatch,
  same: PIN_RULE_TEXTS.same,
  forgot: "Forgot PIN?",
  codeSent: "We emailed you a 6-digit code.",
  sending: "Sending a code…",
  checking: "Checking…",
  knewIt: PIN_RULE_TEXTS.knewIt,
  useLong: "Use 6 digits instead",
  useShort: "Use 4 digits instead",
  shuffle: "Shuffle my keypad",
  shuffleWhy: "The numbers move each time, so nobody learns your PIN by watching.",
  shuffleNeedsPin: "Set your PIN first.",
  badCode: PIN_RULE_TEXTS.badCode,
} as const;

/** Fallback sentences of the PIN actions' failures. */
export const PIN_FAILURES = {
  load: "Couldn't load PINs.",
  check: "That PIN didn't match.",
  send: "Couldn't send a code. Try again.",
  save: "Couldn't save the PIN. Try again.",
  clear: "Couldn't clear the PIN. Try again.",
  keypad: "Couldn't save that. Try again.",
} as const;

export const firstName = (name: string): string => name.trim().split(/\s+/)[0] ?? "";

export const PinWords = {
  prompt(d: PinDialogState): string {
    if (d.step === "saved") return PINS_COPY.saved;
    if (d.step === "current") return "Enter your current PIN";
    if (d.step === "code") return "Enter the emailed code";
    if (d.step === "again") return "Confirm your PIN";
    if (d.person) return (d.hadPin ? "Choose a new PIN for " : "Choose a PIN for ") + firstName(d.person.name);
    return `${d.hadPin ? "Choose a new " : "Choose a "}${d.digits}-digit PIN`;
  },

  hint(d: PinDialogState): string | null {
    if (d.isSending) return PINS_COPY.sending;
    if (d.step === "current" && d.isSaving) return PINS_COPY.checking;
    if (d.step === "code") return PINS_COPY.codeSent;
    if (d.person === null && !d.hadPin && d.step === "new") return PINS_COPY.why;
    return null;
  },

  state(p: PinPerson): string {
    if (!p.hasPin) return "No PIN";
    return p.locked ? "Locked: too many attempts" : "PIN set";
  },

  action(p: PinPerson, mine: boolean): string {
    if (!p.hasPin) return PINS_COPY.set;
    return mine ? PINS_COPY.change : PINS_COPY.setNew;
  },

  switchDigits(d: PinDialogState): string {
    return d.digits === 6 ? PINS_COPY.useShort : PINS_COPY.useLong;
  },

  cleared(name: string): string {
    return `${firstName(name)}'s PIN was removed. They can set a new one.`;
  },
};
