// Overlays that block the application (the device gate, the away lock, the staff picker, every modal
// dialog) must really block it: a card drawn over the screen leaves the controls behind it reachable
// by Tab and Enter, so a person could open a section the gate is there to keep shut. While an overlay
// is up, everything beside it on its way up to the body is made `inert` (no focus, no clicks, out of
// the accessibility tree) and the keyboard's focus is kept inside it.
//
// Overlays stack: the one that shows on top (the highest z-index, then the later one in the page)
// is the live one, and the rest, lower overlays included, are inert behind it. Only what this module
// made inert is given back, so an element that was inert before stays so. Page thread only.

export interface OverlayDom {
  /** The z-index the overlay shows at; 0 for "auto". */
  layerOf(el: Element): number;
  /** The body every overlay lies in. */
  body(): Element;
  activeElement(): Element | null;
}

const realDom = (): OverlayDom => ({
  layerOf: (el) => Number.parseInt(getComputedStyle(el).zIndex, 10) || 0,
  body: () => document.body,
  activeElement: () => document.activeElement,
});

interface Layer {
  el: HTMLElement;
  focusBefore: Element | null;
}

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

let dom: OverlayDom | null = null;
const layers: Layer[] = [];
/** The elements this module made inert. */
const madeInert = new Set<HTMLElement>();
let observer: MutationObserver | null = null;

const domNow = (): OverlayDom => (dom ??= realDom());

/** Tests run the stack over a small tree of their own. */
export function setOverlayDom(next: OverlayDom | null): void {
  dom = next;
}

/** The overlay shown on top, or null: the highest layer, then the later one in document order. */
export function topOverlay(): HTMLElement | null {
  let top: Layer | null = null;
  for (const l of layers) {
    if (!top) {
      top = l;
      continue;
    }
    const a = domNow().layerOf(l.el);
    const b = domNow().layerOf(top.el);
    // A later element, or one inside the current top, follows it in the document.
    if (a > b || (a === b && (top.el.compareDocumentPosition(l.el) & 4) !== 0)) top = l;
  }
  return top?.el ?? null;
}

/** Every element beside `el` on its way up to the body: what must not be reachable while it is up. */
function besides(el: Element, body: Element): Set<HTMLElement> {
  const out = new Set<HTMLElement>();
  let node: Element = el;
  while (node !== body && node.parentElement) {
    const parent: Element = node.parentElement;
    for (const sibling of Array.from(parent.children)) {
      // The toasts: they hold no control, and a tap on one must stay its own (ui/toast.tsx).
      if (sibling !== node && !sibling.hasAttribute("data-over-overlays")) out.add(sibling as HTMLElement);
    }
    node = parent;
  }
  return out;
}

/** Brings the inert marks in line with the overlay on top now. */
function settle(): void {
  const top = topOverlay();
  const wanted = top ? besides(top, domNow().body()) : new Set<HTMLElement>();
  for (const el of madeInert) {
    if (wanted.has(el)) continue;
    el.inert = false;
    madeInert.delete(el);
  }
  for (const el of wanted) {
    if (madeInert.has(el) || el.inert) continue;
    el.inert = true;
    madeInert.add(el);
  }
}

function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (el) => !el.closest("[inert]") && el.getClientRects().length > 0,
  );
}

/** Focus into the overlay, unless it already holds it: the overlay itself, so Enter presses nothing. */
function focusInto(el: HTMLElement): void {
  const active = domNow().activeElement();
  if (active && el.contains(active)) return;
  el.focus({ preventScroll: true });
}

function onKeyDown(e: KeyboardEvent): void {
  if (e.key !== "Tab") return;
  const top = topOverlay();
  if (!top) return;
  const inside = tabbables(top);
  const active = domNow().activeElement();
  const first = inside[0];
  const last = inside[inside.length - 1];
  if (!first || !last) {
    e.preventDefault();
    top.focus({ preventScroll: true });
    return;
  }
  const at = active && top.contains(active) ? inside.indexOf(active as HTMLElement) : -2;
  // Past either end, or from anywhere outside, the way round goes on inside the overlay.
  if (e.shiftKey && (at <= 0 || active === top)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === inside.length - 1 || at === -2)) {
    e.preventDefault();
    first.focus();
  }
}

function onFocusIn(e: FocusEvent): void {
  const top = topOverlay();
  if (top && e.target instanceof Node && !top.contains(e.target)) top.focus({ preventScroll: true });
}

function onMutations(records: MutationRecord[]): void {
  const top = topOverlay();
  if (!top) return;
  // Only a change of the children along the overlay's way up can add something beside it.
  if (records.some((r) => r.target.contains(top))) settle();
  // A focused button the overlay took away (its card moved on to the next step) leaves the focus
  // nowhere: it goes back to the overlay, not to whatever Tab finds first.
  const active = domNow().activeElement();
  if (!active || active === document.body) top.focus({ preventScroll: true });
}

function listen(on: boolean): void {
  if (typeof document === "undefined") return;
  if (on) {
    document.addEventListener("keydown", onKeyDown, true);
    document.addEventListener("focusin", onFocusIn, true);
    if (typeof MutationObserver !== "undefined") {
      observer = new MutationObserver(onMutations);
      observer.observe(domNow().body(), { childList: true, subtree: true });
    }
  } else {
    document.removeEventListener("keydown", onKeyDown, true);
    document.removeEventListener("focusin", onFocusIn, true);
    observer?.disconnect();
    observer = null;
  }
}

/**
 * Makes `el` a blocking overlay until the returned function is called: everything beside it inert,
 * the focus in it. Letting go gives the focus back to where it was when the overlay came up, when
 * that can take it again.
 */
export function blockBehind(el: HTMLElement): () => void {
  const layer: Layer = { el, focusBefore: domNow().activeElement() };
  if (!el.hasAttribute("tabindex")) el.tabIndex = -1;
  el.setAttribute("data-blocking-overlay", "");
  layers.push(layer);
  if (layers.length === 1) listen(true);
  settle();
  if (topOverlay() === el) focusInto(el);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const wasTop = topOverlay() === el;
    layers.splice(layers.indexOf(layer), 1);
    settle();
    // It is on its way out of the page: never left inert beside the overlay below it.
    if (madeInert.delete(el)) el.inert = false;
    if (layers.length === 0) listen(false);
    if (!wasTop) return;
    // Back to where the focus was (a dialog opened from a gate gives it back to the gate's button),
    // else into the overlay that is on top now.
    const next = topOverlay();
    const back = layer.focusBefore as HTMLElement | null;
    const canGoBack = !!back && back.isConnected && !back.closest("[inert]") && typeof back.focus === "function";
    if (canGoBack && (!next || next.contains(back))) back.focus({ preventScroll: true });
    else if (next) focusInto(next);
  };
}

/** A callback ref for React: the element is a blocking overlay while it is mounted. */
export function blockingOverlayRef(el: HTMLElement | null): (() => void) | undefined {
  return el ? blockBehind(el) : undefined;
}
