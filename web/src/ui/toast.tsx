// Toasts: short messages that go by themselves. They stand in a stretch of a header kept for them
// (marked `data-toast-place`: a screen's own header when it has room, else the frame's, where the shop's
// name is), never over the page's controls, so a tap on one is its own: it takes the toast down and
// nothing beneath acts. A place has room for one toast, so toasts take turns, and each is in sight for
// its own time: its clock runs only while it shows, a newer toast never takes down the one showing, and
// the count beside it says how many wait. Errors go before information: one raised while information
// shows takes the place at once, and the information shows again afterwards for what was left of its
// time, so no error waits unseen behind a notice and no notice is lost to an error. A toast that stays
// (no time of its own) gives way to every timed one in the same way, and shows again after them.
import { useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";
import { create } from "zustand";
import "./ui.css";

export type ToastTone = "info" | "error";

interface Toast {
  id: number;
  text: string;
  /** A smaller line under the words, or null. */
  detail: string | null;
  tone: ToastTone;
  /** How long it is in sight, in all; `STAYS` until it is taken down. */
  ms: number;
}

interface ToastState {
  /** Every toast up, in the order they were raised. */
  toasts: Toast[];
  /** The one in sight; the others wait their turn. */
  shownId: number | null;
}

export const SHOW_MS = 4000;
/** The time of a toast that stays until a tap or `dismissToast` takes it down. */
export const STAYS = Infinity;
/**
 * A toast an error put back shows for at least this long when its turn comes again, so that what was
 * left of its time is still long enough to read.
 */
export const BACK_MS = 1500;
let nextId = 1;

export const useToastStore = create<ToastState>(() => ({ toasts: [], shownId: null }));

// The shown toast's clock. A toast put back keeps in `owed` the time it has still to show; one that has
// not shown yet is owed its whole time. `drawn` once the host has put it on the page.
let clock: { id: number; ms: number; endsAt: number; timer: ReturnType<typeof setTimeout> | null; drawn: boolean } | null = null;
const owed = new Map<number, number>();

function remove(id: number): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

function stopClock(): void {
  if (clock?.timer) clearTimeout(clock.timer);
  clock = null;
}

function startClock(id: number, ms: number, drawn = false): void {
  stopClock();
  clock = { id, ms, endsAt: Date.now() + ms, timer: ms === STAYS ? null : setTimeout(() => remove(id), ms), drawn };
}

/**
 * The host has drawn toast `id`: its time counts from now. A page busy with what raised it (a sale
 * being completed) may draw it a while after its clock started, and that while was not in sight.
 */
function toastDrawn(id: number): void {
  if (clock?.id === id && !clock.drawn) startClock(id, clock.ms, true);
}

/** Which goes first: timed toasts before those that stay, errors before information. */
const rank = (t: Toast) => (t.ms === STAYS ? 2 : 0) + (t.tone === "error" ? 0 : 1);

/** The toast whose turn it is: of those that go first, the one raised first. */
function nextUp(toasts: readonly Toast[]): Toast | null {
  let best: Toast | null = null;
  for (const t of toasts) if (!best || rank(t) < rank(best)) best = t;
  return best;
}

// Puts in sight the toast whose turn it is after any change to the list, and runs its clock alone.
function settle(): void {
  const { toasts, shownId } = useToastStore.getState();
  const shown = toasts.find((t) => t.id === shownId) ?? null;
  const want = shown && !toasts.some((t) => rank(t) < rank(shown)) ? shown : nextUp(toasts);
  if (clock && clock.id !== want?.id) {
    if (clock.ms !== STAYS && toasts.some((t) => t.id === clock!.id)) owed.set(clock.id, Math.max(BACK_MS, clock.endsAt - Date.now()));
    stopClock();
  }
  for (const id of owed.keys()) if (!toasts.some((t) => t.id === id)) owed.delete(id);
  if (want && !clock) {
    startClock(want.id, owed.get(want.id) ?? want.ms);
    owed.delete(want.id);
  }
  if ((want?.id ?? null) !== shownId) useToastStore.setState({ shownId: want?.id ?? null });
}

useToastStore.subscribe(settle);

/**
 * Shows a short message for `ms` (a few seconds unless told; `STAYS` until taken down), in turn with
 * the others up, with `detail` as a smaller line under it. The same words again take the place of the
 * toast already up, in sight or in turn, with the time afresh, rather than showing twice.
 */
export function showToast(text: string, tone: ToastTone = "info", ms: number = SHOW_MS, detail?: string): void {
  const time = ms === STAYS || (Number.isFinite(ms) && ms > 0) ? ms : SHOW_MS;
  const toast: Toast = { id: nextId++, text, detail: detail ?? null, tone, ms: time };
  const same = useToastStore.getState().toasts.find((t) => t.text === text);
  if (!same) {
    useToastStore.setState((s) => ({ toasts: [...s.toasts, toast] }));
    return;
  }
  owed.delete(same.id);
  const inSight = clock?.id === same.id;
  if (inSight) startClock(toast.id, toast.ms, clock!.drawn);
  useToastStore.setState((s) => ({ toasts: s.toasts.map((t) => (t.id === same.id ? toast : t)), shownId: inSight ? toast.id : s.shownId }));
}

/** Takes down every toast showing `text` before its time is up. */
export function dismissToast(text: string): void {
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.text !== text) }));
}

/** The toast in sight now, or null. */
export function shownToast(): Toast | null {
  const { toasts, shownId } = useToastStore.getState();
  return toasts.find((t) => t.id === shownId) ?? null;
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
  const shown = useToastStore((s) => s.toasts.find((t) => t.id === s.shownId) ?? null);
  const shownId = shown?.id ?? null;
  const place = usePlace(shownId);
  useLayoutEffect(() => {
    if (shownId !== null) toastDrawn(shownId);
  }, [shownId]);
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
  const waiting = toasts.length - (shown ? 1 : 0);
  // The live region stays in the page, so that what comes into it is read out.
  return createPortal(
    <div className={place ? "ui-toasts" : "ui-toasts ui-toasts-top"} style={style} role="status" aria-live="polite">
      {shown ? (
        <div key={shown.id} className={`ui-toast ui-toast-${shown.tone}`} title="Tap to dismiss" onClick={() => remove(shown.id)}>
          <span className="ui-toast-text">
            {shown.text}
            {shown.detail ? <small className="ui-toast-detail">{shown.detail}</small> : null}
          </span>
          {waiting > 0 ? <span className="ui-toast-more">{waiting} more</span> : null}
        </div>
      ) : null}
    </div>,
    host,
  );
}
