// One table's refresh, coalesced: at most one run at a time, and signals that arrive during a run
// give exactly one more run after it. Page thread only; lives as long as the screen that made it.

export type Refresh = () => unknown;

export interface CoalescedRefresh {
  /** Asks for a run: now when idle, else once more after the current one. */
  signal(): void;
  /** No runs after this one; a run in progress ends on its own. */
  stop(): void;
}

export function coalesceRefresh(refresh: Refresh, onFailure: (error: unknown) => void): CoalescedRefresh {
  let running = false;
  let again = false;
  let stopped = false;

  const loop = async () => {
    running = true;
    try {
      do {
        again = false;
        try {
          await refresh();
        } catch (e) {
          onFailure(e);
        }
      } while (again && !stopped);
    } finally {
      running = false;
    }
  };

  return {
    signal() {
      if (stopped) return;
      if (running) again = true;
      else void loop();
    },
    stop() {
      stopped = true;
    },
  };
}
