// One clock ticking once a second for every countdown on the page; it runs only while someone listens.
// Page thread only.
import { useLayoutEffect, useState } from "react";

const listeners = new Set<(now: number) => void>();
let timer: ReturnType<typeof setInterval> | null = null;

function subscribe(listener: (now: number) => void): () => void {
  listeners.add(listener);
  if (timer === null) {
    timer = setInterval(() => {
      const now = Date.now();
      for (const l of [...listeners]) l(now);
    }, 1000);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== null) {
      clearInterval(timer);
      timer = null;
    }
  };
}

/** The time in milliseconds, renewed every second while `active`; read it only while active. */
export function useSecondClock(active: boolean): number {
  const [now, setNow] = useState(Date.now);
  // A layout effect so that a countdown that starts never paints a time from before it started.
  useLayoutEffect(() => {
    if (!active) return;
    setNow(Date.now());
    return subscribe(setNow);
  }, [active]);
  return now;
}
