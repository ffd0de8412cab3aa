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
