// A sale's panel opens in sight and stays there while the page settles around it: the figures and the
// list often arrive after the sale (read on this device first), and what they add above the panel
// pushes it to the foot of a short window. Until the person scrolls, presses a key or taps, every
// change of the screen's size brings the panel back into view; after that, where they look is theirs.
// That holds from the moment the sale is chosen, not from when its panel arrives: on a busy machine
// the person may already be at work elsewhere on the page (a row's menu open), which a late scroll
// would pull away from under them.
import { useEffect, useMemo, type RefObject } from "react";
import { pageScrollerOf } from "../ui/useWindow";

const PERSON = ["wheel", "touchstart", "keydown", "pointerdown"] as const;

let lastActAt = -Infinity;
let listening = false;

function listenForActs(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  const note = () => {
    lastActAt = performance.now();
  };
  for (const type of PERSON) window.addEventListener(type, note, { capture: true, passive: true });
}

/**
 * The moment the panel's sale was chosen (the screen's first sight of `key`, the sale as opened): what
 * the person does after it leaves the view to them.
 */
export function useChosenAt(key: string): number {
  listenForActs();
  return useMemo(() => performance.now(), [key]);
}

/** Scrolls `scroller` the least that shows `panel` whole, or its top when it is taller than the view. */
function bringIntoSight(panel: HTMLElement, scroller: HTMLElement): void {
  const r = panel.getBoundingClientRect();
  const whole = scroller === document.scrollingElement;
  const top = whole ? 0 : scroller.getBoundingClientRect().top + scroller.clientTop;
  const bottom = whole ? window.innerHeight : top + scroller.clientHeight;
  let by = 0;
  if (r.bottom > bottom) by = r.bottom - bottom;
  if (r.top - by < top) by = r.top - top;
  if (Math.abs(by) >= 1) scroller.scrollTop += by;
}

export function usePanelInSight(ref: RefObject<HTMLElement | null>, key: string, chosenAt: number): void {
  useEffect(() => {
    if (lastActAt > chosenAt) return;
    const panel = ref.current;
    const scroller = panel ? pageScrollerOf(panel) : null;
    if (!panel || !scroller) return;
    const screen = panel.closest("main") ?? panel.parentElement;
    const watch = typeof ResizeObserver === "undefined" || !screen ? null : new ResizeObserver(() => bring());
    // The person's first act since the choice ends the watch at its next change of size.
    const bring = () => (lastActAt > chosenAt ? watch?.disconnect() : bringIntoSight(panel, scroller));
    bring();
    if (watch && screen) watch.observe(screen);
    return () => watch?.disconnect();
  }, [ref, key, chosenAt]);
}
