// Keeps the native customer-display window matching the preferences. One native sync at a time:
// a call while one runs asks for one more round after it, so bursts of changes cost at most two calls.
import { log } from "../log";
import { CustomerDisplayBridge } from "./customerDisplayBridge";
import { useCustomerDisplayStore } from "./customerDisplayStore";

let active = false;
let running = false;
let again = false;
let lastError: string | null = null;

const textOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

async function sync(): Promise<void> {
  if (running) {
    again = true;
    return;
  }
  running = true;
  try {
    do {
      again = false;
      const { prefs, status } = useCustomerDisplayStore.getState();
      try {
        const next = await CustomerDisplayBridge.sync(active && prefs.enabled, prefs.screenId);
        if (next.open !== status.open || next.screenId !== status.screenId) useCustomerDisplayStore.setState({ status: next });
      } catch (e) {
        useCustomerDisplayStore.setState({ status: { open: false, screenId: null } });
        const text = textOf(e);
        // A failure that repeats every poll is reported once.
        if (text !== lastError) log.error("CustomerDisplayWindow.sync", e);
        lastError = text;
      }
    } while (again);
  } finally {
    running = false;
  }
}

export const CustomerDisplayWindow = {
  /** Whether a till host is running; only then may the window open. */
  setActive(on: boolean): void {
    active = on;
  },
  sync,
};
