// Toasts: short messages that go by themselves. They stand where the frame's header keeps room for them
// (the stretch marked `data-toast-place`, where the shop's name is), never over the page's controls, so
// a tap on one is its own: it takes the toast down and nothing beneath acts. The header holds one
// toast at a time: the newest shows, and older ones still up wait their turn with their time held.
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
/** A toast that waited behind a newer one shows at least this long once its turn comes again. */
export const BACK_MS = 1500;
let nextId = 1;

export const useToastStore = create<ToastState>(() => ({ toasts: [] }));

// The shown toast's clock; a toast put behind a newer one keeps what was left of its time.
let running: { id: number; endsAt: number; timer: ReturnType<typeof setTimeout> } | null = null;
const timeLeft = new Map<number, number>();

function remove(id: number): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

function runClock(): void {
  const { toasts } = useToastStore.getState();
  const shown = toasts[toasts.length - 1] ?? null;
  if (running && running.id === shown?.id) return;
  if (running) {
    clearTimeout(running.timer);
    if (toasts.some((t) => t.id === running!.id)) timeLeft.set(running.id, Math.max(BACK_MS, running.endsAt - Date.now()));
    running = null;
  }
  for (const id of timeLeft.keys()) if (!toasts.some((t) => t.id === id)) timeLeft.delete(id);
  if (!shown) return;
  const ms = timeLeft.get(shown.id) ?? SHOW_MS;
  timeLeft.delete(shown.id);
  running = { id: shown.id, endsAt: Date.now() + ms, timer: setTimeout(() => remove(shown.id), ms) };
}

useToastStore.subscribe(runClock);

/**
 * Shows a short message for a few seconds. The same words again take the place of the earlier toast
 * rather than queueing behind it.
 */
export function showToast(text: string, tone: Toast["tone"] = "info"): void {
  const id = nextId++;
  useToastStore.setState((s) => ({ toasts: [...s.toasts.filter((t) => t.text !== text), { id, text, tone }] }));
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

/** The box of the frame's toast place in the window, followed as the window and the header change. */
function usePlace(active: boolean): Place | null {
  const [place, setPlace] = useState<Place | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    let el: Element | null = null;
    const measure = () => {
      const now = document.querySelector("[data-toast-place]");
      if (now !== el) {
        if (el) sizes?.unobserve(el);
        el = now;
        if (el) sizes?.observe(el);
      }
      const r = el?.getBoundingClientRect();
      setPlace((was) => {
        if (!r || r.width === 0) return null;
        if (was && was.left === r.left && was.top === r.top && was.width === r.width && was.height === r.height) return was;
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
    };
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    measure();
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("resize", measure);
      sizes?.disconnect();
    };
  }, [active]);
  return place;
}

export function ToastHost() {
  const toasts = useToastStore((s) => s.toasts);
  const shown = toasts[toasts.length - 1] ?? null;
  const place = usePlace(shown !== null);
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
