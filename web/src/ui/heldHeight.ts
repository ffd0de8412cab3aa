// A box laid out apart from the page around content that is often drawn anew at the same size: the
// products list's page of rows, replaced for each key typed into its search. Without it each such
// change lays out the whole page again (its nested flexible boxes more than once); with size and
// layout containment (`.ui-held-height`, ui.css) it lays out the box alone. The box holds the height
// its content last had and takes the content's new height when that changes. It scrolls sideways
// itself, since content wider than a contained box does not widen the page's scrolling.
// Page thread only.
import { useCallback, useLayoutEffect, useRef } from "react";

/** Fits `box` to its first child's height now and whenever that child's size changes. */
export function holdHeight(box: HTMLElement): { fit(): void; stop(): void } {
  const content = box.firstElementChild;
  if (!(content instanceof HTMLElement)) return { fit() {}, stop() {} };
  const fit = () => {
    // The box's own sideways scrollbar, when it takes room, is added below the content.
    const height = `${Math.ceil(content.getBoundingClientRect().height) + box.offsetHeight - box.clientHeight}px`;
    if (box.style.height !== height) box.style.height = height;
  };
  // Only the content is watched: the box's own height changes here, and watching it as well would
  // leave its notice undelivered in the same frame (a "ResizeObserver loop" error on the window).
  const watch = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fit);
  watch?.observe(content);
  fit();
  return { fit, stop: () => watch?.disconnect() };
}

/**
 * The ref callback of a held-height box whose content the calling component draws. The box is fitted
 * after each of its drawings, before anything else can run: a size change seen only by the observer,
 * at the next frame, would leave new rows clipped until then, and a click (a person's or a test's)
 * that comes in between would find them hidden.
 */
export function useHeldHeight(): (box: HTMLElement | null) => (() => void) | undefined {
  const held = useRef<{ fit(): void; stop(): void } | null>(null);
  useLayoutEffect(() => held.current?.fit());
  return useCallback((box: HTMLElement | null) => {
    if (!box) return undefined;
    const h = holdHeight(box);
    held.current = h;
    return () => {
      h.stop();
      if (held.current === h) held.current = null;
    };
  }, []);
}
