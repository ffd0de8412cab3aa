// A scanner's burst aimed at a box for a number (a count, quantity, price or amount) must never
// become that number: its digits would be saved as a count of thousands. The burst is told as
// everywhere else (`createScanListener`), within the one box it began in, and is a code only in the
// shape of one (`isPossibleBarcode`: six or more letters, digits, dashes). The keys a person could
// have typed, up to five, type as ever; from the sixth key of a code the box is put back as it was
// before the burst and the keys type nothing. A finished code goes to the screen that takes scans
// from its number boxes (the line is found) or is refused with a word; one scanned into a box of a
// dialog is refused, however late the burst ends, for the screen behind is not the dialog's. A price
// sent in one go ("1234.56") is no code: it types whole.
import { createScanListener, DIALOG_OVER_SCREEN, isNumberBox, isPossibleBarcode, type ScanTimers } from "./cartScan";

/** Takes a code scanned into a number box (`raw`: its keys as they came, see `ScanEnd`); false refuses it. */
export type NumberBoxScanTaker = (code: string, raw: string) => boolean;

const takers: NumberBoxScanTaker[] = [];

/**
 * The input events that put a box back as it was before a burst. A screen that keeps more than the
 * box's text for what is typed (a quantity taken at once, a count's stock as first seen, a filter
 * waiting to apply) hears in them no typing: what it kept before the burst's first keys stands again.
 */
const putBacks = new WeakSet<Event>();

export const NumberBoxScans = {
  /** While a screen is shown, scans into its number boxes are its own. Answers the way to stop. */
  take(taker: NumberBoxScanTaker): () => void {
    takers.push(taker);
    return () => {
      const at = takers.lastIndexOf(taker);
      if (at >= 0) takers.splice(at, 1);
    };
  },
  refusedText(code: string): string {
    return `"${code}" was scanned, not typed: the box was left as it was`;
  },
  /** Whether a box's change (the input event, or React's change event over it) is the box put back before a burst. */
  isPutBack(e: Event | { nativeEvent: Event }): boolean {
    return putBacks.has("nativeEvent" in e ? e.nativeEvent : e);
  },
};

/**
 * Sets a box's text as typing would, so the page's own change handlers see it; `putBack` marks the
 * box put back as it was before the burst (`NumberBoxScans.isPutBack`), else the keys are typing.
 */
function setBoxValue(box: HTMLInputElement, text: string, putBack = false): void {
  // React keeps its own note of a box's value: the prototype's setter goes past it, so the input event counts.
  const proto = typeof HTMLInputElement === "undefined" ? null : HTMLInputElement.prototype;
  const set = proto && box instanceof HTMLInputElement ? Object.getOwnPropertyDescriptor(proto, "value")?.set : undefined;
  if (set) set.call(box, text);
  else box.value = text;
  const e = new Event("input", { bubbles: true });
  if (putBack) putBacks.add(e);
  box.dispatchEvent(e);
}

type GuardedKey = Pick<KeyboardEvent, "key" | "timeStamp" | "target" | "ctrlKey" | "metaKey" | "altKey" | "preventDefault" | "stopPropagation">;

/** Keys a person could have typed in one quick run into a number box; a code has more. */
const PERSON_RUN = 5;
const CODE_CHARS = /^[A-Za-z0-9_-]*$/;

/**
 * The window's key presses, in its capture phase (before the box and the page's own handlers), for
 * every number box of the program. `say` tells a person why a scan was refused.
 */
export function numberBoxGuard(say: (text: string) => void, timers?: ScanTimers, now?: () => number) {
  let box: HTMLInputElement | null = null;
  /** The box's text before the burst, what the burst's keys were, and whether they are no code. */
  let before = "";
  let typed = "";
  let notCode = false;
  /** The box's text when it was put back (the keys a person could have typed), and the keys held since. */
  let shown: string | null = null;
  let held = "";
  /** This burst was taken as a code. */
  let scanned = false;
  /** The box is in a dialog over the screen. */
  let inDialog = false;

  const giveBack = () => {
    if (box && shown !== null) setBoxValue(box, shown + held);
    shown = null;
    held = "";
  };
  const scans = createScanListener(
    {
      onScan: (code, how) => {
        if (notCode || !isPossibleBarcode(typed)) return giveBack();
        if (box && shown !== null) setBoxValue(box, before, true);
        shown = null;
        held = "";
        scanned = true;
        const taker = inDialog ? undefined : takers.at(-1);
        if (!taker || !taker(code, how.raw)) say(NumberBoxScans.refusedText(code));
      },
      onShortBurst: giveBack,
      onScanQty: () => {},
      onClearQty: () => {},
    },
    timers,
    now,
  );

  const onKey = (e: GuardedKey) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const target = e.target;
    // A scanner types into one box: a key that reaches anything else was sent after a person moved
    // on, however close the machine stamped it. The burst ends with its own box's keys and is decided
    // on them alone, so the next box's keys start a burst of their own and never put back the box
    // before. A scan's tail stays the scan's wherever the focus went meanwhile.
    if (box !== null && target !== box && !scanned) scans.end();
    if (!isNumberBox(target)) return;
    const role = scans.key(e.key, e.timeStamp, true);
    if (role === "alone" || role === "piece") {
      scanned = false;
      // After a short pause in the same box the keys may be the rest of a code, which puts back what
      // the box held before its first piece.
      const resumed = role === "piece" && box === target;
      if (e.key.length === 1) (before = resumed ? before : target.value), (box = target), (typed = e.key), (notCode = !CODE_CHARS.test(e.key)), (shown = null), (held = "");
      if (!resumed) inDialog = !!(target as { closest?: (s: string) => unknown }).closest?.(DIALOG_OVER_SCREEN);
      return;
    }
    if (notCode) return;
    const stop = () => (e.preventDefault(), e.stopPropagation());
    // The Enter of a code goes nowhere; that of a quick person's number is the box's as ever.
    if (e.key === "Enter") return void (scanned && stop());
    if (e.key.length !== 1 && [...e.key].length !== 1) return;
    if (role === "tail") return stop();
    typed += e.key;
    if (!CODE_CHARS.test(typed)) {
      // A point or a space: a number sent in one go, which has its keys back and types on.
      notCode = true;
      return giveBack();
    }
    if (shown === null && [...typed].length <= PERSON_RUN) return;
    if (shown === null && box) (shown = box.value), setBoxValue(box, before, true);
    held += e.key;
    stop();
  };
  return { onKey, stop: () => scans.stop() };
}
