// Reads that follow what the user types: one runs at a time, and an ask made meanwhile waits; a
// newer ask replaces the waiting one, which never runs. A keystroke on an idle list reads at once
// (no fixed delay before the read), and a burst of keys (a scanner typing into the box) costs at
// most the read under way and the newest. Page thread only.
export type Ask = () => Promise<unknown>;

export function latestAsk(): (ask: Ask) => void {
  let running = false;
  let waiting: Ask | null = null;
  const next = (): void => {
    const ask = waiting;
    waiting = null;
    running = ask !== null;
    if (ask) void ask().catch(() => undefined).finally(next);
  };
  return (ask) => {
    waiting = ask;
    if (!running) next();
  };
}

/**
 * Reads named by a key, run as `latestAsk` runs them, whose answers only the newest key takes: a read
 * whose key is no longer the one wanted when its turn comes never runs, and one answered after a
 * newer key was asked for is dropped. Asking for the key already wanted reads nothing, so a read can
 * start at the key's event and the screen's own read, after its drawing, finds it under way.
 */
export function keyedAsk() {
  const run = latestAsk();
  let wanted: string | null = null;
  return {
    ask<T>(key: string, read: () => Promise<T>, take: (answer: T) => void, failed: (e: unknown) => void): void {
      if (wanted === key) return;
      wanted = key;
      run(() => {
        if (wanted !== key) return Promise.resolve();
        return read().then(
          (answer) => void (wanted === key && take(answer)),
          (e: unknown) => void (wanted === key && failed(e)),
        );
      });
    },
    /** Nothing asked is taken any more (the screen closed). */
    drop(): void {
      wanted = null;
    },
  };
}
