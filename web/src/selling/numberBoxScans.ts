// A scanner's burst aimed at a box for a number (a count, quantity, price or amount) must never
// become that number: its digits would be saved as a count of thousands. The burst is told as
// everywhere else (`createScanListener`); from its second key on, the box is put back as it was before
// the burst and the keys type nothing. A finished scan goes to the screen that takes scans from its
// number boxes (the line is found) or is refused with a word; a quick person's short burst is typed
// into the box after all.
import { createScanListener, isNumberBox, type ScanTimers } from "./cartScan";

/** What a screen does with a code scanned into one of its number boxes; false when it cannot now. */
export type NumberBoxScanTaker = (code: string) => boolean;

const takers: NumberBoxScanTaker[] = [];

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
};

/** Sets a box's text as typing would, so the page's own change handlers see it. */
function setBoxValue(box: HTMLInputElement, text: string): void {
  // React keeps its own note of a box's value: the prototype's setter goes past it, so the input event counts.
  const proto = typeof HTMLInputElement === "undefined" ? null : HTMLInputElement.prototype;
  const set = proto && box instanceof HTMLInputElement ? Object.getOwnPropertyDescriptor(proto, "value")?.set : undefined;
  if (set) set.call(box, text);
  else box.value = text;
  box.dispatchEvent(new Event("input", { bubbles: true }));
}

type GuardedKey = Pick<KeyboardEvent, "key" | "timeStamp" | "target" | "ctrlKey" | "metaKey" | "altKey" | "preventDefault" | "stopPropagation">;

/**
 * The window's key presses, in its capture phase (before the box and the page's own handlers), for
 * every number box of the program. `say` tells a person why a scan was refused.
 */
export function numberBoxGuard(say: (text: string) => void, timers?: ScanTimers, now?: () => number) {
  let box: HTMLInputElement | null = null;
  let before = "";
  /** The box's text after the first key that typed before the burst could be told; null when none did. */
  let afterFirst: string | null = null;
  let held = "";
  let scanned = false;

  const scans = createScanListener(
    {
      onScan: (code) => {
        if (box && afterFirst !== null) setBoxValue(box, before);
        afterFirst = null;
        held = "";
        scanned = true;
        const taker = takers.at(-1);
        if (!taker || !taker(code)) say(NumberBoxScans.refusedText(code));
      },
      onShortBurst: () => {
        if (box && afterFirst !== null) setBoxValue(box, afterFirst + held);
        afterFirst = null;
        held = "";
      },
      onScanQty: () => {},
      onClearQty: () => {},
    },
    timers,
    now,
  );

  const onKey = (e: GuardedKey) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const target = e.target;
    if (!isNumberBox(target)) return;
    scanned = false;
    const role = scans.key(e.key, e.timeStamp, true);
    if (role === "alone") {
      if (e.key.length === 1) (box = target), (before = target.value), (afterFirst = null), (held = "");
      return;
    }
    // A short burst's Enter is a quick person's: the box has its keys back and takes the Enter as ever.
    if (e.key === "Enter" && role === "burst" && !scanned) return;
    if (e.key.length === 1 && role === "burst" && box) {
      if (afterFirst === null) (afterFirst = box.value), setBoxValue(box, before);
      held += e.key;
    }
    e.preventDefault();
    e.stopPropagation();
  };
  // A click or the focus leaving ends a quick person's keys at once, so the box has them all before
  // the click's own handlers read it.
  const onMoveOn = () => {
    if (afterFirst !== null) scans.settle();
  };
  return { onKey, onMoveOn, stop: () => scans.stop() };
}
