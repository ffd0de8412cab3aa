import { useEffect } from "react";
import { startProactiveRefresh, watchTokenRemoval } from "./session";

/** Keeps the person's token fresh while the view is mounted, and follows sign-outs in other windows. */
export function useProactiveTokenRefresh(): void {
  useEffect(() => {
    const stopTimer = startProactiveRefresh();
    const stopWatch = watchTokenRemoval();
    return () => {
      stopTimer();
      stopWatch();
    };
  }, []);
}
