// Names shown in lists, tiles and the cart are kept to a line or two (ui-clip and ui-clip-2 in ui.css),
// a panel's heading to five (ui-clip-5):
// one kept by the server at thousands of characters would otherwise push columns apart and run over
// the prices beside it. A clipped one shows in full when the pointer rests on it. Page thread only.

const CLIPPED = ".ui-clip, .ui-clip-2, .ui-clip-5";

/** Whether the element shows less than its whole text. */
export const isClipped = (el: Element): boolean => el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1;

/** From now on every clipped name carries its full text as its tooltip while it is clipped. */
export function installClippedTitles(doc: Document = document): () => void {
  const over = (e: Event) => {
    const el = e.target instanceof Element ? e.target.closest(CLIPPED) : null;
    if (!(el instanceof HTMLElement)) return;
    // Read afresh each time: the element may show another name, or another width, since.
    if (isClipped(el)) el.title = el.textContent ?? "";
    else el.removeAttribute("title");
  };
  doc.addEventListener("mouseover", over, true);
  return () => doc.removeEventListener("mouseover", over, true);
}
