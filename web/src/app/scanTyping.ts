// A barcode scanner types digits faster than a person and may end with the keyboard's decimal
// separator; that stray "." or "," must not reach the input field. A separator in the middle of a fast
// burst is a decimal point, not a scanner's suffix: a price typed or sent in one go ("1234.56") keeps
// it. So a separator after a fast run is held back, and the next key decides: a digit puts it back in
// front of itself, anything else (Enter, Tab, another key, or nothing at all) drops it.

const DIGIT_GAP_MS = 35;
const SEPARATOR_GAP_MS = 60;
const MIN_RUN = 4;
/** How long a held separator waits for the digit that makes it a decimal point. */
export const HELD_SEPARATOR_MS = 1000;

export function createScanTyping() {
  let run = 0;
  let last = -Infinity;
  let held: { separator: string; at: number } | null = null;
  const isDigit = (key: string) => key.length === 1 && key >= "0" && key <= "9";
  return {
    /**
     * The separator to put in front of this key: the one held back just before, when this key is a digit
     * that comes soon enough to make it a decimal point; null otherwise. Every key ends the hold.
     */
    takeHeld(key: string, at: number): string | null {
      const h = held;
      held = null;
      return h && isDigit(key) && at - h.at <= HELD_SEPARATOR_MS ? h.separator : null;
    },
    isStray(key: string, at: number): boolean {
      if (isDigit(key)) {
        run = at - last <= DIGIT_GAP_MS ? run + 1 : 1;
        last = at;
        return false;
      }
      if ((key === "." || key === ",") && run >= MIN_RUN && at - last <= SEPARATOR_GAP_MS) {
        run = 0;
        held = { separator: key, at };
        return true;
      }
      run = 0;
      return false;
    },
  };
}
