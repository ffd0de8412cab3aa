import { useEffect } from "react";
import { startProactiveRefresh, startSessionFocusCheck, watchTokenRemoval } from "./session";

/** Keeps the person's token fresh while the view is mounted, checks it when the window comes back, and follows sign-outs in other windows. */
export function useProactiveTokenRefresh(): void {
  useEffect(() => {
    const stopTimer = startProactiveRefresh();
    const stopWatch = watchTokenRemoval();
    const stopFocus = startSessionFocusCheck();
    return () => {
      stopTimer();
      stopWatch();
      stopFocus();
    };
  }, []);
}
