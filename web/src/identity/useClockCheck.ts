import { useEffect } from "react";
import { CLOCK_RECHECK_MS } from "./clockCheck";
import { ClockCheckActions } from "./clockCheckStore";

/** Runs the clock check at start, on focus, on coming online, on becoming visible, and every 10 min while visible. */
export function useClockCheck(): void {
  useEffect(() => {
    const check = () => void ClockCheckActions.check();
    let timer: ReturnType<typeof setInterval> | undefined;
    const arm = () => {
      clearInterval(timer);
      timer = document.visibilityState === "visible" ? setInterval(check, CLOCK_RECHECK_MS) : undefined;
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") check();
      arm();
    };
    check();
    arm();
    window.addEventListener("focus", check);
    window.addEventListener("online", check);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", check);
      window.removeEventListener("online", check);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);
}
