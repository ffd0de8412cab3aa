// A box laid out apart from the page around content that is often drawn anew at the same size: the
// products list's page of rows, replaced for each key typed into its search. Without it each such
// change lays out the whole page again (its nested flexible boxes more than once); with size and
// layout containment (`.ui-held-height`, ui.css) it lays out the box alone. The box holds the height
// its content last had and takes the content's new height when that changes. It scrolls sideways
// itself, since content wider than a contained box does not widen the page's scrolling.
// Page thread only.

/** Fits `box` to its first child's height from now on; the returned function stops. A ref callback. */
export function holdHeight(box: HTMLElement | null): () => void {
  const content = box?.firstElementChild;
  if (!box || !(content instanceof HTMLElement) || typeof ResizeObserver === "undefined") return () => {};
  const fit = () => {
    // The box's own sideways scrollbar, when the content is wider than it, is added below the content.
    const height = `${Math.ceil(content.getBoundingClientRect().height) + box.offsetHeight - box.clientHeight}px`;
    if (box.style.height !== height) box.style.height = height;
  };
  const watch = new ResizeObserver(fit);
  watch.observe(content);
  watch.observe(box);
  fit();
  return () => watch.disconnect();
}
