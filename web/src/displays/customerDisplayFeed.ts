// The display page's side of the second screen: it asks the till for a full snapshot until one comes,
// keeps the last one, and knows how many slides it rotates and how fast. Page thread only; it opens
// no database and calls no command (the window is granted only the media cache).
import { create } from "zustand";
import { bridge } from "../native/bridge";
import { log } from "../log";
import { CUSTOMER_DISPLAY_EVENTS, type CustomerScreenSnapshot } from "./customerDisplayTypes";

export const READY_REPEAT_MS = 2000;
const MIN_SLIDE_SECONDS = 3;
const FIRST_SLIDE_SECONDS = 8;

export interface CustomerScreenState {
  snapshot: CustomerScreenSnapshot | null;
  slideIndex: number;
}

export const useCustomerScreenStore = create<CustomerScreenState>(() => ({ snapshot: null, slideIndex: 0 }));

export function slideCount(s: CustomerScreenSnapshot | null): number {
  if (!s) return 0;
  if (s.phase === "idle") return s.slides.length > 0 ? s.slides.length : s.showcase.length;
  if (s.phase === "cart") return s.promoTiles.length;
  return 0;
}

/** Milliseconds per slide: never under 3 s, 8 s before the first snapshot. */
export function slideIntervalMs(s: CustomerScreenSnapshot | null): number {
  return 1000 * (s ? Math.max(MIN_SLIDE_SECONDS, Number(s.slideSeconds) || 0) : FIRST_SLIDE_SECONDS);
}

export function showSnapshot(snapshot: CustomerScreenSnapshot): void {
  const { slideIndex } = useCustomerScreenStore.getState();
  useCustomerScreenStore.setState({ snapshot, slideIndex: slideIndex < slideCount(snapshot) ? slideIndex : 0 });
}

export function nextSlide(): void {
  const { snapshot, slideIndex } = useCustomerScreenStore.getState();
  const n = slideCount(snapshot);
  if (n >= 2) useCustomerScreenStore.setState({ slideIndex: (slideIndex + 1) % n });
}

/** Listens for snapshots and asks for one now and every 2 s until the first arrives; returns stop. */
function start(): () => void {
  const b = bridge();
  if (!b) return () => {};
  let stopped = false;
  let got = false;
  let unlisten: (() => void) | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;
  const stopAsking = () => {
    if (timer) clearInterval(timer);
    timer = null;
  };
  const ask = () => {
    b.emit(CUSTOMER_DISPLAY_EVENTS.ready, null).catch((e) => log.error("CustomerScreenFeed.ready", e));
  };
  b.listen(CUSTOMER_DISPLAY_EVENTS.snapshot, (msg) => {
    if (stopped) return;
    got = true;
    stopAsking();
    showSnapshot(msg.payload as CustomerScreenSnapshot);
  })
    .then((off) => {
      if (stopped) return off();
      unlisten = off;
      // Asked once the listener is in place, so that the answer cannot come before it.
      ask();
    })
    .catch((e) => log.error("CustomerScreenFeed.start", e));
  timer = setInterval(() => {
    if (got) stopAsking();
    else ask();
  }, READY_REPEAT_MS);
  return () => {
    stopped = true;
    stopAsking();
    unlisten?.();
  };
}

export const CustomerScreenFeed = { start };
