// A barcode scanner types digits faster than a person and may end with the keyboard's decimal
// separator; that stray "." or "," must not reach the input field.

const DIGIT_GAP_MS = 35;
const SEPARATOR_GAP_MS = 60;
const MIN_RUN = 4;

export function createScanTyping() {
  let run = 0;
  let last = -Infinity;
  return {
    isStray(key: string, at: number): boolean {
      if (key.length === 1 && key >= "0" && key <= "9") {
        run = at - last <= DIGIT_GAP_MS ? run + 1 : 1;
        last = at;
        return false;
      }
      if ((key === "." || key === ",") && run >= MIN_RUN && at - last <= SEPARATOR_GAP_MS) {
        run = 0;
        return true;
      }
      run = 0;
      return false;
    },
  };
}
