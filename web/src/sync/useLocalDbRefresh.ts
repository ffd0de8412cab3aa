// Screens reload what they show when a table of the local database changes. Page thread only; each
// table is subscribed on the local event bus while the screen is mounted.
import { useEffect, useRef } from "react";
import { localEventBus } from "../db/buses";
import { log } from "../log";
import { coalesceRefresh, type Refresh } from "./refreshCoalescer";

export interface LocalDbRefreshOptions {
  /** Runs every refresh once as soon as the screen subscribes. */
  immediate?: boolean;
}

/** Subscribes each table of `refreshers` to its refresh function, one run at a time per table. */
export function useLocalDbRefresh(refreshers: Record<string, Refresh>, options: LocalDbRefreshOptions = {}): void {
  // The latest functions are called, so a screen may pass a new map on every render.
  const latest = useRef(refreshers);
  latest.current = refreshers;
  const tables = Object.keys(refreshers).sort().join("\n");
  const immediate = options.immediate === true;

  useEffect(() => {
    if (tables === "") return;
    const stops = tables.split("\n").map((table) => subscribeTable(table, () => latest.current[table]?.(), immediate));
    return () => {
      for (const stop of stops) stop();
    };
  }, [tables, immediate]);
}

/** One table on the local event bus; answers the function that ends the subscription. */
export function subscribeTable(table: string, refresh: Refresh, immediate = false): () => void {
  const runner = coalesceRefresh(refresh, (e) => log.error(`[useLocalDbRefresh:${table}] failed`, e));
  const off = localEventBus.on(table, () => runner.signal());
  if (immediate) runner.signal();
  return () => {
    off();
    runner.stop();
  };
}
