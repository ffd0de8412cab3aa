// Toasts: short messages that go by themselves. They stand in a stretch of a header kept for them
// (marked `data-toast-place`: a screen's own header when it has room, else the frame's, where the shop's
// name is), never over the page's controls, so a tap on one is its own: it takes the toast down and
// nothing beneath acts. A place holds one toast: the newest shows, with a count of the older ones
// still up, which show in turn once it goes (each still goes at its own time).
import { useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";
import { create } from "zustand";
import "./ui.css";

interface Toast {
  id: number;
  text: string;
  tone: "info" | "error";
}

interface ToastState {
  /** Oldest first; the last one shows. */
  toasts: Toast[];
}

export const SHOW_MS = 4000;
let nextId = 1;

export const useToastStore = create<ToastState>(() => ({ toasts: [] }));

function remove(id: number): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

/**
 * Shows a short message for a few seconds. The same words again take the place of the earlier toast,
 * with a fresh time, rather than standing behind it.
 */
export function showToast(text: string, tone: Toast["tone"] = "info"): void {
  const id = nextId++;
  useToastStore.setState((s) => ({ toasts: [...s.toasts.filter((t) => t.text !== text), { id, text, tone }] }));
  setTimeout(() => remove(id), SHOW_MS);
}

/** Takes down every toast showing `text` before its time is up. */
export function dismissToast(text: string): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.text !== text) }));
}

interface Place {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Whether `el` is shown whole: inside the window and not scrolled out of any box around it. */
function inView(el: Element, r: DOMRect): boolean {
  if (r.width === 0 || r.height === 0 || r.top < 0 || r.left < 0 || r.bottom > window.innerHeight + 1 || r.right > window.innerWidth + 1) return false;
  for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const style = getComputedStyle(a);
    if (style.overflowX === "visible" && style.overflowY === "visible") continue;
    const b = a.getBoundingClientRect();
    if (r.top < b.top - 1 || r.bottom > b.bottom + 1 || r.left < b.left - 1 || r.right > b.right + 1) return false;
  }
  return true;
}

/**
 * The box the toasts stand in: the last toast place in the page that is in view (a screen's own
 * header comes after the frame's), followed as the window, the headers and the page's scroll change.
 */
function usePlace(shownId: number | null): Place | null {
  const [place, setPlace] = useState<Place | null>(null);
  // Looked for again for each toast: the screen under it may have changed since the last one.
  useLayoutEffect(() => {
    if (shownId === null) return;
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => measure());
    const watched = new Set<Element>();
    const measure = () => {
      let found: Place | null = null;
      for (const el of Array.from(document.querySelectorAll("[data-toast-place]"))) {
        if (sizes && !watched.has(el)) (sizes.observe(el), watched.add(el));
        const r = el.getBoundingClientRect();
        if (inView(el, r)) found = { left: r.left, top: r.top, width: r.width, height: r.height };
      }
      setPlace((was) => (was && found && was.left === found.left && was.top === found.top && was.width === found.width && was.height === found.height ? was : found));
    };
    measure();
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
      sizes?.disconnect();
    };
  }, [shownId]);
  return place;
}

export function ToastHost() {
  const toasts = useToastStore((s) => s.toasts);
  const shown = toasts[toasts.length - 1] ?? null;
  const place = usePlace(shown?.id ?? null);
  // In the body, beside the page: a modal over the page makes everything beside it inert, and an inert
  // toast would let a tap through to the dialog's backdrop (blockingOverlay.ts leaves this one be).
  const [host] = useState(() => (typeof document === "undefined" ? null : document.createElement("div")));
  useLayoutEffect(() => {
    if (!host) return;
    host.setAttribute("data-over-overlays", "");
    document.body.appendChild(host);
    return () => host.remove();
  }, [host]);
  if (!host) return null;
  // Without a place (a page with no header) the toasts stand at the top of the window. A message longer
  // than the place has room for goes on below it rather than being cut.
  const style = place ? { left: place.left, top: place.top, width: place.width, minHeight: place.height } : undefined;
  const waiting = toasts.length - 1;
  // The live region stays in the page, so that what comes into it is read out.
  return createPortal(
    <div className={place ? "ui-toasts" : "ui-toasts ui-toasts-top"} style={style} role="status" aria-live="polite">
      {shown ? (
        <div key={shown.id} className={`ui-toast ui-toast-${shown.tone}`} title="Tap to dismiss" onClick={() => remove(shown.id)}>
          <span className="ui-toast-text">{shown.text}</span>
          {waiting > 0 ? <span className="ui-toast-more">{waiting} more</span> : null}
        </div>
      ) : null}
    </div>,
    host,
  );
}
