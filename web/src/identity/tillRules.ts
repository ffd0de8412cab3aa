// The till's pairing constants, texts and form rules. Pure: no React, no bridge.

export const TILL_CLAIM_EVERY_MS = 3000;
export const TILL_REFRESH_EARLY_MS = 60_000;
export const TILL_CODE_LENGTH = 8;
export const TILL_NAME_MAX = 60;
/** No I, L, O, 0 or 1: nothing a person could read two ways off a screen. */
export const TILL_CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
/** The platform this application names when it asks for a pairing code. */
export const TILL_PLATFORM = "desktop";

export const TILL_COPY = {
  offline: "No internet. Connect this device to pair it.",
  failed: "Couldn't get a code. Try again.",
  expired: "The code expired. Get a new one.",
  codeShort: "Type the 8-character code shown on the till.",
  nameMissing: "Give the till a name, like Front till.",
  locationMissing: "Pick where this till is.",
  lostTitle: "This till needs to reconnect",
  removed: "It couldn't confirm itself with your shop. Your sales and stock are safe on this device. Check the internet, then try again.",
  retryOffline: "Still can't reach Brenvik. Check the internet, then try again.",
  retryRefused: "Your shop no longer recognises this till. To keep selling here, the owner or someone who manages staff pairs it again.",
  clock: "This till's date and time are off. Fix them, then reopen the app.",
  key: "This till couldn't prove it's the same device. Your sales and stock are safe on this device. Try again.",
} as const;

export type TillCopyKey = keyof typeof TILL_COPY;

export interface AddTillForm {
  code: string;
  name: string;
  locationId: string | null;
}

export const TillRules = {
  /** Upper case, only the alphabet's characters, at most eight of them. */
  cleanCode(text: string): string {
    let out = "";
    for (const ch of text.toUpperCase()) {
      if (out.length === TILL_CODE_LENGTH) break;
      if (TILL_CODE_ALPHABET.includes(ch)) out += ch;
    }
    return out;
  },

  /** The cleaned code in two groups of four. */
  showCode(text: string): string {
    const c = TillRules.cleanCode(text);
    return c.length > 4 ? `${c.slice(0, 4)}-${c.slice(4)}` : c;
  },

  /** What keeps the add-till form from being sent, or null. */
  problem(form: AddTillForm): TillCopyKey | null {
    if (form.code.length !== TILL_CODE_LENGTH) return "codeShort";
    const name = form.name.trim();
    if (name === "" || [...name].length > TILL_NAME_MAX) return "nameMissing";
    if (!form.locationId) return "locationMissing";
    return null;
  },
};

/** The texts a till signs; `ts` is milliseconds since the epoch, written in decimal. */
export const TillMessages = {
  claim: (pairingId: string, ts: number): string => `brenvik:claim:${pairingId}:${Math.trunc(ts)}`,
  refresh: (loginId: string, ts: number): string => `brenvik:refresh:${loginId}:${Math.trunc(ts)}`,
};
